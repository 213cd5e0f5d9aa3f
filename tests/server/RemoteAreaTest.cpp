/*
 * Runs the remote-area lookup against local peers: a form is posted, the table in the returned
 * page is read into a RemoteAreaList, and RemoteAreaCommand turns that list into the message and
 * the clipboard text. QueryRemoteArea gives the number of rows taken, 0 when the page says the
 * place is not remote, and -1 when the page cannot be used; the command shows the operator one
 * text for both of the last two. The fixture's buffer, request and link serve all calls of a test,
 * and each fixture test sets link.remoteAreaPort to its own peer before it asks. The last test
 * covers the settings that supply the host and port.
 */
#include "server/RemoteArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "server/LinkSettings.h"
#include "server/WebClient.h"
#include "support/DevServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The length is counted in bytes of UTF-8, not in characters, so accented pages are not cut short.
std::string PageReply(const std::string& html) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
           std::to_string(html.size()) + "\r\n\r\n" + html;
}

// The second table is bait: its row has four cells and a five-digit code, so a reader that ran
// past the first closing table tag would list 99999 as well.
std::string ResultPage(const std::vector<std::string>& rows) {
    std::string page = "<html><body><table>\n<tr><th>Country/Territory</th><th>City</th><th>Suburb/Area</th>"
                       "<th>Postal Code</th></tr>\n";
    for (const std::string& row : rows)
        page += row + "\n";
    return page + "</table><p>more</p><table><tr><td>after</td><td>the</td><td>table</td><td>99999</td></tr></table>";
}

std::string Row(const std::string& a, const std::string& b, const std::string& c, const std::string& postal) {
    return "<tr><td>" + a + "</td><td>" + b + "</td><td>" + c + "</td><td>" + postal + "</td></tr>";
}

struct RemoteAreaTest : ::testing::Test {
    std::vector<char> buffer;
    CWebRequest request;
    LinkSettings link;

    // The request points into buffer after this call, so buffer must not be resized or replaced
    // while a test runs.
    void SetUp() override {
        ASSERT_TRUE(AllocateNetworkBuffer(buffer, request));
        request.connectWaitMs = request.sendTimeoutMs = request.receiveTimeoutMs = 5000;
        link.remoteAreaHost = "127.0.0.1";
    }
};

// The line drawn above and below the list in the message.
const std::u16string kRule(25, u'\u2501');

TEST_F(RemoteAreaTest, NotARemoteArea) {
    // The sentence is in capitals here and in lower case in later tests, so it has to be matched
    // without regard to case. The single scripted reply serves both calls below.
    test::ScriptedPeer peer({PageReply("<p>The location you entered IS NOT A REMOTE AREA.</p>")});
    link.remoteAreaPort = peer.Port();
    RemoteAreaList list;
    EXPECT_EQ(QueryRemoteArea(request, link, "AU", "0999", "", list), 0);
    std::optional<RemoteAreaOutcome> outcome = RemoteAreaCommand(request, link, "AU", u"澳大利亚", u"0999");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, u"没有查询到DHL偏远地区信息。");
    EXPECT_TRUE(outcome->clipboardText.empty());
}

TEST_F(RemoteAreaTest, FortyFiveCodesShowTheFirstFortySorted) {
    std::vector<std::string> rows;
    std::vector<std::string> codes;
    for (int i = 0; i < 45; ++i) {
        // 37 and 45 share no factor, so the 45 codes are distinct but arrive shuffled: 85000,
        // 85407, 85319 and so on up to 85484. All have five digits, so sorting them as text is
        // also sorting them by number.
        std::string code = std::to_string(85000 + (i * 37) % 45 * 11);
        codes.push_back(code);
        // The cells hold accented UTF-8 and an entity. The expected lines show them folded to
        // plain letters and decoded: Viet Nam, Con Dao, Island & coast.
        rows.push_back(Row("Vi\xC3\xAA" "t Nam", "C\xC3\xB4n D\xC3\xA0o", "Island &amp; coast", code));
    }
    test::ScriptedPeer peer({PageReply(ResultPage(rows))});
    link.remoteAreaPort = peer.Port();

    std::optional<RemoteAreaOutcome> outcome = RemoteAreaCommand(request, link, "VN", u"越南", u"850");
    ASSERT_TRUE(outcome);
    std::sort(codes.begin(), codes.end());
    std::u16string expected = u"偏远地区信息共 45 条，前40条如下：\r\n" + kRule + u"\r\n";
    // The heading counts all 45 rows while the list stops after the fortieth in sorted order,
    // 85429.
    for (int i = 0; i < 40; ++i)
        expected += u"Viet Nam \tCon Dao \tIsland & coast \t" + CodePage::Utf8ToUtf16(codes[i]) + u"\r\n";
    expected += kRule + u"\r\n以上信息已存放系统剪贴板。";
    EXPECT_EQ(outcome->message, expected);
    EXPECT_EQ(outcome->clipboardText, expected);
    EXPECT_EQ(outcome->caption, u"DHL 偏远地区查询结果");

    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string sent = peer.Requests()[0];
    // Searching backwards from position 0 can match at the very start alone, so this tests a
    // prefix.
    EXPECT_EQ(sent.rfind("POST /jsp/SearchServlet?fromFilter=true&DPEECTR=N&cntry_cd=VN&isoCountryCode=EN HTTP/1.1\r\n", 0),
              0u);
    EXPECT_TRUE(sent.ends_with("\r\n\r\nsearchCriteria=searchCriteria&VTI-GROUP=0&selectedCtry=VN&VTI-GROUP=3"
                               "&inputPostalCode=850&VTI-GROUP=2&inputCity="));
}

TEST_F(RemoteAreaTest, RowsAreCheckedAndListed) {
    const std::string long255(255, 'x');
    // The first four rows are skipped one by one: an empty first cell, a code of 2 characters, a
    // code of 16, and a cell of 255 bytes. The row of three cells is different: it ends the
    // reading, so 9000 behind it is not listed. That leaves the three rows with 9171, 9170 and
    // 9170.
    test::ScriptedPeer peer({PageReply(ResultPage({
        Row("", "no first cell", "c", "11111"),
        Row("A", "B", "C", "12"),
        Row("A", "B", "C", "1234567890123456"),
        Row(long255, "B", "C", "22222"),
        Row("Norway", "Longyearbyen", "Svalbard", "9171"),
        Row("Norway", "Other", "Other", "9170"),
        Row("Norway", "Dup", "Dup", "9170"),
        "<tr><td>three</td><td>cells</td><td>only</td></tr>",
        Row("Norway", "after", "the short row", "9000"),
    }))});
    link.remoteAreaPort = peer.Port();
    RemoteAreaList list;
    EXPECT_EQ(QueryRemoteArea(request, link, "NO", "917", "", list), 3);
    // The cells come from the first row accepted, the one with 9171, even though its code ends up
    // last after sorting.
    EXPECT_EQ(list.firstCell1, "Norway");
    EXPECT_EQ(list.firstCell2, "Longyearbyen");
    EXPECT_EQ(list.firstCell3, "Svalbard");
    // Sorted, with the duplicate kept, so the count returned matches the length of the list.
    EXPECT_EQ(list.postalCodes, (std::vector<std::string>{"9170", "9170", "9171"}));
}

TEST_F(RemoteAreaTest, FailuresGiveMinusOne) {
    // These must give -1 and not 0, since 0 would claim that the carrier had answered that the
    // place is not remote.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"status 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"},
        {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"no Postal Code heading", PageReply("<table><tr><td>a</td></tr></table>")},
        {"heading without the end of its table", PageReply("<th>Postal Code</th><tr><td>a</td></tr>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPeer peer({c.reply});
        link.remoteAreaPort = peer.Port();
        RemoteAreaList list;
        EXPECT_EQ(QueryRemoteArea(request, link, "AU", "0850", "", list), -1);
        std::optional<RemoteAreaOutcome> outcome = RemoteAreaCommand(request, link, "AU", u"", u"0850");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, u"没有查询到DHL偏远地区信息。");
    }
}

TEST_F(RemoteAreaTest, WhenNothingIsAsked) {
    test::ScriptedPeer peer({PageReply("is not a remote area")});
    link.remoteAreaPort = peer.Port();
    const struct {
        std::string code;
        std::u16string country;
        std::u16string postal;
        // False means that the command returns no outcome and sends nothing. The code must have
        // two letters, unless the country name supplies another one, and the postal code needs at
        // least three characters: 08 is refused, 085 is asked.
        bool asked;
    } cases[] = {
        {"AUS", u"", u"0850", false},
        {"A", u"", u"0850", false},
        {"AU", u"", u"08", false},
        {"SHA", u"中国", u"200000", true}, // the code becomes CN
        {"AU", u"", u"085", true},
    };
    std::size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RemoteAreaCommand(request, link, c.code, c.country, c.postal).has_value(), c.asked);
        asked += c.asked;
        // The running total is checked after each case, so a request sent for a refused input
        // shows up at that case.
        ASSERT_EQ(peer.Requests().size(), asked);
    }
    // The first request to reach the peer is that of the SHA case, since the three cases before it
    // sent nothing.
    EXPECT_NE(peer.Requests()[0].find("selectedCtry=CN&"), std::string::npos);
}

TEST_F(RemoteAreaTest, CookiesAreEmptiedAndValuesEscaped) {
    test::ScriptedPeer peer({PageReply("is not a remote area")});
    link.remoteAreaPort = peer.Port();
    // Stands for a cookie left by an earlier exchange on the same request. The query has to empty
    // it before sending.
    std::strcpy(request.cookies, "SESSION=1;");
    RemoteAreaList list;
    EXPECT_EQ(QueryRemoteArea(request, link, "CA", "X0A 0H0", "Iqaluit&x=1", list), 0);
    const std::string sent = peer.Requests()[0];
    EXPECT_EQ(sent.find("Cookie:"), std::string::npos);
    // With & and = escaped, the city stays one value and cannot add a field of its own to the
    // form.
    EXPECT_TRUE(sent.ends_with("&inputPostalCode=X0A%200H0&VTI-GROUP=2&inputCity=Iqaluit%26x%3D1"));
}

// The stand-in server's search page, plain and sent chunked and compressed.
TEST_F(RemoteAreaTest, StandInServer) {
    // The same answers are expected whatever the transfer form. Chunks of 7 bytes split tags and
    // cells, so the page has to be joined before it is read.
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{}, {"--chunked", "--chunk", "7", "--compress", "gzip"}, {"--compress", "deflate"}}) {
        SCOPED_TRACE(switches.empty() ? "plain" : switches.back());
        test::DevServer server(switches);
        link.remoteAreaPort = server.Port();
        // The typed code works as a prefix: 085 finds 0850 and 0852.
        std::optional<RemoteAreaOutcome> outcome = RemoteAreaCommand(request, link, "AU", u"澳大利亚", u"085");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, u"偏远地区信息共 2 条：\r\n" + kRule +
                                        u"\r\nAustralia \tKatherine \tRemote Area \t0850\r\n"
                                        u"Australia \tKatherine \tRemote Area \t0852\r\n" +
                                        kRule + u"\r\n以上信息已存放系统剪贴板。");
        // Accented names are folded; the country code comes from the recipient country.
        outcome = RemoteAreaCommand(request, link, "XX", u"中国", u"859");
        ASSERT_TRUE(outcome);
        // Every line carries cells 1-3 of the first row, whatever its own were.
        EXPECT_EQ(outcome->message, u"偏远地区信息共 2 条：\r\n" + kRule +
                                        u"\r\nChina \tShiquanhe \tNgari \t859000\r\n"
                                        u"China \tShiquanhe \tNgari \t859500\r\n" +
                                        kRule + u"\r\n以上信息已存放系统剪贴板。");
        outcome = RemoteAreaCommand(request, link, "FR", u"", u"974");
        ASSERT_TRUE(outcome);
        EXPECT_NE(outcome->message.find(u"France \tSaint-Denis \tReunion \t97400\r\n"), std::u16string::npos);
        EXPECT_EQ(RemoteAreaCommand(request, link, "AU", u"", u"123")->message, u"没有查询到DHL偏远地区信息。");
    }
}

// A port of 0, one above 65535 or one with trailing letters falls back to 80, so 12ab is not read
// as 12. The host on the line before is still taken.
TEST(LinkSettingsTest, RemoteAreaPort) {
    const struct {
        const char* line;
        int port;
    } cases[] = {{"", 80}, {"remote_area_port = 8081", 8081}, {"remote_area_port = 0", 80},
                 {"remote_area_port = 70000", 80}, {"remote_area_port = 12ab", 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        test::TempDir dir;
        std::ofstream(dir.path() / "orvik.ini") << "remote_area_host = carrier.example\n" << c.line << "\n";
        LinkSettings s = LoadLinkSettings(dir.path());
        EXPECT_EQ(s.remoteAreaPort, c.port);
        EXPECT_EQ(s.remoteAreaHost, "carrier.example");
    }
}

} // namespace
} // namespace orvik
