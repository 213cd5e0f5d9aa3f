// The uploaded pre-entry query's exchanges without the page: the list and
// delete envelopes byte for byte, canned list replies read into rows, sums
// and captions (with the short, cut and zero-filled replies a server or a
// broken connection hands over), the split of a large deletion, and a reply
// and statements checked against the stand-in server's own code.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/Base64.h"
#include "platform/CodePage.h"
#include "queries/PreEntryQuery.h"
#include "queries/RecordQuery.h"
#include "server/BaseData.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Cells and messages are UTF-16; comparing them as UTF-8 lets the tests use plain literals and
// print readable failures.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// These values come back in the expected envelopes: siteId as WCID, account as AC, localeId 2052
// as LCID and workPeriod 77 as RAND.
LoginState Login() {
    LoginState login;
    login.siteId = "halbo";
    login.account = "demo";
    login.workPeriod = 77;
    login.localeId = 2052;
    return login;
}

// Base data with the single kind E01, so other codes, such as X9 or ZZ, are unknown. The empty
// second argument means no order file.
CBaseData Kinds() {
    CBaseData data;
    data.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
    return data;
}

// The fields of a list record of operation 8, 29 of them; `set` changes some
// by index.
std::vector<std::string> Fields(int iid, std::initializer_list<std::pair<int, std::string>> set = {}) {
    // Positions in the record are not the cell numbers: field 10, the recipient, is shown in cell
    // 19, and field 13, the upload time, in cell 44. Fields not set here stay empty.
    std::vector<std::string> f(29);
    f[0] = std::to_string(iid);
    f[1] = "2026-12-01";
    f[2] = "WB" + std::to_string(iid);
    f[3] = "1";
    f[4] = "2";
    f[5] = "1.250";
    f[6] = G("东京");
    f[7] = "E01";
    f[8] = "0";
    f[9] = G("王五");
    f[10] = G("李四");
    f[13] = "2026-12-01 10:00:00";
    for (const auto& [i, v] : set)
        f[static_cast<std::size_t>(i)] = v;
    return f;
}

// The first `count` fields, each with its line feed, and the record's BEL.
std::string Record(const std::vector<std::string>& fields, std::size_t count = 29) {
    std::string out;
    // Stopping at `count` gives a record cut at a field boundary. Each field keeps its line feed,
    // so a record of 13 fields still ends in "\n\a".
    for (std::size_t i = 0; i < count && i < fields.size(); ++i)
        out += fields[i] + "\n";
    return out + "\a";
}
std::string Record(int iid, std::initializer_list<std::pair<int, std::string>> set = {}) {
    return Record(Fields(iid, set));
}

std::string ListReply(int total, int page, const std::vector<std::string>& records) {
    // Total, line feed, page, BEL, then the records, each with its own BEL. Nothing ties `total`
    // to the number of records, so a test can claim 2001 and send two.
    std::string out = std::to_string(total) + "\n" + std::to_string(page) + "\a";
    for (const std::string& r : records)
        out += r;
    return out;
}

// Passes the length of the reply as the result of the exchange, a positive number as after a good
// one. The test of failed exchanges calls ReadPreEntryListReply itself. Without `kinds`, kind
// codes cannot be turned into names.
PreEntryListReply Read(const std::string& reply, const CBaseData* kinds = nullptr) {
    return ReadPreEntryListReply(static_cast<int>(reply.size()), reply, kinds);
}

TEST(PreEntryQueryTest, TwentyColumnsWithTheUploadTimeRenamed) {
    const CColumnLayout layout(PreEntryQueryColumns());
    ASSERT_EQ(layout.Columns().size(), 20u);
    // Title goes by position while Position goes by column type, hence the nesting; type 44 is the
    // renamed column.
    EXPECT_EQ(U8(layout.Title(static_cast<std::size_t>(layout.Position(44)))), "上传日期时间");
    EXPECT_EQ(U8(layout.Title(0)), "序号");
    EXPECT_EQ(layout.Position(28), 19);
    EXPECT_FALSE(layout.Shows(4)); // transfer number: read and skipped
}

TEST(PreEntryQueryTest, ListEnvelopeAndTheLongestCondition) {
    // The second argument ends up in ID and the third in NUMBER. The condition is closed by a BEL
    // inside DATA.
    EXPECT_EQ(PreEntryListEnvelope(Login(), 2, 2500, " FROM orvik.dbo.rec_pre_input WHERE irid=0"),
              "<WER>4</WER><WCID>halbo</WCID><AC>demo</AC><OP>8</OP><ID>2</ID><NUMBER>2500</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA> FROM orvik.dbo.rec_pre_input WHERE irid=0\a</DATA>\n");
    // 1023 bytes is the longest condition that fits; one more is refused.
    EXPECT_TRUE(PreEntryConditionFits(std::string(1023, 'x')));
    EXPECT_FALSE(PreEntryConditionFits(std::string(1024, 'x')));
    EXPECT_EQ(U8(kConditionTooLongText), "查询条件太长，请减少查询内容。");
}

TEST(PreEntryListReplyTest, CellsShowTheirValues) {
    const CBaseData kinds = Kinds();
    // Mixed Greek and Korean text, which GBK cannot hold as a whole. The cases send it as ACK,
    // 0x06, followed by the Base64 of its UTF-8 bytes.
    const std::string foreign = "Ζωή 김";
    // `type` is both the column type and the index into the cells of the row. Codes without a name
    // fall back in two ways: item type and payment show the number, while a kind shows nothing.
    // The last two cases expect empty cells although the record carries values for them.
    const struct {
        const char* name;
        std::string record;
        int type;
        const char* cell;
    } cases[] = {
        {"business date as sent", Record(1), 1, "2026-12-01"},
        {"item type name", Record(1, {{3, "2"}}), 7, "防水袋"},
        {"item type 7 shows the number", Record(1, {{3, "7"}}), 7, "7"},
        {"pieces", Record(1, {{4, "12"}}), 8, "12"},
        {"weight", Record(1, {{5, "2"}}), 9, "2.000"},
        {"destination", Record(1), 12, "东京"},
        {"known kind code shows the name", Record(1), 13, "标准快递"},
        {"unknown kind code leaves the cell empty", Record(1, {{7, "X9"}}), 13, ""},
        {"payment name", Record(1, {{8, "2"}}), 14, "到付"},
        {"negative payment shows the number", Record(1, {{8, "-1"}}), 14, "-1"},
        {"sender as GBK", Record(1), 17, "王五"},
        {"recipient as GBK", Record(1), 19, "李四"},
        {"foreign-text recipient (ACK)", Record(1, {{10, "\x06" + Base64Encode(foreign)}}), 19, "Ζωή 김"},
        {"foreign-text address", Record(1, {{20, "\x06" + Base64Encode(foreign)}}), 21, "Ζωή 김"},
        {"upload time", Record(1), 44, "2026-12-01 10:00:00"},
        {"label", Record(1, {{14, "L1"}}), 27, "L1"},
        {"remarks last", Record(1, {{15, "M"}}), 28, "M"},
        {"department", Record(1, {{24, G("财务")}}), 18, "财务"},
        {"transport note", Record(1, {{22, "T"}}), 36, "T"},
        {"transfer number not shown", Record(1, {{16, "NO1"}}), 4, ""},
        {"recipient company not shown", Record(1, {{28, "Co"}}), 20, ""},
    };
    for (const auto& c : cases) {
        const PreEntryListReply reply = Read(ListReply(1, 1, {c.record}), &kinds);
        ASSERT_TRUE(reply.page.has_value()) << c.name;
        EXPECT_EQ(U8(reply.message), "") << c.name;
        ASSERT_EQ(reply.page->rows.size(), 1u) << c.name;
        EXPECT_EQ(U8(reply.page->rows[0].cells[static_cast<std::size_t>(c.type)]), c.cell) << c.name;
    }
}

TEST(PreEntryListReplyTest, FieldsAfterTheGoodsAreOptional) {
    // The goods are field 12, so the thirteen fields up to them are the shortest record tried
    // here.
    const std::vector<std::string> f = Fields(9, {{12, G("书")}, {14, "L"}, {28, "Co"}});
    std::string timeWithoutLineFeed = Record(f, 13);
    // Puts the upload time in front of the closing BEL without a line feed, so the BEL alone has
    // to end the field.
    timeWithoutLineFeed.insert(timeWithoutLineFeed.size() - 1, f[13]);
    const struct {
        const char* name;
        std::string record;
        const char* goods;
        const char* uploaded;
        const char* label;
    } cases[] = {
        {"up to the goods", Record(f, 13), "书", "", ""},
        {"the upload time ends with the record", timeWithoutLineFeed, "书", "2026-12-01 10:00:00", ""},
        {"up to the label", Record(f, 15), "书", "2026-12-01 10:00:00", "L"},
        {"all 29", Record(f), "书", "2026-12-01 10:00:00", "L"},
        {"fields beyond 29 are ignored", Record(f).insert(Record(f).size() - 1, "x\ny\n"), "书",
         "2026-12-01 10:00:00", "L"},
    };
    for (const auto& c : cases) {
        const PreEntryListReply reply = Read(ListReply(1, 1, {c.record}));
        ASSERT_TRUE(reply.page.has_value()) << c.name;
        EXPECT_EQ(U8(reply.message), "") << c.name;
        ASSERT_EQ(reply.page->rows.size(), 1u) << c.name;
        const PreEntryRow& row = reply.page->rows[0];
        EXPECT_EQ(row.key, 9) << c.name;
        EXPECT_EQ(U8(row.cells[29]), c.goods) << c.name;
        EXPECT_EQ(U8(row.cells[44]), c.uploaded) << c.name;
        EXPECT_EQ(U8(row.cells[27]), c.label) << c.name;
    }
}

TEST(PreEntryListReplyTest, RowsNumberAThousandToAPageAndTheCaptionSums) {
    const PreEntryListReply reply =
        Read(ListReply(2001, 2, {Record(7, {{4, "3"}, {5, "0.5"}}), Record(8, {{4, "2147483647"}, {5, "1.25"}})}));
    ASSERT_TRUE(reply.page.has_value());
    const PreEntryListPage& page = *reply.page;
    ASSERT_EQ(page.rows.size(), 2u);
    // Numbers run on from page to page at a thousand each: page 2 starts at (2 - 1) * 1000 + 1 =
    // 1001, however few records it brings.
    EXPECT_EQ(U8(page.rows[0].cells[0]), "1001");
    EXPECT_EQ(U8(page.rows[1].cells[0]), "1002");
    EXPECT_EQ(page.rows[1].key, 8);
    EXPECT_EQ(page.pageCount, 3);
    EXPECT_EQ(page.pieces, 2147483650LL); // summed wide
    // The total and the page number come from the head of the reply, but pieces and weight are
    // summed over the rows of this page: 0.5 + 1.25 = 1.750.
    EXPECT_EQ(U8(PreEntryListCaption(page)),
              "●未处理预录单共 2001 票，3 页。◇当前为第2页：2票2147483650件,重量1.750公斤");
    // PagingText names the page that comes next: 3 after page 2 of 3, and 1 again after the last.
    EXPECT_EQ(U8(PagingText(page.page, page.pageCount)), "3页");

    const auto pageCountOf = [](int total) { return Read(ListReply(total, 1, {Record(1)})).page->pageCount; };
    EXPECT_EQ(pageCountOf(1000), 1);
    EXPECT_EQ(pageCountOf(2000), 2);
    EXPECT_EQ(pageCountOf(2001), 3);
    // Rounding up by adding 999 to the total first would overflow an int here.
    EXPECT_EQ(pageCountOf(2147483647), 2147484);
    EXPECT_EQ(U8(PagingText(2, 2)), "1页"); // the last page offers the first
    EXPECT_EQ(U8(PagingText(1, 2)), "2页");
    // (2147483647 - 1) * 1000 + 1 needs 64 bits, so the row number must not be computed in int.
    EXPECT_EQ(U8(Read(ListReply(5, 2147483647, {Record(1)})).page->rows[0].cells[0]), "2147483646001");
}

TEST(PreEntryListReplyTest, FailuresEmptyCutAndZeroFilledReplies) {
    // One piece and weight 1 per record, so both sums must equal the number of rows; a cut record
    // that slipped into them would show.
    const std::string whole = Record(1, {{4, "1"}, {5, "1"}});
    const std::string zeros(40, '\0');
    // `result` is what the exchange returned and `reply` the bytes it received. Zero or less is a
    // failed exchange, a negative first number is a refusal, and a head that cannot be read counts
    // as -1. After the head, reading stops at the first bad record: whole rows before it are kept
    // along with the message about incomplete data, and a whole record after it is not read.
    const struct {
        const char* name;
        int result;
        std::string reply;
        bool read;         // the list becomes the page read
        std::size_t rows;  // when read
        const char* message;
    } cases[] = {
        {"exchange failed", -5, "", false, 0, "与服务器通讯失败。返回值：-5"},
        {"no body", 0, "", false, 0, "与服务器通讯失败。返回值：0"},
        {"refused", 5, "-15\n", false, 0, "查询失败。返回值：-15"},
        {"no records", 7, "0\n1\a", true, 0, "没有符合条件的记录。"},
        {"a bare zero", 1, "0", true, 0, "没有符合条件的记录。"},
        {"a total without its page line", 1, "3", false, 0, "与服务器通讯失败。返回值：-1"},
        {"a total without a BEL", 3, "3\n1", false, 0, "与服务器通讯失败。返回值：-1"},
        {"whole records", 1, ListReply(2, 1, {whole, whole}), true, 2, ""},
        {"white space after the last record", 1, ListReply(1, 1, {whole}) + "\r\n", true, 1, ""},
        {"a record cut before the goods", 1, ListReply(3, 1, {whole, Record(Fields(2), 10), whole}), true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"an empty record", 1, ListReply(3, 1, {whole, "\a", whole}), true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"a last record without its BEL", 1, ListReply(2, 1, {whole}) + "2\n2026-", true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"zero-filled inside a record", 1, ListReply(2, 1, {whole}) + "2\n2026-" + zeros, true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"zero-filled after a whole record", 1, ListReply(2, 1, {whole}) + zeros, true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"zero-filled cut through the goods", 1,
         ListReply(2, 1, {whole, whole}).substr(0, ListReply(2, 1, {whole}).size() + 20) + zeros + "\a", true, 1,
         "服务器返回的数据不完整，请重新查询。"},
        {"zero-filled before the first BEL", 1, "3\n1" + zeros, false, 0, "与服务器通讯失败。返回值：-1"},
        {"zero-filled from the start", 1, zeros, false, 0, "与服务器通讯失败。返回值：-1"},
    };
    for (const auto& c : cases) {
        const PreEntryListReply reply = ReadPreEntryListReply(c.result, c.reply, nullptr);
        EXPECT_EQ(U8(reply.message), c.message) << c.name;
        ASSERT_EQ(reply.page.has_value(), c.read) << c.name;
        if (!reply.page)
            continue;
        EXPECT_EQ(reply.page->rows.size(), c.rows) << c.name;
        // Only whole records count.
        EXPECT_EQ(reply.page->pieces, static_cast<long long>(c.rows)) << c.name;
        EXPECT_DOUBLE_EQ(reply.page->weight, static_cast<double>(c.rows)) << c.name;
        // An empty page comes only from a reply that reports no records, so its total has to be 0
        // as well.
        if (c.rows == 0) {
            EXPECT_EQ(reply.page->total, 0) << c.name;
        }
    }
}

TEST(PreEntryDeleteTest, ThreeKeysMakeOneEnvelope) {
    const int keys[] = {41, 7, 1002};
    const std::vector<PreEntryDeletion> statements = PreEntryDeleteStatements(keys);
    ASSERT_EQ(statements.size(), 1u);
    // Both ID and NUMBER carry the number of keys in the statement, and the keys keep the order
    // given.
    EXPECT_EQ(PreEntryDeleteEnvelope(Login(), statements[0]),
              "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>10</OP><ID>3</ID><NUMBER>3</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA>DELETE orvik.dbo.rec_pre_input WHERE iid IN(41,7,1002)\a</DATA>\n");
    // No keys give no statement, since IN() with nothing in it is not valid SQL.
    EXPECT_TRUE(PreEntryDeleteStatements({}).empty());
}

std::vector<int> ThousandKeys() {
    std::vector<int> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(i % 3 == 0 ? 2147483647 - i : 1000000000 + 7919 * i); // ten digits each
    return keys;
}

TEST(PreEntryDeleteTest, AThousandKeysGoInStatementsWithinTheBuffer) {
    const std::vector<int> keys = ThousandKeys();
    const std::vector<PreEntryDeletion> statements = PreEntryDeleteStatements(keys);
    // The text up to the opening bracket has 44 bytes, and each key takes 11 with the comma or
    // bracket after it. 368 keys make 44 + 368 * 11 = 4092 bytes, and one more would pass 4095. A
    // thousand keys thus go as 368, 368 and 264.
    ASSERT_GE(statements.size(), 3u);
    std::vector<int> named;
    for (const PreEntryDeletion& d : statements) {
        EXPECT_LE(d.statement.size(), 4095u);
        // The last statement holds the rest and may be short.
        if (&d != &statements.back()) {
            EXPECT_GT(d.statement.size(), 4095u - 12); // filled, not split early
        }
        ASSERT_EQ(d.statement.rfind("DELETE orvik.dbo.rec_pre_input WHERE iid IN(", 0), 0u);
        ASSERT_EQ(d.statement.back(), ')');
        // Cuts off the 44 bytes up to the opening bracket and the closing bracket itself, leaving
        // the keys with their commas. The two checks before it make sure that these offsets hold.
        std::istringstream list(d.statement.substr(44, d.statement.size() - 45));
        int count = 0;
        for (std::string key; std::getline(list, key, ',');) {
            named.push_back(std::stoi(key));
            ++count;
        }
        EXPECT_EQ(count, d.count);
        const std::string envelope = PreEntryDeleteEnvelope(Login(), d);
        EXPECT_NE(envelope.find("<ID>" + std::to_string(count) + "</ID><NUMBER>" + std::to_string(count) + "</NUMBER>"),
                  std::string::npos);
    }
    EXPECT_EQ(named, keys); // each once, in order
}

TEST(PreEntryDeleteTest, RepliesOfTheDeletion) {
    // As with the list, zero or less from the exchange is a communication failure, and a negative
    // number in the reply is a refusal. A reply of "0" is a success that deleted nothing.
    const struct {
        int result;
        const char* reply;
        bool ok;
        int deleted;
        const char* message;
    } cases[] = {
        {-120, "", false, 0, "与服务器通讯失败。返回值：-120"},
        {0, "", false, 0, "与服务器通讯失败。返回值：0"},
        {2, "-4", false, 0, "操作失败。返回值：-4"},
        {4, "-108", false, 0, "操作失败。返回值：-108"},
        {1, "3", true, 3, ""},
        {1, "0", true, 0, ""},
    };
    for (const auto& c : cases) {
        const PreEntryDeleteReply reply = ReadPreEntryDeleteReply(c.result, c.reply);
        EXPECT_EQ(reply.ok, c.ok) << c.reply;
        EXPECT_EQ(reply.deleted, c.deleted) << c.reply;
        EXPECT_EQ(U8(reply.message), c.message) << c.reply;
    }
}

// The stand-in server writes a page of two pre-entries with its own list
// code and reads our delete statements with its own parser.
constexpr const char* kStandIn = R"(
import sys, base64
sys.path.insert(0, sys.argv[1])
from courier.queries import PRE_ENTRY_LIST
from courier.envelope import list_reply
from courier import sqltext
foreign = "\x07" + base64.b64encode("Ζωή 김".encode("utf-8")).decode("ascii")
rows = [
    [101, "2026-12-01 08:00:00", "WB101", 1, 2, 1.5, "东京", "E01", 1, "O'Brien", foreign, "123",
     "书", "2026-12-01 10:00:00", "L1", "two\nlines", None, None, None, None, foreign, "100", None,
     None, "财务", None, None, None, None],
    [102, "2026-12-02", "WB102", 9, 3, 0.25, "Paris", "ZZ", 5, "S", "R", None,
     "g", None, None, None, None, None, None, None, None, None, None, None, None, None, None, None, None],
]
records = [[fmt(v) for v, (_, fmt) in zip(row, PRE_ENTRY_LIST)] for row in rows]
open(sys.argv[2], "wb").write(list_reply(2001, 3, records))
for line in open(sys.argv[3]).read().splitlines():
    print(",".join(str(i) for i in sqltext.parse_delete(line, "rec_pre_input", "iid")))
)";

TEST(PreEntryQueryStandInTest, ReadsTheStandInsPageAndItReadsOurStatements) {
    test::TempDir dir;
    std::ofstream(dir / "stand_in.py") << kStandIn;
    const std::vector<int> keys = ThousandKeys();
    const std::vector<PreEntryDeletion> statements = PreEntryDeleteStatements(keys);
    {
        // The braces close the file, so all statements are on disk before Python opens it.
        std::ofstream out(dir / "statements.txt");
        for (const PreEntryDeletion& d : statements)
            out << d.statement << "\n";
    }
    // The script puts this directory on sys.path to import the server's `courier` package.
    const std::string devserver = std::filesystem::path(ORVIK_DEVSERVER).parent_path().string();
    // Starts at -1, so a status that was not filled in cannot pass for success.
    int status = -1;
    // The arguments stand in the order the script reads them: server directory, reply file to
    // write, statements file to read.
    const std::string parsed = test::RunCommand(std::string(ORVIK_PYTHON) + " '" + (dir / "stand_in.py").string() +
                                                    "' '" + devserver + "' '" + (dir / "reply.bin").string() +
                                                    "' '" + (dir / "statements.txt").string() + "'",
                                                &status);
    ASSERT_EQ(status, 0) << parsed;

    std::istringstream lines(parsed);
    // The script prints one line of keys for each statement. Strung together they must be the
    // thousand keys in order, which shows that the server's parser reads the statements as they
    // were meant.
    std::vector<int> named;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream list(line);
        for (std::string key; std::getline(list, key, ',');)
            named.push_back(std::stoi(key));
    }
    EXPECT_EQ(named, keys);

    std::ifstream in(dir / "reply.bin", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CBaseData kinds = Kinds();
    const PreEntryListReply read = Read(reply, &kinds);
    ASSERT_TRUE(read.page.has_value()) << U8(read.message);
    EXPECT_EQ(U8(read.message), "");
    const PreEntryListPage& page = *read.page;
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].key, 101);
    EXPECT_EQ(page.rows[1].key, 102);
    const PreEntryRow& first = page.rows[0];
    // Page 3 starts at (3 - 1) * 1000 + 1.
    EXPECT_EQ(U8(first.cells[0]), "2001");
    EXPECT_EQ(U8(first.cells[1]), "2026-12-01");
    EXPECT_EQ(U8(first.cells[7]), "包裹");
    EXPECT_EQ(U8(first.cells[13]), "标准快递");
    EXPECT_EQ(U8(first.cells[14]), "现付");
    EXPECT_EQ(U8(first.cells[17]), "O'Brien");
    EXPECT_EQ(U8(first.cells[19]), "Ζωή 김");
    EXPECT_EQ(U8(first.cells[21]), "Ζωή 김");
    EXPECT_EQ(U8(first.cells[44]), "2026-12-01 10:00:00");
    // A line feed separates fields, so the one inside the remark "two\nlines" has to arrive as a
    // blank.
    EXPECT_EQ(U8(first.cells[28]), "two lines");
    EXPECT_EQ(U8(first.cells[18]), "财务");
    const PreEntryRow& second = page.rows[1];
    // Item type 9 has no name and shows as its number, as payment 5 does below.
    EXPECT_EQ(U8(second.cells[7]), "9");
    EXPECT_EQ(U8(second.cells[13]), ""); // a kind code the base data lacks
    EXPECT_EQ(U8(second.cells[14]), "5");
    // 2 + 3 pieces and 1.5 + 0.25 in weight. The 2001 and the 3 pages come from the total passed
    // to list_reply, not from the two rows.
    EXPECT_EQ(U8(PreEntryListCaption(page)), "●未处理预录单共 2001 票，3 页。◇当前为第3页：2票5件,重量1.750公斤");
}

} // namespace
} // namespace orvik
