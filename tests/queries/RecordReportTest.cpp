// The record detail report: details read from hand-built tagged replies,
// the document read back by Python's own HTML parser (an independent
// reader) for what a hostile reply can reach, and the row rules.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Base64.h"
#include "platform/CodePage.h"
#include "queries/RecordReport.h"
#include "server/Envelope.h"
#include "server/Http.h"
#include "server/Login.h"
#include "server/WebClient.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

using Fields = std::vector<std::pair<std::string, std::string>>;

// Makes a detail the way the program gets one, through ReadRecordDetailReply, so the report tests
// also cover the decoding of the reply. Values go in as bytes: the caller converts Chinese text to
// GBK with G.
CRecordDetail Detail(const Fields& fields) {
    std::string reply = "1\n";
    for (const auto& [tag, value] : fields)
        reply += "\a<" + tag + ">" + value + "</" + tag + ">\a";
    // Pads with spaces up to 100 bytes, as a shorter reply would be read as an error number
    // instead of a record. The max keeps a longer reply whole, which a plain resize would cut.
    reply.resize(std::max<std::size_t>(reply.size(), 100), ' ');
    RecordDetailReply read = ReadRecordDetailReply(static_cast<int>(reply.size()), reply);
    // Throwing ends the test with the reader's own message; going on would dereference an empty
    // optional.
    if (!read.detail)
        throw std::runtime_error(U8(read.message));
    return *read.detail;
}

// What Python's html.parser finds: "tag NAME", "attr NAME VALUE", "href V", "text T".
struct Parsed {
    // Each list is in document order, but the order between the lists is lost.
    std::vector<std::string> tags, hrefs, texts;
    // Attributes of all elements follow one another without a mark of where an element ends. The
    // form tests rely on this order to find a name with its value right behind it.
    std::vector<std::pair<std::string, std::string>> attrs;
};

// Undoes the escaping of the tool's output: backslash t and backslash n become tab and line end,
// and a backslash before another character, itself included, gives that character. A single
// backslash at the very end is kept.
std::string Unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The page goes through a binary file, so the parser decodes the very bytes the program made. The
// encoding is named by the caller: UTF-8 for reports converted with U8, GBK for the picture form.
Parsed ParseHtml(const std::string& bytes, const char* encoding) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "page.html";
    std::ofstream(file, std::ios::binary) << bytes;
    // Starts as a failure, so that only a status written by the run can pass the check.
    int status = -1;
    const std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/report_tags.py '" +
                                                 file.string() + "' " + encoding,
                                             &status);
    EXPECT_EQ(status, 0) << out;
    Parsed parsed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> parts;
        std::istringstream cells(line);
        // The line is split at its tabs before the cells are unescaped. The other way round, a tab
        // inside a value would split that value in two.
        for (std::string cell; std::getline(cells, cell, '\t');)
            parts.push_back(Unescape(cell));
        // Lines of the kinds tag, href and text have only two cells; filling up to three with
        // empty strings makes the access to parts[2] valid for them too.
        parts.resize(3);
        if (parts[0] == "tag")
            parsed.tags.push_back(parts[1]);
        else if (parts[0] == "href")
            parsed.hrefs.push_back(parts[1]);
        else if (parts[0] == "text")
            parsed.texts.push_back(parts[1]);
        else if (parts[0] == "attr")
            parsed.attrs.emplace_back(parts[1], parts[2]);
    }
    return parsed;
}

// Compares whole items. A value that was split by markup shows up as several texts and is not
// found.
bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Holds all five characters that HTML text and attributes must escape. As the waybill number it
// appears both as text and inside the tracking link, so it meets two kinds of escaping.
const std::string kWaybill = "A&B<1>\"x'";

// The test below takes values from here by index, 4 for SIGN up to 12 for SCITY, so a new field
// belongs at the end. RPROVINCE starts with a BEL, the byte that also stands around the fields: it
// must be read as part of the value and the Base64 behind it decoded. SCITY looks like character
// references and, being a sender text, has to appear exactly as it is.
const Fields kHostile = {
    {"RID", "321"},
    {"NUM", kWaybill},
    {"SYSDATE", "2013-07-01 10:00:00"},
    {"NO", "' onmouseover='alert(1)"},
    {"SIGN", "</td></tr></table><form action=\"http://evil/\"><input name=x>"},
    {"GOODS", "<style>body{display:none}</style>"},
    {"RNAME", "<script>alert(1)</script>"},
    {"RUNIT", "\"><a href=\"http://evil/\">click</a>"},
    {"RADDR", G("汤姆 & 杰瑞's <b>家</b>")},
    {"RCITY", "\x06" + Base64Encode("Zürich")},
    {"RPROVINCE", "\a" + Base64Encode("Ελλάδα <i>")},
    {"SNAME", "<img src=x onerror=alert(1)>"},
    {"SCITY", "&amp;&#60;"},
};

TEST(RecordReportTest, HostileValuesStayTextAndOnlyOurTwoLinksExist) {
    const std::u16string doc = RecordReport(Detail(kHostile), true, "example.com", 8080);
    const Parsed p = ParseHtml(U8(doc), "utf-8");

    // A list of what may appear, so that a tag from a value, such as script, form, input or img,
    // fails without being named here. A new tag in the report template has to be added in both
    // tests that use this list.
    for (const std::string& tag : p.tags)
        EXPECT_TRUE(Has({"html", "head", "style", "body", "table", "tr", "td", "b", "a", "font"}, tag)) << tag;
    // The link escapes the waybill twice in effect: percent encoding turns & < > " and ' into %26
    // %3C %3E %22 and %27, after which only the & between the parameters is left for HTML to
    // escape. The parser resolves that one, so the href reads back as the plain address.
    const std::string url = "http://example.com:8080/cgi-bin/REriv.dll?OrvikTrack&cno=A%26B%3C1%3E%22x%27";
    EXPECT_EQ(TrackingUrl("example.com", 8080, kWaybill), url);
    // Equality of the whole list fixes the order, picture link first, and rules out a third link
    // such as the one inside RUNIT.
    EXPECT_EQ(p.hrefs, (std::vector<std::string>{U8(kPictureLinkHref), url}));
    // Attributes get the same treatment as tags: onmouseover, onerror, src and action are not in
    // the list, so a value that broke out of its place would show up here.
    for (const auto& [name, value] : p.attrs)
        EXPECT_TRUE(Has({"href", "class", "colspan", "width", "color", "face", "style", "type"}, name)) << name;

    // Each value must come back as one unbroken text, equal to what was stored. This catches
    // escaping done twice as well as escaping left out: SCITY would otherwise turn into the two
    // characters it seems to name.
    for (const std::string& text :
         {kWaybill, std::string("' onmouseover='alert(1)"), kHostile[4].second, kHostile[5].second,
          kHostile[6].second, kHostile[7].second, std::string("汤姆 & 杰瑞's <b>家</b>"), std::string("Zürich"),
          std::string("Ελλάδα <i>"), kHostile[11].second, kHostile[12].second, std::string("图片")})
        EXPECT_TRUE(Has(p.texts, text)) << text;
}

TEST(RecordReportTest, TrackingLinkCarriesThePortOnlyWhenNot80) {
    EXPECT_EQ(TrackingUrl("example.com", 80, "WB1"), "http://example.com/cgi-bin/REriv.dll?OrvikTrack&cno=WB1");
    // The waybill is encoded byte by byte in GBK, where this character is B5 A5, and not in UTF-8,
    // which would give three bytes.
    EXPECT_EQ(TrackingUrl("example.com", 8080, G("单1")),
              "http://example.com:8080/cgi-bin/REriv.dll?OrvikTrack&cno=%B5%A5" + std::string("1"));
    // With false as second argument the picture link is left out altogether, both its address and
    // its text, and the tracking link is the only one.
    const std::u16string doc = RecordReport(Detail({{"NUM", "WB1"}}), false, "example.com", 80);
    const Parsed p = ParseHtml(U8(doc), "utf-8");
    EXPECT_EQ(p.hrefs, (std::vector<std::string>{"http://example.com/cgi-bin/REriv.dll?OrvikTrack&cno=WB1"}));
    EXPECT_EQ(U8(doc).find(":80"), std::string::npos);
    EXPECT_FALSE(Has(p.texts, "图片"));
}

// The table's rows as "label|value", a section line as its title alone:
// tags dropped, the five escapes resolved.
std::vector<std::string> Rows(const std::u16string& doc) {
    const std::string html = U8(doc);
    std::vector<std::string> rows;
    // Plain searching for tags is enough because values are escaped in the report: a "<tr>" inside
    // a value is written with &lt; and cannot be found here. Rows must be written without
    // attributes to be seen.
    for (std::size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) {
        const std::string row = html.substr(at, html.find("</tr>", at) - at);
        std::vector<std::string> cells;
        // Searched without the closing bracket, since cells may carry attributes such as colspan.
        for (std::size_t td = row.find("<td"); td != std::string::npos; td = row.find("<td", td + 1)) {
            const std::string cell = row.substr(td, row.find("</td>", td) - td);
            std::string text;
            bool inTag = false;
            for (char c : cell) {
                if (c == '<')
                    inTag = true;
                else if (c == '>')
                    inTag = false;
                else if (!inTag)
                    text += c;
            }
            // &amp; has to come last. Resolved first, it would turn "&amp;lt;" into "&lt;" and the
            // next step into "<", although the value was the text "&lt;".
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                           {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
                for (std::size_t i = text.find(from); i != std::string::npos; i = text.find(from, i + 1))
                    text.replace(i, from.size(), to);
            cells.push_back(text);
        }
        // A row of one cell, as section titles have, gives the text alone. An empty second cell
        // still leaves the bar, as in "录单时间:|".
        std::string joined;
        for (std::size_t i = 0; i < cells.size(); ++i)
            joined += (i ? "|" : "") + cells[i];
        rows.push_back(joined);
    }
    return rows;
}

TEST(RecordReportTest, RowsFollowTheDetailRules) {
    // Both headings are written even when no field of the person is set, so nearly every case ends
    // with them.
    const std::vector<std::string> people = {"收件人相关信息", "发件人相关信息"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Waybill and entry time always get a row, even an empty one; the others depend on their
    // value. Dates of 1900 and 2000 count as no date, and the signer "OK." as no signer. Fees are
    // set in ten places, so 88.5 becomes five spaces and 88.50; an extra fee of 0.0005 is too
    // small to show. Goods prices are whole hundredths: 1234 reads 12.34 and 5 reads 0.05, while a
    // duty of 0.005 stays below its limit of 0.01.
    const struct {
        const char* what;
        Fields fields;
        std::vector<std::string> rows;
    } cases[] = {
        {"absent values write no rows",
         {{"NUM", "WB1"}, {"SYSDATE", "2013-07-01 10:00:00"}, {"NO", ""}, {"IID", "0"}, {"FID", "0"},
          {"SENDDATE", "1900-01-01 00:00:00"}, {"ADATE", "2000-12-31"}, {"SIGN", "OK."}},
         with({"运单号:|WB1", "录单时间:|2013-07-01 10:00:00"}, people)},
        {"numbers, dates and signer",
         {{"NUM", "WB2"}, {"NO", "T1"}, {"RNO", "R1"}, {"CNO", "C1"}, {"SENDDATE", "2013-07-02 08:00:00"},
          {"ADATE", "2013-07-05 09:30:00"}, {"SIGN", G("王五")}},
         with({"运单号:|WB2", "转单号:|T1", "参考号:|R1", "报关号:|C1", "录单时间:|", "发货时间:|2013-07-02 08:00:00",
               "送达日期:|2013-07-05 09:30:00", "签收人:|王五"},
              people)},
        {"a signer's character references read as the scans keep them",
         {{"NUM", "WB8"}, {"SIGN", "&#44608;&#48124;&#51456; &amp; <b>"}},
         with({"运单号:|WB8", "录单时间:|", "签收人:|김민준 & <b>"}, people)},
        {"invoiced fees: total and base always, the rest above 0.001",
         {{"NUM", "WB3"}, {"IID", "5"}, {"AMOUNT", "88.5"}, {"AADDON", "0.0005"}, {"AREMOTE", "12"},
          {"ABY", "1234567.891"}},
         with({"运单号:|WB3", "录单时间:|", "费用结算:|已开票. ", "费用总计:|     88.50", "基础运费:|      0.00",
               "偏远费:|     12.00", "其他费:|1234567.89"},
              people)},
        {"collected and invoiced",
         {{"NUM", "WB4"}, {"IID", "5"}, {"FID", "7"}, {"AMOUNT", "1"}, {"ABASE", "1"}},
         with({"运单号:|WB4", "录单时间:|", "费用结算:|已开票. 已核收. ", "费用总计:|      1.00", "基础运费:|      1.00"},
              people)},
        {"goods: prices in hundredths, duty from 0.01, rate from 0.001",
         {{"NUM", "WB5"}, {"GOODS", G("书")}, {"GOODSA", "book"}, {"GCODEB", "B2"}, {"QUANTITY", "3"},
          {"GPRICE", "1234"}, {"DVALUE", "0"}, {"IVALUE", "5"}, {"GCUSTOM", "0.005"}, {"GCRATE", "0.0125"},
          {"PACK", "box"}, {"TRANSNOTE", "fragile"}},
         with({"运单号:|WB5", "录单时间:|", "物品相关信息", "品名:|书", "别名:|book", "乙码:|B2", "数量:|3",
               "价格:|12.34", "投保价:|0.05", "税率:|0.0125", "包装:|box", "托运备注:|fragile"},
              people)},
        {"goods rows need the goods text", {{"NUM", "WB6"}, {"QUANTITY", "3"}, {"GCRATE", "0.5"}},
         with({"运单号:|WB6", "录单时间:|"}, people)},
        {"people: recipient texts decoded, sender texts GBK",
         {{"NUM", "WB7"}, {"RNAME", "\x06" + Base64Encode("Zoë")}, {"RUNIT", G("公司")},
          {"RADDR", "\x06" + Base64Encode("1 Rue d'Été")}, {"RPHONE", "123"}, {"RSMS", "456"}, {"REMAIL", "r@x"},
          {"RPOST", "75001"}, {"RCOUNTRY", "\x06" + Base64Encode("Ελλάδα")}, {"RPROVINCE", "\x06" + Base64Encode("Île")},
          {"RCITY", "\x06" + Base64Encode("Zürich")}, {"SNAME", G("张三")}, {"SUNIT", "S Co"}, {"SADDR", G("北京")},
          {"SPHONE", "9"}, {"SSMS", "8"}, {"SEMAIL", "s@x"}, {"SPOST", "100000"}, {"SCOUNTRY", G("中国")},
          {"SPROVINCE", G("北京")}, {"SCITY", G("北京")}},
         {"运单号:|WB7", "录单时间:|", "收件人相关信息", "姓名:|Zoë", "单位:|公司", "地址:|1 Rue d'Été", "电话:|123",
          "短信号码:|456", "E-Mail:|r@x", "邮编:|75001", "国家:|Ελλάδα", "省州:|Île", "城市:|Zürich", "发件人相关信息",
          "姓名:|张三", "单位:|S Co", "地址:|北京", "电话:|9", "短信号码:|8", "E-Mail:|s@x", "邮编:|100000", "国家:|中国",
          "省州:|北京", "城市:|北京"}},
    };
    // Whole lists are compared, so a row too many, a missing one and a wrong order all fail.
    for (const auto& c : cases)
        EXPECT_EQ(Rows(RecordReport(Detail(c.fields), false, "h", 80)), c.rows) << c.what;
}

TEST(RecordReportTest, EmptyReportIsTheTemplateWithAnEmptyBody) {
    const std::u16string doc = EmptyRecordReport();
    const Parsed p = ParseHtml(U8(doc), "utf-8");
    EXPECT_EQ(p.tags, (std::vector<std::string>{"html", "head", "style", "body"}));
    EXPECT_TRUE(p.texts.empty());
    // The same head as a report's.
    const std::u16string report = RecordReport(Detail({{"NUM", "1"}}), false, "h", 80);
    // Everything ahead of the body must be equal, so switching between the empty page and a report
    // does not change the styles. Without the tag, find would give npos and the comparison would
    // take in the whole document, hence the assertion before it.
    const std::size_t body = doc.find(u"<body>");
    ASSERT_NE(body, std::u16string::npos);
    EXPECT_EQ(report.substr(0, body), doc.substr(0, body));
}

TEST(RecordReportTest, PictureFormPageHoldsTheFiveFieldsEscaped) {
    // The form page is made of GBK bytes, so the account is passed as GBK. The parser gives its
    // values back as UTF-8, which is why the expected account below is a plain literal.
    const std::string account = G("账<号>\"&'");
    const std::string page = PictureFormPage("example.com", 8080, "s'1", account, 77, 321);
    const Parsed p = ParseHtml(page, "gbk");
    EXPECT_EQ(std::count(p.tags.begin(), p.tags.end(), "form"), 1);
    // The button counts as an input but adds no name with a value, so the list collected below has
    // five entries for six inputs.
    EXPECT_EQ(std::count(p.tags.begin(), p.tags.end(), "input"), 6); // five fields and the button
    EXPECT_FALSE(Has(p.tags, "script") || Has(p.tags, "img") || Has(p.tags, "link"));
    std::vector<std::pair<std::string, std::string>> fields;
    std::string action;
    for (std::size_t i = 0; i < p.attrs.size(); ++i) {
        if (p.attrs[i].first == "action")
            action = p.attrs[i].second;
        // A pair counts only when value follows name directly, which makes the order of the two
        // attributes in the page part of what is tested.
        if (p.attrs[i].first == "name" && i + 1 < p.attrs.size() && p.attrs[i + 1].first == "value")
            fields.emplace_back(p.attrs[i].second, p.attrs[i + 1].second);
    }
    EXPECT_EQ(action, "http://example.com:8080/cgi-bin/REriv.dll?OrvikTrackPicVip");
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"w", "s'1"}, {"ac", "账<号>\"&'"}, {"gr", "-1"}, {"pr", "77"}, {"irid", "321"}}));
    // The page has to name its character set, because a browser encodes the posted fields in the
    // encoding of the page.
    EXPECT_NE(page.find("charset=gbk"), std::string::npos);
    // On port 80 the address carries no port. The opening quote in the search text makes sure that
    // the address starts there.
    EXPECT_NE(PictureFormPage("example.com", 80, "s", "a", 1, 2).find("\"http://example.com/cgi-bin/"),
              std::string::npos);
}

// Against the stand-in server: its two records whose texts carry markup and
// foreign text, read by operation 2, their reports, the tracking link
// followed and the picture form posted as a browser posts it.
class RecordReportDevServerTest : public ::testing::Test {
protected:
    // One server is started for all tests of this class, and each test logs in to it again, so no
    // login state passes from one to the next.
    static void SetUpTestSuite() { devServer = new test::DevServer(); }
    static void TearDownTestSuite() {
        delete devServer;
        devServer = nullptr;
    }
    void SetUp() override {
        address.port = devServer->Port();
        const long long now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // filled login.
        ASSERT_TRUE(PerformLogin(login, address, "demo", "demo123", now, kDefaultLoginWord).success);
    }
    // Looks the number up in the server's own database, so the tests name records by waybill. No
    // match gives empty output and thus 0. The waybill goes into the statement as it is and must
    // not hold a quote.
    int RecordNumber(const std::string& waybill) {
        const std::string out = devServer->Query("SELECT irid FROM client_rec WHERE cnum='" + waybill + "'");
        return std::atoi(out.c_str());
    }
    // Posts the body and returns the bytes received; result gets the count, or the error when it
    // is not positive. A reply longer than capacity does not fit, so callers choose the size.
    std::string Post(std::string_view path, const std::string& body, std::size_t capacity, int& result) {
        std::vector<char> buffer(capacity);
        result = PostTransaction(GetServerHost(address), address.port, path, body, buffer.data(),
                                 static_cast<int>(capacity));
        // A negative result would become a huge length when cast, so it is raised to 0 and gives
        // an empty string. The error itself stays readable in result.
        return std::string(buffer.data(), static_cast<std::size_t>(std::max(result, 0)));
    }

    static test::DevServer* devServer;
    LoginState login;
    ServerAddress address;
};
test::DevServer* RecordReportDevServerTest::devServer = nullptr;

TEST_F(RecordReportDevServerTest, MarkupInStoredTextsStaysText) {
    int result = 0;
    const std::string reply =
        Post(kTransactionPath, RecordDetailEnvelope(login, RecordNumber("CKTEXT0001")), 16000, result);
    // Needs the result that Post has just written, so the two calls cannot be joined in one
    // expression: the order in which arguments are evaluated is not fixed.
    const RecordDetailReply read = ReadRecordDetailReply(result, reply);
    ASSERT_TRUE(read.detail.has_value()) << U8(read.message);
    const std::string host = GetServerHost(address);
    const Parsed p = ParseHtml(U8(RecordReport(*read.detail, true, host, address.port)), "utf-8");
    for (const std::string& tag : p.tags)
        EXPECT_TRUE(Has({"html", "head", "style", "body", "table", "tr", "td", "b", "a", "font"}, tag)) << tag;
    EXPECT_EQ(p.hrefs, (std::vector<std::string>{U8(kPictureLinkHref), TrackingUrl(host, address.port, "CKTEXT0001")}));
    // These texts already hold quotes, angle brackets and a script tag in the database. Each must
    // arrive as one text, so it has passed storage, the reply and the report without being read as
    // markup.
    for (const char* text : {"O'Brien & <Sons> \"Ltd\"", "\"Smith & Wesson\" <b>Ltd</b>",
                             "上海市中山路\"1\"号 <script>alert('x')</script> & 后门", "螺丝 & 螺母 <M6> \"精品\" 'A'",
                             "\"老王\" & <小李>", "<b>O'Neil</b> & \"李四\""})
        EXPECT_TRUE(Has(p.texts, text)) << text;
}

TEST_F(RecordReportDevServerTest, ForeignTextsDecodedAndTheLinksAnswered) {
    // Kept in a variable because the picture form further down has to ask for the same record.
    const int irid = RecordNumber("CKTEXT0002");
    int result = 0;
    const std::string reply = Post(kTransactionPath, RecordDetailEnvelope(login, irid), 16000, result);
    const RecordDetailReply read = ReadRecordDetailReply(result, reply);
    ASSERT_TRUE(read.detail.has_value()) << U8(read.message);
    const std::string host = GetServerHost(address);
    const Parsed p = ParseHtml(U8(RecordReport(*read.detail, true, host, address.port)), "utf-8");
    for (const char* text :
         {"서울특별시 강남구 테헤란로 152", "대한민국", "서울특별시", "서울", "Kim's \"Trading\" & Co.", "김민준"})
        EXPECT_TRUE(Has(p.texts, text)) << text;
    // The second link is used by index below, so the test has to stop here when it is missing.
    ASSERT_EQ(p.hrefs.size(), 2u);

    // The tracking link names the record to the server's tracking page.
    const std::string prefix = "http://" + host + ":" + std::to_string(address.port);
    // Checked before the prefix is cut off: substr only yields a usable path when the link really
    // starts with this host and port.
    ASSERT_EQ(p.hrefs[1].rfind(prefix, 0), 0u) << p.hrefs[1];
    std::vector<char> page(64000);
    std::string cookies;
    const int got = GetWithCookies(host, p.hrefs[1].substr(prefix.size()), page.data(),
                                   static_cast<unsigned>(page.size()), cookies, nullptr, address.port);
    // Has to be fatal, since a negative count would turn into a huge length in the next line.
    ASSERT_GT(got, 0);
    EXPECT_NE(std::string(page.data(), static_cast<std::size_t>(got)).find("运单号：CKTEXT0002"), std::string::npos);

    // The picture form, posted with its fields as a browser posts a GBK page.
    const Parsed form =
        ParseHtml(PictureFormPage(host, address.port, login.siteId, login.account, login.workPeriod, irid), "gbk");
    std::string body, action;
    for (std::size_t i = 0; i < form.attrs.size(); ++i) {
        if (form.attrs[i].first == "action")
            action = form.attrs[i].second;
        // The parser returned the values as UTF-8. They go back to GBK first and are percent
        // encoded after that, the same order as in a browser, so the server sees the bytes of the
        // login's account.
        if (form.attrs[i].first == "name" && i + 1 < form.attrs.size() && form.attrs[i + 1].first == "value")
            body += (body.empty() ? "" : "&") + form.attrs[i].second + "=" + PercentEncode(G(form.attrs[i + 1].second));
    }
    ASSERT_EQ(action.rfind(prefix, 0), 0u) << action;
    const std::string picture = Post(action.substr(prefix.size()), body, 64000, result);
    // The answer is a page with the picture inside it as Base64 data, so no second request is
    // needed to fetch the image.
    EXPECT_NE(picture.find("<img alt=\"快件图片\" src=\"data:image/png;base64,"), std::string::npos) << picture;

    // A work period that is not the login's is refused.
    const std::string refused = Post(action.substr(prefix.size()),
                                     "w=" + login.siteId + "&ac=" + login.account + "&gr=-1&pr=" +
                                         std::to_string(login.workPeriod + 1) + "&irid=" + std::to_string(irid),
                                     64000, result);
    EXPECT_EQ(refused.find("<img"), std::string::npos);
}

} // namespace
} // namespace orvik
