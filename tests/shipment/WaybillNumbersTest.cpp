// Waybill numbers: the date code, local numbers, the placeholder, the number
// request against a scripted peer and the stand-in server, status and tidy.

#include "shipment/WaybillNumbers.h"
#include "shipment/WaybillService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstring>

#include "platform/Clock.h"
#include "server/Login.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Day of year from the C library, apart from the code under test.
int LibcDayOfYear(int year, int month, int day) {
    // timegm reads the fields as UTC, so the machine's time zone cannot shift the day. It also
    // fills in tm_yday, the only result used here. Years count from 1900, months from 0.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    ::timegm(&t);
    // tm_yday starts at 0 for 1 January, while the code under test counts from 1. So 14 February
    // gives 31 + 13 = 44, and 45 is returned.
    return t.tm_yday + 1;
}

// The first two letters are the day of year in base 20 over kDateCodeLetters, and the digit is the
// last one of the year. Day 45 of 2025 is 2 * 20 + 5, so letters 2 and 5 give C and F, then 5. Day
// 366 is 18 * 20 + 6, which gives Y and G because the alphabet skips some letters. The cases cover
// a leap year, a year ending in 0 and a remainder of 0.
TEST(WaybillNumbersTest, DateCodes) {
    struct Case {
        int year, month, day;
        int dayOfYear;
        const char* code;
    } cases[] = {
        {2025, 1, 1, 1, "AB5"},    {2025, 1, 20, 20, "BA5"},  {2025, 2, 14, 45, "CF5"},
        {2024, 12, 31, 366, "YG4"}, {2030, 12, 31, 365, "YF0"}, {2023, 3, 1, 60, "DA3"},
    };
    for (const Case& c : cases) {
        // The expected day is checked against both the code under test and the C library, so a
        // mistyped table entry fails the second check too.
        EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.dayOfYear) << c.code;
        EXPECT_EQ(LibcDayOfYear(c.year, c.month, c.day), c.dayOfYear) << c.code;
        EXPECT_EQ(DateCode(c.year, c.dayOfYear), c.code);
    }
    // The base-20 split needs exactly 20 letters. A different count would change every code from
    // day 20 on.
    EXPECT_EQ(kDateCodeLetters.size(), 20u);
    EXPECT_EQ(kDateCodeLetters.find_first_of("IJLOQV"), std::string_view::npos);
}

// A local number is the date code, the id in four digits, one more digit, then the waybill code or
// the placeholder. CF5, 0012, 3 and K1 make CF500123K1. Id 10012 keeps only its last four digits,
// so it yields the same number as id 12 on the same day. With the flag false the code is ignored
// and XXXXX is written; with the flag true and an empty code nothing follows the digit.
TEST(WaybillNumbersTest, LocalNumbers) {
    EXPECT_EQ(LocalWaybillNumber(2025, 45, 12, 3, true, "K1"), "CF500123K1");
    EXPECT_EQ(LocalWaybillNumber(2025, 45, 10012, 3, true, "K1"), "CF500123K1");
    EXPECT_EQ(LocalWaybillNumber(2025, 1, 10012, 0, false, "K1"), "AB500120XXXXX");
    EXPECT_EQ(LocalWaybillNumber(2025, 1, 7, 9, true, ""), "AB500079");
}

// The placeholder is a run of five X in either case, anywhere in the number. Every run is
// replaced, so xXxXxAxxxxx becomes K1AK1, while four X are left as they are.
TEST(WaybillNumbersTest, PlaceholderIgnoresLetterCase) {
    struct Case {
        const char* number;
        bool has;
        const char* replaced;
    } cases[] = {
        {"AB500120XXXXX", true, "AB500120K1"}, {"AB500120xxxxx", true, "AB500120K1"},
        {"xXxXxAxxxxx", true, "K1AK1"},         {"AB50012XXXX", false, "AB50012XXXX"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasPlaceholder(c.number), c.has) << c.number;
        EXPECT_EQ(ReplacePlaceholder(c.number, "K1"), c.replaced);
    }
}

// A reply counts only if it starts with 1 and a newline and the rest is a usable number of 1 to 30
// characters. Spaces, control characters, bytes outside ASCII, a trailing newline and a remaining
// placeholder refuse the whole reply; nothing is trimmed. The literal with the zero byte is split
// so that the digits after it are not read as part of the octal escape, and its length 7 keeps the
// text behind the zero.
TEST(WaybillNumbersTest, NumberReplies) {
    struct Case {
        std::string reply;
        // nullopt stands for a refused reply, which callers answer with a local fall-back.
        std::optional<std::string> number;
    } cases[] = {
        {"1\nK1000000001", "K1000000001"},
        {"1\n1234567", "1234567"},
        {"1\nA", "A"},
        {"1\n", std::nullopt},
        {"1\n" + std::string(30, '9'), std::string(30, '9')},
        {"1\n" + std::string(31, '9'), std::nullopt}, // 33 bytes
        {"-18", std::nullopt},
        {"0\nK1000000001", std::nullopt},
        {"1 K1000000001", std::nullopt},
        {"1\nAB12XXXXX", std::nullopt}, // still the placeholder
        {"1\nab12xxxxx", std::nullopt},
        {"1\nK100\n", std::nullopt},
        {std::string("1\nK1\0" "01", 7), std::nullopt},
        {"1\nK1 0001", std::nullopt},
        {"1\n\aK10001", std::nullopt},
        {"1\nK1\xb5\xa5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadNumberReply(c.reply), c.number) << c.reply;
}

std::string HttpReply(const std::string& body) {
    // Content-Length is taken from the body's byte count, so bodies with control bytes still
    // arrive whole.
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// 14 February 2025, noon UTC: day 45.
std::chrono::system_clock::time_point Day45() {
    return std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12};
}

class WaybillServiceTest : public ::testing::Test {
protected:
    // With the zone set to UTC, a conversion of the fixed clock to local time also lands on day
    // 45, which the CF5 prefixes below rely on. The port starts as a closed one, so a test gets
    // answers only after pointing server.port at a peer.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
        server.port = test::ClosedPort();
    }
    // Built anew for each call, so changes to login or server.port made between two calls reach
    // the next one. The 3 is the digit that follows the four-digit id in the expected local
    // numbers.
    WaybillNumbering Numbering() { return {login, server, 3, shipments, clock, {2000, 2000}}; }
    // Fills the login state directly, without any server. The workPeriod of 77 comes back as RAND
    // in the request body checked below.
    void LogIn(bool serverNumbering) {
        login.workPeriod = 77;
        login.clientNumber = 1001;
        login.serverNumbering = serverNumbering;
        login.waybillCode = "K1";
    }
    int AddShipment(const char* number, const char* destination = "HK", const char* kind = "EXP") {
        ShipmentRecord s{};
        SetFieldText(s.cnum, number);
        SetFieldText(s.cdes, destination);
        SetFieldText(s.czefkind, kind);
        // Append puts the new id into the record it is given, which is why the id is read from s
        // afterwards. Ids start at 1 in an empty file.
        shipments.Append(&s);
        return s.iid;
    }

    // Declared before shipments so that it is destroyed after it; the directory must outlive the
    // file opened inside it.
    test::TempDir dir;
    CShipmentFile shipments;
    LoginState login;
    ServerAddress server;
    FixedClock clock{Day45()};
};

TEST_F(WaybillServiceTest, ScriptedPeerReplies) {
    LogIn(true);
    // The single scripted reply answers both requests of this test.
    test::ScriptedPeer peer({HttpReply("1\n1234567")});
    server.port = peer.Port();
    // Seven characters: too short for a new number, the local one is used.
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 12, true), "CF500123K1");
    ASSERT_EQ(peer.Requests().size(), 1u);
    std::string request = peer.Requests()[0];
    // The 4 skips the blank line that ends the headers, leaving the bare body for an exact
    // comparison.
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "<WER>1</WER><WCID>halbo</WCID><AC></AC><OP>12</OP><ID>1</ID><NUMBER>1</NUMBER><LCID>2052</LCID>"
                    "<RAND>77</RAND><DATA>99*\a</DATA>\n");
    EXPECT_NE(request.find("POST /cgi-bin/REriv.dll?ECTrans"), std::string::npos);

    // The same reply completes a placeholder.
    char number[32] = "AB500120XXXXX";
    // A number from the server replaces the whole text, not just the five X. The minimum length
    // for new numbers does not apply here, so seven characters are accepted.
    EXPECT_TRUE(ResolvePlaceholder(Numbering(), number));
    EXPECT_STREQ(number, "1234567");
}

TEST_F(WaybillServiceTest, RefusedRepliesFallBack) {
    LogIn(true);
    // Each body breaks a different rule of ReadNumberReply: no number, 31 digits, a wrong first
    // line, a remaining placeholder, a control byte. The last literal is split because a hex
    // escape would otherwise swallow the digits after it.
    for (std::string body : {std::string("1\n"), "1\n" + std::string(31, '8'), std::string("-18"),
                             std::string("1\nAB12XXXXX"), std::string("1\nAB\x01" "2345678")}) {
        test::ScriptedPeer peer({HttpReply(body)});
        server.port = peer.Port();
        EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 12, true), "CF500123K1") << body.size();
        // An accepted number has at most 30 characters, so it fits into these 32 bytes with its
        // terminator.
        char number[32] = "AB500120xxxxx";
        EXPECT_TRUE(ResolvePlaceholder(Numbering(), number));
        EXPECT_STREQ(number, "AB500120K1"); // the waybill code, never the placeholder left in place
        // Two requests prove that both calls did ask and fell back only after the refusal.
        EXPECT_EQ(peer.Requests().size(), 2u);
    }
    // No server at all: the same fall-backs.
    server.port = test::ClosedPort();
    char number[32] = "AB500120XXXXX";
    EXPECT_TRUE(ResolvePlaceholder(Numbering(), number));
    EXPECT_STREQ(number, "AB500120K1");
}

TEST_F(WaybillServiceTest, WhenTheServerIsNotAsked) {
    test::ScriptedPeer peer({HttpReply("1\nK1000000001")});
    // The peer would hand out a valid number, so the count of zero further down shows that no
    // request was made, not merely that one failed.
    server.port = peer.Port();
    // Before any login, even with the numbering flag set: local number, placeholder.
    login.serverNumbering = true;
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 12, true), "CF50012" "3XXXXX");
    char number[32] = "AB500120XXXXX";
    // The waybill code is still empty before a login, so the placeholder is cut off and nothing
    // takes its place. The result is true because the text changed.
    EXPECT_TRUE(ResolvePlaceholder(Numbering(), number));
    EXPECT_STREQ(number, "AB500120");
    LogIn(true);
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "", 12, true), "CF500123K1");     // empty kind
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 12, false), "CF500123K1"); // not allowed
    char done[32] = "CF500123K1";
    // Without a placeholder there is nothing to resolve: the result is false and the server is
    // left alone even though numbering is on.
    EXPECT_FALSE(ResolvePlaceholder(Numbering(), done));
    EXPECT_EQ(peer.Requests().size(), 0u);
    // Logged in with the flag: the server's number.
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 12, true), "K1000000001");
    // The file's next id stands in for a shipment not stored yet.
    LogIn(false);
    AddShipment("A");
    AddShipment("B");
    // An id of 0 asks for the file's next id. Two records were appended, so it is 3 and the number
    // reads CF5, 0003, 3, K1.
    EXPECT_EQ(MakeWaybillNumber(Numbering(), "EXP", 0, true), "CF500033K1");
}

// Each row also carries the faults that are reported later, so the expected text shows which check
// comes first: destination, then kind, then placeholder. The tick appears only when none of them
// applies.
TEST_F(WaybillServiceTest, StatusInItsOrder) {
    CBaseData base;
    base.LoadText("CD\nEMB\nE01\tEXP\nEME\n\a", {});
    // If the base data did not load, EXP would be unknown too and the later rows would fail for
    // the wrong reason.
    ASSERT_NE(base.FindKindByName("EXP"), nullptr);
    struct Case {
        const char* destination;
        const char* kind;
        const char* number;
        std::u16string_view status;
    } cases[] = {
        {"", "NONE", "XXXXX", u"目的地空"},
        {"HK", "NONE", "XXXXX", u"类别错误"},
        {"HK", "EXP", "AB50012xXxXx", u"整理单号"},
        {"HK", "EXP", "AB500120K1", u"√"},
    };
    for (const Case& c : cases) {
        ShipmentRecord s{};
        SetFieldText(s.cdes, c.destination);
        SetFieldText(s.czefkind, c.kind);
        SetFieldText(s.cnum, c.number);
        EXPECT_EQ(WaybillStatus(s, base), c.status) << c.number;
    }
}

TEST_F(WaybillServiceTest, TidyNeedsALogin) {
    int id = AddShipment("AB500010XXXXX");
    std::mutex lock;
    std::vector<int> ids = {id};
    int asked = 0;
    // The login callback counts its call and then yields false through the comma operator. A
    // refused login gives -1, as opposed to a count of changed records, and the stored number
    // stays as it was.
    EXPECT_EQ(TidyWaybillNumbers(Numbering(), shipments, lock, ids, [&] { return ++asked, false; }, {}), -1);
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(shipments.RecordById(id)->cnum, "AB500010XXXXX");
}

class WaybillDevServerTest : public WaybillServiceTest {
protected:
    // One server is shared by the tests of this suite, so numbers it has drawn are not reset
    // between them.
    static void SetUpTestSuite() { devServer = new test::DevServer(); }
    static void TearDownTestSuite() {
        delete devServer;
        devServer = nullptr;
    }
    // Points the fixture at the running server before logging in, since SetUp left a closed port.
    // The login uses the real time, while numbering keeps the fixed clock.
    bool RealLogin(const char* account, const char* password) {
        server.port = devServer->Port();
        long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        return PerformLogin(login, server, account, password, now, "KrdVob").success;
    }
    static test::DevServer* devServer;
};
test::DevServer* WaybillDevServerTest::devServer = nullptr;

TEST_F(WaybillDevServerTest, TidyWithTheServersNumbers) {
    // Saved offline: local numbers with the placeholder.
    std::string offline = MakeWaybillNumber(Numbering(), "EXP", 0, true);
    // The file is empty and nobody is logged in, so this is id 1 with the placeholder.
    EXPECT_EQ(offline, "CF500013XXXXX");
    int first = AddShipment(offline.c_str());
    int done = AddShipment("CF500023K1");
    int second = AddShipment("CF50003" "3xxxxx");
    std::mutex lock;
    std::vector<int> ids = {first, done, second};
    std::vector<std::pair<std::size_t, std::string>> rows;
    // The login state is still empty here, so the callback has to log in before any number can be
    // requested.
    int changed = TidyWaybillNumbers(
        Numbering(), shipments, lock, ids, [&] { return RealLogin("demo", "demo123"); },
        [&](std::size_t row, const ShipmentRecord& s) { rows.emplace_back(row, FieldText(s.cnum)); });
    EXPECT_EQ(changed, 2);
    ASSERT_EQ(rows.size(), 2u);
    // The reported row is the position in ids, not the record id. Position 1 already had a
    // complete number and is skipped, which leaves 0 and 2.
    EXPECT_EQ(rows[0].first, 0u);
    EXPECT_EQ(rows[1].first, 2u);
    // The demo account draws numbers: its code and nine digits.
    EXPECT_EQ(rows[0].second.size(), 11u);
    EXPECT_EQ(rows[0].second.substr(0, 2), "K1");
    EXPECT_NE(rows[0].second, rows[1].second);
    // The new numbers must be in the shipment file as well, not only in the reported copies.
    EXPECT_EQ(FieldText(shipments.RecordById(first)->cnum), rows[0].second);
    EXPECT_EQ(FieldText(shipments.RecordById(second)->cnum), rows[1].second);
    EXPECT_STREQ(shipments.RecordById(done)->cnum, "CF500023K1");
}

TEST_F(WaybillDevServerTest, TidyWithTheWaybillCode) {
    int id = AddShipment("CF500013XXXXX");
    // Logging in first means that the tidy below can do without a login callback.
    ASSERT_TRUE(RealLogin("direct", "direct123")); // no numbering, no code
    ASSERT_FALSE(login.serverNumbering);
    login.waybillCode = "Z9"; // as an account with a code but without numbering
    std::mutex lock;
    std::vector<int> ids = {id};
    // Without server numbering the placeholder is replaced by the waybill code, so the local part
    // CF500013 survives. Both callbacks are empty, as no login is due and no one follows the rows.
    EXPECT_EQ(TidyWaybillNumbers(Numbering(), shipments, lock, ids, {}, {}), 1);
    EXPECT_STREQ(shipments.RecordById(id)->cnum, "CF500013Z9");
    CBaseData base;
    base.LoadText("CD\nEMB\nE01\tEXP\nEME\n\a", {});
    EXPECT_EQ(WaybillStatus(*shipments.RecordById(id), base), u"√");
}

} // namespace
} // namespace orvik
