// What the program writes is read back by a separate reader (Python's struct),
// which knows the byte layouts on its own.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "addressbook/AddressRecord.h"
#include "app/ClientContext.h"
#include "checkpoint/CheckpointRecord.h"
#include "platform/CodePage.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Builds the text form in which a string is expected from the reader: double quotes around it,
// with quote, backslash, CR and LF escaped. Working byte by byte is right for UTF-8, since the
// bytes of a multi-byte character are 0x80 or above and can't equal one of these ASCII characters.
// An empty string gives a pair of quotes, which differs from a missing key.
std::string Quote(const std::string& utf8) {
    std::string q = "\"";
    for (char c : utf8) {
        switch (c) {
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        case '\r': q += "\\r"; break;
        case '\n': q += "\\n"; break;
        default: q += c;
        }
    }
    return q + "\"";
}

// Runs the reader as a separate process while the context still has the file open, so it sees what
// the program has put in the file so far. The single quotes keep a path with spaces as one shell
// argument. A non-zero exit is reported with the reader's output, but the test goes on with
// whatever lines could be parsed.
std::map<std::string, std::string> Read(const char* kind, const std::filesystem::path& file) {
    int status = 0;
    std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/read_records.py " +
                                           kind + " '" + file.string() + "'",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    return test::KeyValueLines(out);
}

// Text and Value fill a record's field or note its expected form under the key "index.name", for
// example "0.cnum"; ExpectAll then compares these notes with the reader's output and empties them.
// The index stays at its default 0 in these tests, because the record being checked stands first
// in its file.
class IndependentReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        // An empty result means the files opened; a value means failure. A fatal failure in SetUp
        // keeps the test body from running on a context without files.
        ASSERT_FALSE(context.OpenRecordFiles().has_value());
    }

    // Sets a text field from UTF-8 and records what the reader must find.
    template <std::size_t N>
    void Text(char (&field)[N], const char* name, const std::string& utf8, int index = 0) {
        // The field receives GBK bytes while the expected value stays UTF-8, so the comparison
        // holds only if the reader decodes the code page itself. Whether the text fits depends on
        // its GBK length, not its UTF-8 length. On failure the assertion leaves this helper, not
        // the calling test, and nothing is noted for the field.
        ASSERT_TRUE(SetFieldText(field, CodePage::Utf8ToGbk(utf8))) << name;
        expected[std::to_string(index) + "." + name] = Quote(utf8);
    }
    // Numbers are compared as text, so they must be spelled exactly as the reader prints them:
    // 88.5 and not 88.50.
    void Value(const char* name, const std::string& text, int index = 0) {
        expected[std::to_string(index) + "." + name] = text;
    }
    // Checks one way: a noted key that the reader lacks shows as <missing>, while extra keys from
    // the reader are ignored. Count, last id and size therefore need checks of their own.
    void ExpectAll(const std::map<std::string, std::string>& read) {
        for (const auto& [key, value] : expected)
            EXPECT_EQ(read.count(key) ? read.at(key) : "<missing>", value) << key;
        // Without this, the notes for one record kind would be demanded of the next file too, such
        // as "0.fprice" of the goods line from the piece file.
        expected.clear();
    }

    // Must stay declared before context, which is built from its path; members are destroyed in
    // reverse order, so the context goes first and the folder after it.
    test::TempDir dir;
    ClientContext context{dir.path()};
    std::map<std::string, std::string> expected;
};

// Fills the record through the program's own struct and looks it up by name in the reader's
// output. A field stored at another offset or with another width than the reader knows shows up as
// a wrong value under its own name.
TEST_F(IndependentReaderTest, EveryFieldOfAShipmentRecord) {
    ShipmentRecord s{};
    s.ddate = {2026, 12, 5};
    s.nitemtype = 1;
    s.nlanguage = 2;
    s.npayway = 2;
    s.iquantity = 3;
    s.igprice = 1999;
    s.idvalue = 250000;
    s.iivalue = -7;
    s.iitem = 4;
    s.fweight = 12.345;
    s.famount = 88.5;
    s.fsettle = 80.25;
    s.fweighed = 11.5;
    s.fgoodst = 300.75;
    s.fgoodsc = 290.5;
    s.ireserve = 42;
    s.fgcustom = 6.5;
    s.fgcrate = 0.1325;
    s.ngoodslines = 2;
    s.npiecelines = 1;
    s.bhighlight = 1;
    s.bmark = 1;
    Text(s.czefkind, "czefkind", "国际快递");
    Text(s.caddrfrom, "caddrfrom", "上海");
    Text(s.cdes, "cdes", "日本 东京");
    Text(s.cnum, "cnum", "EC2026121500001");
    Text(s.crno, "crno", "REF-1");
    Text(s.cdepart, "cdepart", "市场部");
    Text(s.csname, "csname", "张三");
    Text(s.csunit, "csunit", "澜川速运有限公司");
    Text(s.csaddr, "csaddr", "浦东新区世纪大道100号");
    Text(s.csphone, "csphone", "021-12345678");
    Text(s.cspost, "cspost", "200120");
    Text(s.cscountry, "cscountry", "中国");
    Text(s.csprovince, "csprovince", "上海");
    Text(s.cscity, "cscity", "上海市");
    Text(s.csemail, "csemail", "zs@example.com");
    Text(s.cssms, "cssms", "13800000000");
    Text(s.crname, "crname", "山田太郎");
    Text(s.crunit, "crunit", "Yamada Trading Co.");
    Text(s.craddr, "craddr", "1-2-3 Ginza, Chuo-ku");
    Text(s.crphone, "crphone", "+81-3-0000-0000");
    Text(s.crpost, "crpost", "104-0061");
    Text(s.crcountry, "crcountry", "日本");
    Text(s.crprovince, "crprovince", "東京都");
    Text(s.crcity, "crcity", "中央区");
    Text(s.cremail, "cremail", "yamada@example.jp");
    Text(s.crsms, "crsms", "09000000000");
    Text(s.cmark, "cmark", "急件");
    // Takes the line-break and quote branches of Quote, and shows that control characters inside a
    // field are stored unchanged.
    Text(s.cmemo, "cmemo", "第一行\r\n第二行 \"quoted\"");
    Text(s.clwh, "clwh", "40*30*20D");
    Text(s.cgoods, "cgoods", "样品 衣服");
    Text(s.cpack, "cpack", "纸箱");
    Text(s.ctransnote, "ctransnote", "小心轻放");
    Text(s.cmoney, "cmoney", "JPY");
    Text(s.cpaydir, "cpaydir", "CC");
    Text(s.corigin, "corigin", "CN");
    Text(s.cno, "cno", "NEW123");
    Text(s.ccno, "ccno", "BG-9");
    Text(s.creserve, "creserve", "留用");
    Text(s.cspare, "cspare", "");
    Text(s.cby1, "cby1", "备用一");
    Text(s.cby2, "cby2", "备用二");
    Text(s.cby3, "cby3", "备用三");
    Text(s.cby4, "cby4", "备用四");
    Text(s.cby5, "cby5", "备用五€");
    Text(s.cgoodsa, "cgoodsa", "Clothes");
    Text(s.cgcodea, "cgcodea", "A-1");
    Text(s.cgcodeb, "cgcodeb", "B-2");
    Text(s.cgcodec, "cgcodec", "C-3");
    Value("ddate", "2026-12-05");
    Value("nitemtype", "1");
    Value("nlanguage", "2");
    Value("npayway", "2");
    Value("iquantity", "3");
    Value("igprice", "1999");
    Value("idvalue", "250000");
    Value("iivalue", "-7");
    Value("iitem", "4");
    Value("fweight", "12.345");
    Value("famount", "88.5");
    Value("fsettle", "80.25");
    Value("fweighed", "11.5");
    Value("fgoodst", "300.75");
    Value("fgoodsc", "290.5");
    Value("ireserve", "42");
    Value("fgcustom", "6.5");
    Value("fgcrate", "0.1325");
    Value("ngoodslines", "2");
    Value("npiecelines", "1");
    Value("bhighlight", "1");
    Value("bmark", "1");

    // The other record takes id 1 and s takes id 2; removing slot 0 then moves s down into it.
    // That is why the keys of s start with "0.", and why count (1) and last id (2) differ, so a
    // reader that swapped them would be noticed.
    ShipmentRecord first{};
    SetFieldText(first.cnum, "FIRST");
    context.Shipments().Append(&first);
    context.Shipments().Append(&s);
    context.Shipments().RemoveAt(0); // so the record left has id 2 and the last id stays 2
    Value("iid", "2");

    auto read = Read("shipment", context.PathOf(RecordFileId::Shipment));
    EXPECT_EQ(read["count"], "1");
    EXPECT_EQ(read["last_id"], "2");
    // 256 header bytes plus room for 500 records of 4000 bytes is 2,000,256. Removing a record
    // does not shrink the file.
    EXPECT_EQ(read["size"], std::to_string(256 + 500 * 4000));
    // Asked with count because read[...] would insert an empty entry for a missing key.
    EXPECT_EQ(read.count("0.cnum"), 1u);
    ExpectAll(read);
}

// Four record kinds go through the same steps: fill the struct, append it to its own file, note
// the expected values, compare. Each record is the first in its file, hence id 1. The reader has
// its own names for some fields, such as "owner" for ownerId and "next_station" for nextStation.
TEST_F(IndependentReaderTest, LinesAddressesAndCheckpoints) {
    GoodsRecord g{};
    g.ownerId = 9;
    g.iquantity = 2;
    g.fprice = 19.99;
    g.fgcustom = 1.5;
    g.fgcrate = 0.13;
    Text(g.cgoods, "cgoods", "茶叶");
    Text(g.cgoodsa, "cgoodsa", "Tea");
    Text(g.cgcodea, "cgcodea", "T1");
    Text(g.cgcodeb, "cgcodeb", "T2");
    Text(g.cgcodec, "cgcodec", "T3");
    context.Goods().Append(&g);
    Value("id", "1");
    Value("owner", "9");
    Value("iquantity", "2");
    Value("fprice", "19.99");
    Value("fgcustom", "1.5");
    Value("fgcrate", "0.13");
    ExpectAll(Read("goods", context.PathOf(RecordFileId::Goods)));

    PieceRecord p{};
    p.ownerId = 9;
    p.ilong = 40;
    p.iwidth = 30;
    p.iheight = 20;
    p.iweight = 3000;
    p.npercent = 100;
    p.iquantity = 5;
    p.iprice = 1250;
    p.fgcustom = 2.25;
    p.fgcrate = 0.0825;
    Text(p.cgoods, "cgoods", "鞋");
    Text(p.cgoodsa, "cgoodsa", "Shoes");
    Text(p.cgcodea, "cgcodea", "S1");
    Text(p.cgcodeb, "cgcodeb", "S2");
    Text(p.cgcodec, "cgcodec", "S3");
    context.Pieces().Append(&p);
    // The first element spells out std::pair, which fixes the element type of the list and lets
    // the others be plain braces.
    for (auto [name, value] : {std::pair{"id", "1"}, {"owner", "9"}, {"ilong", "40"}, {"iwidth", "30"},
                               {"iheight", "20"}, {"iweight", "3000"}, {"npercent", "100"}, {"iquantity", "5"},
                               {"iprice", "1250"}, {"fgcustom", "2.25"}, {"fgcrate", "0.0825"}})
        Value(name, value);
    ExpectAll(Read("piece", context.PathOf(RecordFileId::Piece)));

    AddressRecord a{};
    Text(a.code, "code", "zs");
    Text(a.name, "name", "张三");
    Text(a.company, "company", "澜川");
    Text(a.address, "address", "北京市朝阳区");
    Text(a.phone, "phone", "13800000000");
    Text(a.postcode, "postcode", "100000");
    Text(a.country, "country", "中国");
    Text(a.province, "province", "北京");
    Text(a.city, "city", "北京市");
    Text(a.email, "email", "a@b.cn");
    Text(a.sms, "sms", "13800000000");
    Text(a.remark, "remark", "老客户");
    context.Addresses().Append(&a);
    Value("id", "1");
    ExpectAll(Read("address", context.PathOf(RecordFileId::Address)));

    CheckpointRecord c{};
    c.language = 2;
    c.kind = 3;
    c.flightPosition = 51;
    c.exceptionState = 0;
    Text(c.waybill, "waybill", "EC123456789");
    Text(c.nextStation, "next_station", "SHA");
    Text(c.timeText, "time_text", "2013-7-5 14:30");
    Text(c.placeCn, "place_cn", "上海");
    Text(c.infoCn, "info_cn", "已签收");
    Text(c.placeEn, "place_en", "Shanghai");
    Text(c.infoEn, "info_en", "Delivered");
    Text(c.signer, "signer", "李四");
    Text(c.businessTime, "business_time", "2013.07.05 14:30:00");
    context.Checkpoints().Append(&c);
    for (auto [name, value] :
         {std::pair{"id", "1"}, {"language", "2"}, {"kind", "3"}, {"flight", "51"}, {"exception", "0"}})
        Value(name, value);
    ExpectAll(Read("checkpoint", context.PathOf(RecordFileId::Checkpoint)));
}

} // namespace
} // namespace orvik
