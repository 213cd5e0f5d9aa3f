// What labels and waybills print: the print field values of a shipment, the
// blocks, address lines, goods names, the QR text, barcode sizes, goods
// table places and how labels fill sheets.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "printing/InvoiceValues.h"
#include "printing/PrintValues.h"
#include "server/BaseData.h"
#include "shipment/GoodsDictionary.h"
#include "storage/RecordText.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }
std::u16string U(std::string_view utf8) { return CodePage::Utf8ToUtf16(utf8); }

// Taking the array by reference keeps its size for SetFieldText. The function is void because
// ASSERT_TRUE returns from it; a refused text fails the test, but the caller goes on.
template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    ASSERT_TRUE(SetFieldText(field, Gbk(utf8)));
}

// A shipment with every printed field set; the recipient holds a character
// GBK lacks, so name and address are stored in the foreign-text form.
ShipmentRecord Fixture() {
    ShipmentRecord s{};
    s.iid = 7;
    s.ddate = {2026, 3, 9};
    s.nitemtype = 1;
    s.npayway = 2;
    s.iquantity = 3;
    // The integer amounts are hundredths: 1250 prints as 12.50 and 9900 as 99.00, while famount
    // and fgoodst hold whole units.
    s.igprice = 1250;
    s.idvalue = 9900;
    s.iivalue = 5000;
    s.iitem = 3;
    s.fweight = 1.5;
    s.famount = 88.8;
    s.fweighed = 1.25;
    s.fgoodst = 120;
    Set(s.czefkind, "国际快递");
    Set(s.caddrfrom, "杭州");
    Set(s.cdes, "纽约");
    Set(s.cnum, "EC202612150001");
    Set(s.crno, "REF-9");
    Set(s.csname, "癮君");
    Set(s.csunit, "lanchuan trading");
    Set(s.csaddr, "文一西路 88 号");
    Set(s.csphone, "0571-88886666");
    Set(s.cspost, "310000");
    Set(s.cscountry, "china");
    Set(s.cscity, "杭州");
    Set(s.cssms, "13800138000");
    // Set would convert the name to GBK, so the encoded bytes are copied as they are. The encoder
    // is given the capacity of the field, and the copy relies on its result staying within it.
    std::string foreignName = EncodeFieldText(u"Łukasz Nowak", sizeof s.crname);
    std::memcpy(s.crname, foreignName.data(), foreignName.size());
    std::string foreignAddress = EncodeFieldText(u"12 Żelazna St, New York", sizeof s.craddr);
    std::memcpy(s.craddr, foreignAddress.data(), foreignAddress.size());
    Set(s.crphone, "+1 212 555 0100");
    Set(s.crpost, "10001");
    Set(s.crcity, "new york");
    Set(s.crsms, "12125550100");
    Set(s.cmark, "易碎");
    Set(s.cgoods, "书籍");
    Set(s.cpack, "纸箱");
    Set(s.cmoney, "USD");
    Set(s.cno, "ZD12345");
    Set(s.ccno, "BG777");
    Set(s.cby5, "备用五");
    s.ireserve = 42;
    return s;
}

// Loads a small base-data text with tab-separated columns and GBK names. Its one place is called
// 纽约, the same as the fixture's cdes, which is how fields 98 and 99 come to print NYC and New
// York.
CBaseData BaseWithNewYork() {
    CBaseData data;
    std::string places = "2 0\tNYC\tNY\t10001\t" + Gbk("纽约") + "\tNew York\n";
    data.LoadText("CD\nEMB\nE01\t" + Gbk("国际快递") + "\nEME\n\nGPB\n" + places + "GPE\n\nEPB\nEPE\n\a", {});
    return data;
}

// The same shipment is filled twice with nothing but the kind changed, since some fields belong to
// one of the two: the item type stands in field 53 on a label, but in field 52 with a tick in 54
// on a waybill.
TEST(PrintValuesTest, FieldValuesOfAShipmentForLabelsAndWaybills) {
    ShipmentRecord s = Fixture();
    CBaseData base = BaseWithNewYork();
    PrintSetup setup;
    setup.baseData = &base;
    setup.account = u"demo";
    setup.parties.upperCase = true;
    setup.kind = FillKind::Label;
    auto label = PrintFieldValues(s, setup);
    setup.kind = FillKind::Waybill;
    auto waybill = PrintFieldValues(s, setup);
    struct Case {
        int field;
        const char* label;
        const char* waybill;
    };
    // Amounts, dates and phone numbers without a blank carry a leading apostrophe. A unit or
    // currency code takes its place: field 33 is '120.00 on a label and USD120.00 on a waybill.
    const Case cases[] = {
        {0, "癮君", "癮君"}, // upper case never touches a Chinese character (GBK trail byte 'a')
        {1, "LANCHUAN TRADING", "LANCHUAN TRADING"},
        {3, "'0571-88886666", "'0571-88886666"},
        {7, "CHINA", "CHINA"},
        {8, "ŁUKASZ NOWAK", "ŁUKASZ NOWAK"}, // decoded from the foreign-text form, then upper-cased
        {11, "+1 212 555 0100", "+1 212 555 0100"}, // a blank: not only digits
        {12, "NEW YORK", "NEW YORK"},
        {13, "'10001", "'10001"},
        {16, "1.500kg", "1.500kg"},
        {17, "'2026-03-09", "'2026-03-09"},
        {20, "", ""},
        {29, "'99.00", "'99.00"},
        {31, "3", "3"},
        {32, "'88.80", "'88.80"},
        {33, "'120.00", "USD120.00"},
        {34, "demo", "demo"},
        {41, "'88.80", ""},
        {42, "EC202612150001", "EC202612150001"},
        {46, "12 ŻELAZNA ST, NEW YORK", "12 ŻELAZNA ST, NEW YORK"},
        {52, "", "包裹"},
        {53, "包裹", ""},
        {54, "", "√"},
        {62, "'12125550100", "'12125550100"},
        {67, "42", "42"},
        {79, "1.250kg", "1.250kg"},
        {80, "到付", ""},
        {82, "", "√"},
        {98, "NYC", "NYC"},
        {99, "New York", "New York"},
        {100, "'13800138000", "'13800138000"},
        {101, "'3", "'3"},
        {102, "'12.50", "'12.50"},
        {107, "备用五", "备用五"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PrintFields()[static_cast<std::size_t>(c.field)].name);
        EXPECT_EQ(label[static_cast<std::size_t>(c.field)], U(c.label));
        EXPECT_EQ(waybill[static_cast<std::size_t>(c.field)], U(c.waybill));
    }
    // A shipment paid otherwise prints no collect fee.
    s.npayway = 1;
    // The setup still has the waybill kind from above, where field 32 held 88.80 as long as
    // npayway was 2.
    EXPECT_EQ(PrintFieldValues(s, setup)[32], u"");
}

// The desktop's toolkit sets LC_NUMERIC from the environment; a decimal-comma
// locale must not reach a printed value or the QR payload.
TEST(PrintValuesTest, EveryPrintedNumberIgnoresTheProcessLocale) {
    ShipmentRecord s = Fixture();
    s.fgoodst = 1234.56f;
    CBaseData base = BaseWithNewYork();
    PrintSetup setup;
    setup.baseData = &base;
    const std::u16string qrSection = u"[重量]|[件数]|[物品单价]|[声明价值]|[投保价值]|[代收货款]|[运单号]";
    // Gathers the label values, the waybill values, the QR text and the invoice's header, goods
    // rows and totals into one flat list. The order matters because checks below go by index:
    // entry 16 is a label field, and the QR text comes right after two fills of kPrintFieldCount
    // values.
    auto everything = [&] {
        std::vector<std::u16string> all;
        for (FillKind kind : {FillKind::Label, FillKind::Waybill}) {
            setup.kind = kind;
            for (const std::u16string& value : PrintFieldValues(s, setup))
                all.push_back(value);
        }
        all.push_back(U(QrText(qrSection, s, &base)));
        for (const std::u16string& value : InvoiceHeaderValues(s, RecordDate{2026, 12, 16}))
            all.push_back(value);
        GoodsRecord line{};
        line.iquantity = 2;
        line.fprice = 12.5f;
        line.fgcustom = 0.5f;
        const InvoiceGoodsTable goods = InvoiceGoods(s, {line}, {}, false, InvoiceLanguage::AsStored, nullptr);
        for (const InvoiceGoodsRow& row : goods.rows)
            all.insert(all.end(), row.begin(), row.end());
        for (const InvoiceTotal& total : InvoiceTotals(s, goods))
            all.push_back(total.text);
        return all;
    };
    const std::vector<std::u16string> underC = everything();
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup installs the de_DE.UTF-8 locale";
    // A successful setlocale does not show that the decimal sign changed. Printing 1.5 as 1,5
    // does; without this probe the comparison could pass although nothing had been put to the
    // test.
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    const std::string inForce = formatted;
    const std::vector<std::u16string> underGerman = everything();
    // Has to come before the assertions: a failing ASSERT leaves the test, and the German locale
    // would then stay in force for the tests after it.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(inForce, "1,5") << "the decimal-comma locale was not in force";
    EXPECT_EQ(underGerman, underC);
    EXPECT_EQ(underC[16], u"1.500kg");
    const std::u16string qr = underC[2 * kPrintFieldCount];
    EXPECT_EQ(qr.substr(0, 6), u"1.500|");
    EXPECT_NE(qr.find(u"1234.56"), std::u16string::npos) << CodePage::Utf16ToUtf8(qr);
    EXPECT_NE(std::find(underC.begin(), underC.end(), u"USD25.00"), underC.end()) << "the invoice's goods subtotal";
}

// The first two lines take 30 bytes at most, a Chinese character counting as two. In the Room 1203
// address byte 30 is the A of Avenue, so the cut goes back to the blank at byte 29 and drops it,
// leaving 28 characters.
TEST(PrintValuesTest, AddressLinesCutAtBlanksAndCharacters) {
    struct Case {
        const char* what;
        std::u16string address;
        std::array<std::u16string, 3> lines;
    };
    const std::u16string thirty = u"123456789012345678901234567890";
    // Line feeds split the text twice at most; a third one stays inside the last line. A <br> is
    // removed like the other tags and starts no new line.
    const Case cases[] = {
        {"short", u"12 Main St", {u"12 Main St", u"", u""}},
        {"cut after the last blank", u"Room 1203 Building 5 Century Avenue Pudong",
         {u"Room 1203 Building 5 Century", u"Avenue Pudong", u""}},
        {"no blank: cut at 30 bytes", thirty + u"ABCDEFGHIJ", {thirty, u"ABCDEFGHIJ", u""}},
        {"a double-byte character at bytes 30-31 moves on",
         u"12345678901234567890123456789杭州市", {u"12345678901234567890123456789", u"杭州市", u""}},
        {"three lines, the last unlimited", thirty + thirty + u"rest of it",
         {thirty, thirty, u"rest of it"}},
        {"line feeds", u"line one\nline two\r\nline three\nfour", {u"line one", u"line two", u"line three\nfour"}},
        {"markup", u"<b>5 Main</b><!--x--><br> St ", {u"5 Main St", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AddressLines(c.address), c.lines);
    }
}

// On a label the destination and the city are both 杭州: the first prints, the second is left out,
// and the blank before it remains. A waybill leaves [目的地] as it stands, so there the city prints.
// The [城市] inside the name is a value by then and is not replaced.
TEST(PrintValuesTest, BlocksReplaceMarkersOnceAndLabelsSkipRepeatedValues) {
    PartyTexts recipient;
    recipient.name = u"张三 [城市]";
    recipient.address = u"浙江省杭州市西湖区文三路";
    recipient.city = u"杭州";
    recipient.phone = u"13800138000";
    const std::u16string section = u"[目的地] [收件人]\r\n[地址] [城市]\r\n[电话]";
    EXPECT_EQ(RecipientBlock(section, recipient, u"杭州", FillKind::Label), u"杭州 张三 [城市]\n浙江省杭州市西湖区文三路 \n13800138000");
    EXPECT_EQ(RecipientBlock(section, recipient, u"杭州", FillKind::Waybill),
              u"[目的地] 张三 [城市]\n浙江省杭州市西湖区文三路 杭州\n13800138000");
    EXPECT_EQ(RecipientBlock(u"[收件人]", recipient, u"", FillKind::Label), u"") << "under 6 characters";
    EXPECT_EQ(RecipientBlock(u"", recipient, u"", FillKind::Waybill), u"");
    PartyTexts sender;
    sender.name = u"李四";
    sender.phone = u"0571-1234";
    EXPECT_EQ(SenderBlock(u"发件: [发件人] [电话]", sender, FillKind::Waybill), u"发件: 李四 '0571-1234");
}

// Builds one fixed-size record with the code at byte 4, the GBK name at 20 and the alias at 148.
// The zero fill ends the texts, so a code has to stay under 16 bytes and a name under 128.
std::string DictionaryRecord(const std::string& code, const std::string& utf8Name, const std::string& alias) {
    std::string r(CGoodsDictionary::kRecordSize, '\0');
    std::string name = Gbk(utf8Name);
    std::memcpy(r.data() + 4, code.data(), code.size());
    std::memcpy(r.data() + 20, name.data(), name.size());
    std::memcpy(r.data() + 148, alias.data(), alias.size());
    return r;
}

TEST(PrintValuesTest, GoodsNamesTranslateWholeThenParenthesisedThenByParts) {
    CGoodsDictionary d;
    // Eight bytes stand ahead of the first record; the result is the number of records loaded.
    ASSERT_EQ(d.LoadBytes(std::string(8, '\0') + DictionaryRecord("TEA01", "茶叶", "Green Tea") +
                          DictionaryRecord("BK02", "书籍", "Books") + DictionaryRecord("PN03", "钢笔", "Pens")),
              3u);
    struct Case {
        const char* name;
        int language;
        const char* printed;
    };
    // Language 1 gives the Chinese name, 2 the alias, and 0 and 3 leave the text alone. 书籍(旧) is
    // not found whole, so the part before the parenthesis is translated and the rest kept. In a
    // list the separators and unknown parts such as 纸 stay as they are.
    const Case cases[] = {
        {"茶叶", 2, "Green Tea"},
        {"Green Tea", 1, "茶叶"},
        {"TEA01", 1, "茶叶"},
        {"green tea", 1, "green tea"}, // exact look-ups only
        {"书籍(旧)", 2, "Books(旧)"},
        {"书籍,钢笔,纸", 2, "Books,Pens,纸"},
        {"Books Pens", 1, "书籍 钢笔"},
        {"茶叶", 0, "茶叶"},
        {"茶叶", 3, "茶叶"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslateGoodsName(Gbk(c.name), c.language, d), U(c.printed));
    }
    EXPECT_EQ(GoodsCode(Gbk("书籍"), d), u"BK02");
    EXPECT_EQ(GoodsCode("Pens", d), u"PN03");
    EXPECT_EQ(GoodsCode("PN03", d), u"") << "a code is not looked up as a name";
}

TEST(PrintValuesTest, QrTextReplacesMarkersOnceAndKeepsTypedMarkersLiteral) {
    ShipmentRecord s = Fixture();
    Set(s.csname, "[目的地]"); // typed by the operator: not a marker any more once it is a value
    CBaseData base = BaseWithNewYork();
    // The result is GBK bytes, hence the conversion in the check. The weight has three decimals
    // but no kg, unlike print field 16.
    std::string text = QrText(u"[运单号]|[发件人]|[目的地]|[类型]|[付款方式]|[目的地编码]|[备注]|[重量]", s, &base);
    EXPECT_EQ(CodePage::GbkToUtf8(text), "EC202612150001|[目的地]|纽约|包裹|到付|NYC||1.500");
    // The recipient is read as stored: the foreign form is not decoded here.
    EXPECT_EQ(QrText(u"[收件人]", s, nullptr), std::string(FieldText(s.crname)));
}

// A key is the prefix, the property and, for the second variant, a 2. Pixel sizes move to the
// nearest bound: width 30 becomes 150, height 10 becomes 20 and height 300 becomes 140. The
// printed size differs: 40 turns into 0 and is not raised to 50.
TEST(PrintValuesTest, BarcodeSizesComeWithinTheirBounds) {
    CPrintTemplate t(TemplateKind::Waybill, u"t");
    t.SetContents(Gbk("内单条码方向=1\r\n内单条码宽=40\r\n内单条码像素宽=30\r\n内单条码像素高=10\r\n"
                      "内单条码宽2=300\r\n内单条码像素高2=300\r\n"),
                  {1});
    BarcodeSize first = ReadBarcodeSize(t, "内单条码", 1);
    EXPECT_EQ(first.direction, 1);
    EXPECT_EQ(first.printedSize, 0) << "below 50: the picture's own size";
    EXPECT_EQ(first.pixelWidth, 150);
    EXPECT_EQ(first.pixelHeight, 20);
    BarcodeSize second = ReadBarcodeSize(t, "内单条码", 2);
    EXPECT_EQ(second.direction, -1);
    EXPECT_EQ(second.printedSize, 300);
    EXPECT_EQ(second.pixelWidth, 300) << "variants take their width key";
    EXPECT_EQ(second.pixelHeight, 140);
    BarcodeSize none = ReadBarcodeSize(t, "转单条码", 1);
    EXPECT_EQ(none.pixelWidth, 150);
    EXPECT_EQ(none.pixelHeight, 20);
}

TEST(PrintValuesTest, WaybillGoodsLinesAndLabelSheets) {
    // Six lines, at most six, the second group four columns to the right.
    std::vector<std::pair<int, int>> places;
    for (int k = 0; k < 6; ++k)
        places.emplace_back(WaybillGoodsLine(k, 6, 4).rowOffset, WaybillGoodsLine(k, 6, 4).columnShift);
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 4}, {1, 4}, {2, 4}}));
    EXPECT_EQ(WaybillGoodsLine(4, 6, 0).rowOffset, 4);

    // Three pieces on sheets of two: 1/3, 2/3 | 3/3 and the next record.
    std::map<int, int> pieces = {{1, 3}, {2, 1}, {3, -1}, {4, 2}};
    // Gives the number of pieces of a record, or -1 where it cannot be had. A record outside the
    // map would throw and fail the test.
    auto piecesOf = [&](int record) { return pieces.at(record); };
    // With the last argument true a record takes one slot per piece, and the queue remembers the
    // piece it has reached: pieces 1 and 2 of record 1 fill the first sheet, and piece 3 opens the
    // second.
    CLabelQueue queue({1, 2, 3, 4}, 2, true);
    std::vector<std::vector<std::pair<int, int>>> sheets;
    while (!queue.Empty()) {
        std::vector<std::pair<int, int>> sheet;
        for (const LabelSlot& slot : queue.NextSheet(piecesOf))
            sheet.emplace_back(slot.record, slot.piece);
        sheets.push_back(sheet);
    }
    // Record 3 cannot be had: skipped, and record 4 starts at its first piece.
    EXPECT_EQ(sheets, (std::vector<std::vector<std::pair<int, int>>>{
                          {{1, 1}, {1, 2}}, {{1, 3}, {2, 1}}, {{4, 1}, {4, 2}}}));

    // Without the piece sequence: 23 records at 10 a sheet are 3 pages.
    EXPECT_EQ(CLabelQueue::PagesFor(23, 10), 3);
    std::vector<int> records(23);
    for (int i = 0; i < 23; ++i)
        records[static_cast<std::size_t>(i)] = i + 1;
    // With the piece sequence off, the count of 5 has no effect and a record takes a single slot.
    CLabelQueue plain(records, 10, false);
    std::vector<std::size_t> sizes;
    while (!plain.Empty())
        sizes.push_back(plain.NextSheet([](int) { return 5; }).size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 3}));

    // Only records that cannot be had: the sheet is empty and is not printed.
    CLabelQueue gone({9}, 2, false);
    // The queue has to drain even when no slot was filled, or a loop on Empty like those above
    // would not end.
    EXPECT_TRUE(gone.NextSheet([](int) { return -1; }).empty());
    EXPECT_TRUE(gone.Empty());
}

// Letters, digits, _ and Chinese characters stay; the other bytes become ~ and two hex digits, so
// / turns into ~2F. The tilde itself becomes ~7E, without which A/1 and a typed A~2F1 would share
// a name. An empty number gives a lone ~, which no other number can yield, as an escaping tilde
// has two digits after it.
TEST(PrintValuesTest, FileStemsFromWaybillNumbersStayInTheirFolderAndApart) {
    const struct {
        std::string number; // GBK
        const char* stem;
    } cases[] = {
        {"EC202612150001", "EC202612150001"},
        {"../a/b", "~2E~2E~2Fa~2Fb"},
        {"", "~"},
        {"_", "_"},
        {Gbk("运单1"), "运单1"},
        {"A/1", "A~2F1"},
        {"A_1", "A_1"},
        {"A~2F1", "A~7E2F1"},
        {"A 1\r\n", "A~201~0D~0A"},
    };
    std::set<std::string> stems;
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileStem(c.number), c.stem) << c.number;
        EXPECT_TRUE(stems.insert(SafeFileStem(c.number)).second) << c.number << " shares its name";
        EXPECT_EQ(SafeFileStem(c.number).find('/'), std::string::npos);
    }
}

} // namespace
} // namespace orvik
