// The server waybill's record: the operation 7 envelope, the reader of its
// tagged reply, the template chosen by the kind's code, and the fetch from
// the stand-in server (a record of the member-type-1 account, the same with
// 400 goods lines, an unknown number, a refused login, a stopped server).

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ServerWaybill.h"
#include "printing/TemplateStore.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "server/Login.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The literals in this file are UTF-8, while the server's texts and the record's fields are GBK
// and prompts and template names are UTF-16. Expected values go through these two before they are
// compared.
std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }
std::u16string U(std::string_view utf8) { return CodePage::Utf8ToUtf16(utf8); }

// A bell character stands before the opening and after the closing marker, so two fields in a row
// have two bells between them. The value goes in unescaped.
std::string Field(std::string_view tag, std::string_view value) {
    return "\a<" + std::string(tag) + ">" + std::string(value) + "</" + std::string(tag) + ">\a";
}

// The reader works on a writable, zero-terminated buffer, hence the copy and the added zero. That
// buffer is gone on return, so whatever the tests look at afterwards has to be held by the record
// itself.
ServerWaybillReply Read(std::string reply, ServerWaybillRecord& out, int& answer, int irid = 5) {
    std::vector<char> bytes(reply.begin(), reply.end());
    bytes.push_back('\0');
    return ReadServerWaybillReply(bytes.data(), irid, out, answer);
}

// The number goes in twice, as ID and in the WHERE clause, and the work period travels as RAND.
// The text is compared whole, so the order of the tags, the bell after the condition and the final
// line feed are all fixed.
TEST(ServerWaybillTest, EnvelopeAsksForTheRecordByItsNumber) {
    LoginState login;
    login.account = "direct";
    login.workPeriod = 77;
    EXPECT_EQ(ServerWaybillEnvelope(login, 42),
              "<WER>2</WER><WCID>halbo</WCID><AC>direct</AC><OP>7</OP><ID>42</ID><NUMBER>1</NUMBER>"
              "<LCID>2052</LCID><RAND>77</RAND><DATA> FROM orvik.dbo.client_rec WHERE irid=42\a</DATA>\n");
}

using Text = std::function<std::string_view(const ShipmentRecord&)>;
// The text fields are arrays of different sizes, so one pointer-to-member type could not cover
// them. A small function per tag gives them all the same shape.
#define ORVIK_TEXT(tag, field) {tag, [](const ShipmentRecord& r) { return FieldText(r.field); }}
// Used in both directions: one test expects every tag listed here in its own field, another
// expects all but NUM to stay empty. A text field added to the reader needs a line here to be
// covered by both.
const std::vector<std::pair<const char*, Text>> kTexts = {
    ORVIK_TEXT("PAYDIR", cpaydir),     ORVIK_TEXT("ZEFKIND", czefkind),   ORVIK_TEXT("ADDRFROM", caddrfrom),
    ORVIK_TEXT("DES", cdes),           ORVIK_TEXT("MARK", cmark),         ORVIK_TEXT("NUM", cnum),
    ORVIK_TEXT("NO", cno),             ORVIK_TEXT("RNO", crno),           ORVIK_TEXT("CNO", ccno),
    ORVIK_TEXT("RNAME", crname),       ORVIK_TEXT("RUNIT", crunit),       ORVIK_TEXT("RADDR", craddr),
    ORVIK_TEXT("RPOST", crpost),       ORVIK_TEXT("RPHONE", crphone),     ORVIK_TEXT("REMAIL", cremail),
    ORVIK_TEXT("RSMS", crsms),         ORVIK_TEXT("RCOUNTRY", crcountry), ORVIK_TEXT("RPROVINCE", crprovince),
    ORVIK_TEXT("RCITY", crcity),       ORVIK_TEXT("SNAME", csname),       ORVIK_TEXT("SUNIT", csunit),
    ORVIK_TEXT("SADDR", csaddr),       ORVIK_TEXT("SPOST", cspost),       ORVIK_TEXT("SPHONE", csphone),
    ORVIK_TEXT("SEMAIL", csemail),     ORVIK_TEXT("SSMS", cssms),         ORVIK_TEXT("SCOUNTRY", cscountry),
    ORVIK_TEXT("SPROVINCE", csprovince), ORVIK_TEXT("SCITY", cscity),     ORVIK_TEXT("DEPART", cdepart),
    ORVIK_TEXT("GOODS", cgoods),       ORVIK_TEXT("PACK", cpack),         ORVIK_TEXT("TRANSNOTE", ctransnote),
    ORVIK_TEXT("MONEY", cmoney),
};
#undef ORVIK_TEXT

TEST(ServerWaybillTest, EveryTagLandsInItsOwnField) {
    // Each text a value of its own (short enough for the smallest field), the
    // numbers after the texts so that a cut text cannot hide them; tags the
    // waybill does not print come too and change nothing.
    std::string reply = "5\n";
    // The values run from v0 to v33, so a text that lands in the wrong field shows by its number
    // which tag it came from.
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        reply += Field(kTexts[i].first, "v" + std::to_string(i));
    // DATE is the exception in this group: it is kept, but beside the shipment record, in
    // out.date. The others are checked further down to have left their fields empty or zero.
    reply += Field("DATE", "2026-03-05") + Field("MEMO", "memo") + Field("BY1", "spare") +
             Field("CRESERVE", "kept") + Field("IRESERVE", "9") + Field("GCUSTOM", "3.5") + Field("GOODSA", "alias");
    // Some tags begin with the whole of another: ITEMTYPE and ITEM, WEIGHTB and WEIGHT, GOODST and
    // GOODS. ITEMTYPE comes first on purpose of the check: a search for ITEM without its closing
    // bracket would stop there and return 2 instead of 3.
    reply += Field("ITEMTYPE", "2") + Field("ITEM", "3") + Field("QUANTITY", "4") + Field("GPRICE", "1250") +
             Field("DVALUE", "5000") + Field("IVALUE", "6000") + Field("PAYWAY", "1") + Field("WEIGHT", "2.345") +
             Field("WEIGHTB", "2.5") + Field("AMOUNT", "66.6") + Field("GOODST", "12.25");
    ServerWaybillRecord out;
    int answer = 0;
    // Two numbers that must not be mixed up: the 5 on the reply's first line becomes the answer,
    // while the record's iid is the 42 handed in by the caller.
    ASSERT_EQ(Read(reply, out, answer, 42), ServerWaybillReply::Record);
    EXPECT_EQ(answer, 5);
    const ShipmentRecord& r = out.shipment.record;
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        EXPECT_EQ(kTexts[i].second(r), "v" + std::to_string(i)) << kTexts[i].first;
    EXPECT_EQ(out.date, "2026-03-05");
    EXPECT_EQ(r.iid, 42);
    EXPECT_EQ(r.nitemtype, 2);
    EXPECT_EQ(r.iitem, 3);
    EXPECT_EQ(r.iquantity, 4);
    EXPECT_EQ(r.igprice, 1250);
    EXPECT_EQ(r.idvalue, 5000);
    EXPECT_EQ(r.iivalue, 6000);
    EXPECT_EQ(r.npayway, 1);
    // EXPECT_DOUBLE_EQ allows only four units in the last place, so 2.345 and 66.6 would fail if
    // they had passed through a float on the way.
    const double weight = r.fweight, weighed = r.fweighed, amount = r.famount, goods = r.fgoodst;
    EXPECT_DOUBLE_EQ(weight, 2.345);
    EXPECT_DOUBLE_EQ(weighed, 2.5);
    EXPECT_DOUBLE_EQ(amount, 66.6);
    EXPECT_DOUBLE_EQ(goods, 12.25);
    EXPECT_EQ(FieldText(r.cmemo), "");
    EXPECT_EQ(FieldText(r.cby1), "");
    EXPECT_EQ(FieldText(r.creserve), "");
    EXPECT_EQ(FieldText(r.cgoodsa), "");
    EXPECT_EQ(r.ireserve, 0);
    const double custom = r.fgcustom;
    EXPECT_EQ(custom, 0.0);
    EXPECT_TRUE(out.shipment.goods.empty());
}

TEST(ServerWaybillTest, LongTextsAreCutAtACharacterBoundary) {
    // crname holds 63 bytes: 31 two-byte characters and "A" fit, the 32nd
    // character would straddle the end. csname (31 bytes) takes 15 characters.
    std::string name = "A";
    for (int i = 0; i < 40; ++i)
        name += Gbk("汉");
    std::string sender;
    for (int i = 0; i < 20; ++i)
        sender += Gbk("王");
    ServerWaybillRecord out;
    int answer = 0;
    // The name is 1 + 80 bytes and the sender 40, both longer than their fields. NUM follows them
    // to show that a cut text does not disturb what is read after it.
    ASSERT_EQ(Read("1\n" + Field("RNAME", name) + Field("SNAME", sender) + Field("NUM", "X1"), out, answer),
              ServerWaybillReply::Record);
    EXPECT_EQ(FieldText(out.shipment.record.crname), name.substr(0, 63));
    // A 16th character would need bytes 31 and 32 of a field that holds 31, so the last byte stays
    // unused instead of taking half a character.
    EXPECT_EQ(FieldText(out.shipment.record.csname), sender.substr(0, 30));
    EXPECT_EQ(FieldText(out.shipment.record.cnum), "X1");
}

TEST(ServerWaybillTest, RepliesWithoutARecord) {
    struct Case {
        const char* what;
        std::string reply;
        ServerWaybillReply expected;
        int answer;
    };
    // A positive number alone does not make a record: a line feed must follow it, and one field is
    // not enough. The number is still reported in those cases, as 3 here. Zero and an empty reply
    // both give the answer 0, and a negative number counts as refused whatever fields come with
    // it.
    const std::vector<Case> cases = {
        {"no rows", "0", ServerWaybillReply::NoRecord, 0},
        {"no rows, with fields", "0\n" + Field("NUM", "A") + Field("ITEM", "1"), ServerWaybillReply::NoRecord, 0},
        {"no line feed", "3" + Field("NUM", "A") + Field("ITEM", "1"), ServerWaybillReply::NoRecord, 3},
        {"no field pair", "3\n" + Field("NUM", "A"), ServerWaybillReply::NoRecord, 3},
        {"empty", "", ServerWaybillReply::NoRecord, 0},
        {"refused", "-15", ServerWaybillReply::Refused, -15},
        {"refused with fields", "-3\n" + Field("NUM", "A") + Field("ITEM", "1"), ServerWaybillReply::Refused, -3},
    };
    for (const Case& c : cases) {
        ServerWaybillRecord out;
        // Old content in the record and an answer that no row expects show that the reader resets
        // both on every outcome. The fields in some of these replies must not get into the record
        // either.
        out.date = "left over";
        int answer = 99;
        EXPECT_EQ(Read(c.reply, out, answer), c.expected) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(FieldText(out.shipment.record.cnum), "") << c.what;
        EXPECT_EQ(out.date, "") << c.what;
    }
}

TEST(ServerWaybillTest, MissingTagsLeaveTheirFieldsEmpty) {
    // Two fields only; a closing marker missing leaves the text running to the
    // end of the reply, cut to its field.
    ServerWaybillRecord out;
    int answer = 0;
    // ITEM has to come first: NUM has no closing marker, so its text would take in anything placed
    // after it.
    ASSERT_EQ(Read("7\n" + Field("ITEM", "2") + "\a<NUM>ABC123", out, answer), ServerWaybillReply::Record);
    const ShipmentRecord& r = out.shipment.record;
    EXPECT_EQ(r.iitem, 2);
    EXPECT_EQ(FieldText(r.cnum), "ABC123");
    // Covers all the other text tags, so a reader that put the unclosed text into a neighbouring
    // field would be caught.
    for (const auto& [tag, text] : kTexts) {
        if (std::string_view(tag) != "NUM") {
            EXPECT_EQ(text(r), "") << tag;
        }
    }
    EXPECT_EQ(out.date, "");
    const double weight = r.fweight;
    EXPECT_EQ(weight, 0.0);
}

class ServerWaybillTemplateTest : public ::testing::Test {
protected:
    // The order matters. The templates and the kind file must be on disk before anything reads
    // them, and the base data must hold its kinds and the store its folder before
    // LoadKindTemplates brings the two together. The current template is loaded last and serves
    // the tests as the fallback.
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA_MODEL");
        for (const char* name : {"TAB_国际面单", "TAB_默认面单"})
            for (const char* ext : {".txt", ".xls"})
                std::filesystem::copy_file(std::filesystem::path(ORVIK_TEMPLATE_SAMPLES) / (std::string(name) + ext),
                                           dir / "DATA_MODEL" / (std::string(name) + ext));
        // Only the first kind names a template, in its third part; the second has none and must
        // fall back. The stream is a temporary, closed at the end of this statement, so the file
        // is complete when LoadText reads it.
        std::ofstream(dir / "zefkind.txt", std::ios::binary)
            << Gbk("<快递类别顺序定义开始>\r\n国际快递=1=国际面单\r\n标准快递=1\r\n<快递类别顺序定义结束>\r\n");
        // The kinds arrive as code and name, while the file above knows only names. E05 thus
        // reaches its template in two steps: from the code to the name, and from the name to the
        // template.
        std::string kinds = "E01\t" + Gbk("标准快递") + "\nE05\t" + Gbk("国际快递") + "\n";
        base.LoadText("CD\nEMB\n" + kinds + "EME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", dir / "zefkind.txt");
        store.SetProgramFolder(dir.path());
        store.LoadKindTemplates(base);
        current = LoadPrintTemplate(dir.path(), TemplateKind::Waybill, u"默认面单");
    }
    // Declared first and so destroyed last: the folder outlives the base data and the store that
    // were filled from it.
    test::TempDir dir;
    CBaseData base;
    CTemplateStore store;
    std::shared_ptr<const CPrintTemplate> current;
};

// Comparing with current compares pointers, so falling back means getting the very object that was
// passed in, not another load of the same template.
TEST_F(ServerWaybillTemplateTest, TheKindsCodeFindsItsOwnTemplateElseTheCurrentOne) {
    ASSERT_NE(current, nullptr);
    auto own = WaybillTemplateForKindCode("E05", &base, &store, current);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Name(), u"国际面单");
    EXPECT_EQ(WaybillTemplateForKindCode("E01", &base, &store, current), current) << "a kind without its own";
    EXPECT_EQ(WaybillTemplateForKindCode("E99", &base, &store, current), current) << "an unknown code";
    EXPECT_EQ(WaybillTemplateForKindCode(Gbk("国际快递"), &base, &store, current), current) << "a name is no code";
    // The fallback is handed back as it is, so a caller without a current template gets null and
    // has to expect it.
    EXPECT_EQ(WaybillTemplateForKindCode("E01", &base, &store, nullptr), nullptr);
    EXPECT_EQ(WaybillTemplateForKindCode("E05", nullptr, &store, nullptr), nullptr) << "no base data";

    ShipmentRecord r{};
    SetFieldText(r.czefkind, "E05");
    // Replaces the code in the record by the kind's name and leaves an unknown code alone. Once
    // E05 has become a name it no longer finds its template, as a name is no code, so the template
    // has to be looked up before this call.
    NameKindOfCode(r, &base);
    EXPECT_EQ(FieldText(r.czefkind), Gbk("国际快递"));
    SetFieldText(r.czefkind, "E99");
    NameKindOfCode(r, &base);
    EXPECT_EQ(FieldText(r.czefkind), "E99");
}

// Against the stand-in server: one server for the suite.
class ServerWaybillServerTest : public ::testing::Test {
protected:
    // Shared because starting a server for each test would be slow to no purpose; the price is
    // that rows one test adds are still there for the next. Tests must not count on an untouched
    // database.
    static void SetUpTestSuite() { devServer = new test::DevServer(); }
    static void TearDownTestSuite() {
        delete devServer;
        devServer = nullptr;
    }
    // Each test logs in anew, with the time in seconds since the epoch. The ASSERTs end the set-up
    // on failure, and googletest then skips the test body, so no test goes on with an empty login.
    void SetUp() override {
        server.port = devServer->Port();
        const long long now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        ASSERT_TRUE(PerformLogin(login, server, "direct", "direct123", now, "KrdVob").success);
        ASSERT_EQ(login.memberType, 1);
    }
    // One SQLite statement on the server's database; rows of TAB-separated values.
    static std::string Sql(const std::string& script) {
        // The script finds the open database as con and is committed after it has run. It goes
        // through a file, so its quotes never meet the shell. Error output is merged into the
        // result: a Python traceback comes back as text, which is why callers check what they get.
        std::string program = "import sqlite3,sys\ncon=sqlite3.connect(sys.argv[1])\n" + script + "\ncon.commit()\n";
        std::string file = (dir() / "query.py").string();
        std::ofstream(file) << program;
        return test::RunCommand(std::string(ORVIK_PYTHON) + " " + file + " '" + devServer->Database().string() +
                                "' 2>&1");
    }
    // Sql is static and has no fixture object to take a folder from. This one is made on first use
    // and kept for the rest of the run.
    static test::TempDir& dir() {
        static test::TempDir d;
        return d;
    }
    static test::DevServer* devServer;
    LoginState login;
    ServerAddress server;
    RecordingPrompt prompt;
};
// A static member that is not inline needs this one definition outside the class.
test::DevServer* ServerWaybillServerTest::devServer = nullptr;

TEST_F(ServerWaybillServerTest, ARecordOfTheAccountWithItsNumbersAndAllItsGoodsLines) {
    // A seeded record of this account with transfer and customs numbers.
    std::string row = Sql("r=con.execute(\"SELECT irid,cnum,cserviceno,ccno,substr(ddate,1,10),czefkind,"
                          "printf('%.3f',fweight),cdes FROM client_rec WHERE icid=1002 AND cserviceno<>'' AND "
                          "ccno<>'' ORDER BY irid LIMIT 1\").fetchone()\nprint('\\t'.join(str(v) for v in r))");
    std::vector<std::string> v;
    // Splits at each tab and line feed and keeps empty columns, so the positions match the SELECT
    // list. The line feed that print adds yields one empty piece at the end, hence the check for
    // at least 8 and not for exactly 8.
    for (std::size_t at = 0, tab; at <= row.size(); at = tab + 1) {
        tab = row.find_first_of("\t\n", at);
        if (tab == std::string::npos)
            tab = row.size();
        v.push_back(row.substr(at, tab - at));
    }
    ASSERT_GE(v.size(), 8u) << row;
    const int irid = std::stoi(v[0]);

    // Runs twice, before and after the goods lines are added, and expects the same values both
    // times. A failed ASSERT inside leaves only this function; the test itself carries on.
    auto check = [&](const char* what) {
        std::optional<ServerWaybillRecord> record = FetchServerWaybill(login, server, irid, prompt);
        ASSERT_TRUE(record.has_value()) << what << ": " << CodePage::Utf16ToUtf8(prompt.LastText());
        const ShipmentRecord& r = record->shipment.record;
        EXPECT_EQ(r.iid, irid) << what;
        EXPECT_EQ(FieldText(r.cnum), v[1]) << what;
        // The database column cserviceno arrives in the field cno, not in one of its own name.
        EXPECT_EQ(FieldText(r.cno), v[2]) << what;
        EXPECT_EQ(FieldText(r.ccno), v[3]) << what;
        EXPECT_EQ(record->date, v[4]) << what;
        EXPECT_EQ(FieldText(r.czefkind), v[5]) << what << ": the kind's code";
        char weight[32];
        // Formatted with the same three decimals as in the query, so that both sides are compared
        // as text.
        std::snprintf(weight, sizeof weight, "%.3f", static_cast<double>(r.fweight));
        EXPECT_EQ(weight, v[6]) << what;
        EXPECT_EQ(CodePage::GbkToUtf8(FieldText(r.cdes)), v[7]) << what;
        // A successful fetch shows the user nothing.
        EXPECT_TRUE(prompt.Entries().empty()) << what;
    };
    check("as seeded");

    // 400 goods lines: the reply outgrows a 16,000-byte buffer, and the one
    // the fetch uses still holds it whole.
    std::string added = Sql("for i in range(400):\n"
                            "    con.execute(\"INSERT INTO client_rec_goods (irid,wpos,cgoods,iquantity,fprice,"
                            "cgoodsa) VALUES (?,?,?,?,?,?)\", (" + std::to_string(irid) +
                            ", 10+i, '电子元件样品%03d' % i, 1+i%7, 1.5*i, 'sample part %03d' % i))");
    // An insert prints nothing, so any text here is an error message from Python.
    ASSERT_EQ(added, "");
    check("with 400 goods lines");
    // The same request sent by hand, because FetchServerWaybill returns only the record and not
    // the raw reply, whose length and end are what matters here.
    std::vector<char> reply(kServerWaybillReplySize, 0);
    int length = PostTransaction("127.0.0.1", server.port, kTransactionPath, ServerWaybillEnvelope(login, irid),
                                 reply.data(), static_cast<int>(reply.size()));
    ASSERT_GT(length, 16000);
    std::string body(reply.data(), static_cast<std::size_t>(length));
    EXPECT_NE(body.find("</WEIGHT_DETAIL>\a"), std::string::npos) << "the reply's last field came";
    // The loop counts from 0, so 399 is the last of the 400 lines added.
    EXPECT_NE(body.find(Gbk("电子元件样品399")), std::string::npos);
}

TEST_F(ServerWaybillServerTest, FailuresAreShownWithTheirMessages) {
    // Another account's record, and a number no record has.
    std::string other = Sql("print(con.execute('SELECT MIN(irid) FROM client_rec WHERE icid=1001').fetchone()[0])");
    // Another account's record gives the same message as a number that does not exist, so the user
    // is not told that the record is there.
    for (int irid : {std::stoi(other), 99999999}) {
        // The prompt collects entries for the whole test; without clearing it, the count of one
        // would fail from the second round on.
        prompt.Clear();
        EXPECT_FALSE(FetchServerWaybill(login, server, irid, prompt).has_value()) << irid;
        ASSERT_EQ(prompt.Entries().size(), 1u) << irid;
        EXPECT_EQ(prompt.LastText(), U("没有符合条件的记录。")) << irid;
    }

    // A work period the server does not know: refused with a negative number.
    prompt.Clear();
    // Changed in a copy, since the valid login is needed again below.
    LoginState stale = login;
    stale.workPeriod += 1000;
    EXPECT_FALSE(FetchServerWaybill(stale, server, 1, prompt).has_value());
    ASSERT_EQ(prompt.Entries().size(), 1u);
    // Compared only up to the minus sign: the refusal has to be negative, but which number the
    // server picks is left open.
    const std::u16string refused = U("查询失败。返回值：-");
    EXPECT_EQ(prompt.LastText().substr(0, refused.size()), refused) << CodePage::Utf16ToUtf8(prompt.LastText());

    // No server at the address: the exchange fails.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one on bind, and getsockname reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd); // bound, never listened: nothing answers there
    ServerAddress stopped;
    // The socket call gives the port in network byte order, while ServerAddress takes it in host
    // order.
    stopped.port = ntohs(address.sin_port);
    prompt.Clear();
    // Short timeouts keep the test from hanging should the connection not be turned down at once.
    // The login is valid, so the failure can come only from the exchange.
    EXPECT_FALSE(FetchServerWaybill(login, stopped, 1, prompt, HttpTimeouts{2000, 2000}).has_value());
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.LastText(), U("与服务器通讯失败。返回值：-5"));
}

} // namespace
} // namespace orvik
