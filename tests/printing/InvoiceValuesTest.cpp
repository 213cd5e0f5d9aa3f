// What a proforma invoice prints: where its template puts each field, the
// description language and the pieces flag; the goods table in its three
// forms with its totals; piece texts; the copies of a print.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/InvoiceLayout.h"
#include "printing/InvoiceValues.h"
#include "printing/TemplateStore.h"
#include "server/BaseData.h"
#include "shipment/GoodsDictionary.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Records, definitions and dictionary names are GBK, while the literals here are UTF-8.
std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }
std::u16string U(std::string_view utf8) { return CodePage::Utf8ToUtf16(utf8); }

// Fills a fixed-size record field and fails the test when SetFieldText refuses the text. The array
// reference keeps N, which a plain pointer would lose. ASSERT_TRUE needs the void return and
// leaves just this function.
template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    ASSERT_TRUE(SetFieldText(field, Gbk(utf8)));
}

// Builds an invoice template in memory, without files. SetContents comes first because
// ParseDefinitions works on the text it stores. The three workbook bytes are no real workbook;
// binding a layout needs them to be there, and workbook = false leaves them out.
std::shared_ptr<const CPrintTemplate> Invoice(const std::string& utf8Definition, bool workbook = true) {
    auto t = std::make_shared<CPrintTemplate>(TemplateKind::Invoice, u"发票");
    t->SetContents(Gbk(utf8Definition), workbook ? std::vector<std::uint8_t>{1, 2, 3} : std::vector<std::uint8_t>{});
    t->ParseDefinitions();
    return t;
}

// An unplaced field comes back as row 0, column 0. Real cells count from 1, so this can't be
// mistaken for a place on the sheet. A fresh {} is returned so that nothing FieldCell may have
// written to c gets through.
CellRef Cell(const CInvoiceLayout& layout, int field) {
    CellRef c;
    if (!layout.FieldCell(field, c.row, c.column))
        return {};
    return c;
}

TEST(InvoiceLayoutTest, LanguageFollowsTheLineThatPlacesTheDescription) {
    struct Case {
        const char* definition;
        InvoiceLanguage language;
    };
    // The plain description name is also the tail of the Chinese and the foreign one, so a search
    // that ignored line starts would take those two for AsStored. A template that places no
    // description counts as Foreign.
    const Case cases[] = {
        {"运单号=A2\r\n中文物品描述=C12\r\n", InvoiceLanguage::Chinese},
        {"运单号=A2\r\n物品描述=C12\r\n", InvoiceLanguage::AsStored},
        {"运单号=A2\r\n外文物品描述=C12\r\n", InvoiceLanguage::Foreign},
        {"运单号=A2\r\n物品数量=D12\r\n", InvoiceLanguage::Foreign},
        // Only a line start counts: the first line follows no line break.
        {"中文物品描述=C12\r\n运单号=A2\r\n", InvoiceLanguage::Foreign},
        // A text saved with LF alone (edited on Linux) reads the same.
        {"运单号=A2\n中文物品描述=C12\n", InvoiceLanguage::Chinese},
        {"运单号=A2\n物品描述=C12\n", InvoiceLanguage::AsStored},
        {"运单号=A2\n外文物品描述=C12\n", InvoiceLanguage::Foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        CInvoiceLayout layout;
        ASSERT_TRUE(layout.BindInvoiceLayout(Invoice(c.definition)));
        EXPECT_EQ(layout.Language(), c.language);
        EXPECT_FALSE(layout.GoodsFromPieces());
    }
    // An LF-only definition gives the layout of its CR LF twin, field by field.
    const std::string twin = "运单号=A2\r\n物品描述=C12\r\n快件重量=D7\r\n!物品明细取自多件票重量信息定义!\r\n总计金额=F5\r\n";
    std::string lfOnly = twin;
    // Removes the CR bytes and leaves the LF, so both definitions hold the same lines.
    std::erase(lfOnly, '\r');
    CInvoiceLayout crlf, lf;
    ASSERT_TRUE(crlf.BindInvoiceLayout(Invoice(twin.c_str())));
    ASSERT_TRUE(lf.BindInvoiceLayout(Invoice(lfOnly.c_str())));
    EXPECT_EQ(lf.Language(), crlf.Language());
    EXPECT_EQ(lf.GoodsFromPieces(), crlf.GoodsFromPieces());
    // Covers the field numbers 0 to 55. Fields that neither text places compare as 0 and 0, so a
    // field placed by one of them alone shows up as well.
    for (int field = 0; field < 56; ++field) {
        EXPECT_EQ(Cell(lf, field).row, Cell(crlf, field).row) << field;
        EXPECT_EQ(Cell(lf, field).column, Cell(crlf, field).column) << field;
    }
    // The line that sets the language places the description too.
    CInvoiceLayout layout;
    // C12 must come out as row 12, column 3: the letter gives the column and the digits the row.
    ASSERT_TRUE(layout.BindInvoiceLayout(Invoice("运单号=A2\r\n中文物品描述=C12\r\n")));
    EXPECT_EQ(Cell(layout, kInvoiceDescriptionField).row, 12);
    EXPECT_EQ(Cell(layout, kInvoiceDescriptionField).column, 3);
}

TEST(InvoiceLayoutTest, LinesPlaceTheirFieldsAndTheRestPlaceNothing) {
    CInvoiceLayout layout;
    // Line lengths count GBK bytes, two for each Chinese character: "标签=B2" is 4 + 1 + 2 = 7 and
    // "包装=B12" is 8. The declared value line is 6 + 1 + 2 = 9 bytes plus 245 blanks, 254 in total,
    // and is too long to place its field.
    ASSERT_TRUE(layout.BindInvoiceLayout(Invoice("# 运单号=A1 is a comment\n"
                                                 "!物品明细取自多件票重量信息定义!\n"
                                                 "标签=B2\n"                 // 7 bytes: too short
                                                 "包装=B12\n"                // 8 bytes: placed
                                                 "快件重量=c12\n"            // lower case taken as C12
                                                 "快件尺寸=AA12\n"           // two letters place nothing
                                                 "寄件日期=C0\n"             // row 0 places nothing
                                                 "打印日期=C65537\n"         // beyond the sheet
                                                 "   \t 运单号=D3\n"          // blanks before a line skipped
                                                 "声明价=E4" + std::string(245, ' ') + "\n" // 254 bytes
                                                 "总计金额=F5")));           // last line without a break
    EXPECT_TRUE(layout.GoodsFromPieces());
    struct Case {
        int field;
        int row;
        int column;
    };
    // In the order of the definition: 28 is the 7-byte line, 29 the 8-byte one, 1 the lower-case
    // cell, then 2, 3 and 4 the three cells that don't exist. Field 0 must be D3, from the line
    // with leading blanks, and not A1 from the comment. 37 is the overlong line, 26 the one
    // without a line break.
    const Case cases[] = {{28, 0, 0}, {29, 12, 2}, {1, 12, 3}, {2, 0, 0}, {3, 0, 0},
                          {4, 0, 0},  {0, 3, 4},   {37, 0, 0}, {26, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Cell(layout, c.field).row, c.row);
        EXPECT_EQ(Cell(layout, c.field).column, c.column);
    }
}

TEST(InvoiceLayoutTest, ATemplateWithoutItsWorkbookOrDefinitionsIsNotUsable) {
    CInvoiceLayout layout;
    EXPECT_FALSE(layout.BindInvoiceLayout(nullptr));
    // The definition does place field 0, yet without the workbook the layout stays unusable and
    // FieldCell below refuses that field too.
    EXPECT_FALSE(layout.BindInvoiceLayout(Invoice("运单号=A2\r\n", false)));
    EXPECT_FALSE(layout.Usable());
    int row = 0;
    int column = 0;
    EXPECT_FALSE(layout.FieldCell(0, row, column));
}

// The store rebuilds the layout whenever the invoice slot changes, and only then.
TEST(InvoiceLayoutTest, TheStoreRebuildsTheLayoutWithTheSlot) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA_MODEL");
    // The text starts with a line break because the language is recognised after one; with the
    // description on the very first line the layout would come out as Foreign. Binary mode writes
    // the bytes as they are.
    std::ofstream(dir / "DATA_MODEL" / "IVC_甲.txt", std::ios::binary) << Gbk("\r\n中文物品描述=C12\r\n");
    std::ofstream(dir / "DATA_MODEL" / "IVC_甲.xls", std::ios::binary) << "book";
    CTemplateStore store(dir.path());
    // The store hands out a layout even before a template is chosen. It is unusable but not null,
    // so callers can ask Usable() without a null check.
    EXPECT_FALSE(store.InvoiceLayout()->Usable());
    ASSERT_TRUE(store.Choose(TemplateKind::Invoice, u"甲"));
    std::shared_ptr<const CInvoiceLayout> chosen = store.InvoiceLayout();
    EXPECT_TRUE(chosen->Usable());
    EXPECT_EQ(chosen->Language(), InvoiceLanguage::Chinese);
    store.SetCurrent(TemplateKind::Waybill, nullptr);
    // Compares the pointers, not the contents: a change of the waybill slot must leave the very
    // same layout object in place.
    EXPECT_EQ(store.InvoiceLayout(), chosen);
    store.SetCurrent(TemplateKind::Invoice, nullptr);
    // Clearing the slot puts a new, unusable layout in the store and leaves the old object as it
    // was. The shared_ptr in chosen keeps that one alive.
    EXPECT_FALSE(store.InvoiceLayout()->Usable());
    EXPECT_TRUE(chosen->Usable()) << "a fill that holds the old layout keeps it";
}

// Makes one dictionary record: code from byte 4, GBK name from byte 20, alias from byte 148, all
// else zero, which also ends the texts. Nothing checks the lengths, so a code must stay below 16
// bytes and a name below 128, or it runs into the next field. The alias is copied without
// conversion and so should be plain ASCII.
std::string DictionaryRecord(const std::string& code, const std::string& utf8Name, const std::string& alias) {
    std::string r(CGoodsDictionary::kRecordSize, '\0');
    std::string name = Gbk(utf8Name);
    std::memcpy(r.data() + 4, code.data(), code.size());
    std::memcpy(r.data() + 20, name.data(), name.size());
    std::memcpy(r.data() + 148, alias.data(), alias.size());
    return r;
}

// Gives the tests a dictionary of two goods and one shipment with a distinct value in nearly every
// field the goods table reads. Line and Piece make the two other sources of rows, and At reads a
// finished row by field number.
class InvoiceGoodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight bytes come before the first record in the dictionary data. The 2 is the number of
        // records loaded.
        ASSERT_EQ(dictionary.LoadBytes(std::string(8, '\0') + DictionaryRecord("TS01", "T恤", "T-shirt") +
                                       DictionaryRecord("TEA01", "茶叶", "Green Tea")),
                  2u);
        s = ShipmentRecord{};
        Set(s.cnum, "EC202612150001");
        Set(s.cmoney, "USD");
        Set(s.corigin, "CN");
        Set(s.cgoods, "茶叶");
        Set(s.clwh, "30*20*10");
        Set(s.cno, "ZD1234");
        s.iquantity = 3;
        // Hundredths of the currency: 1250 is 12.50, and with a quantity of 3 the subtotal is
        // 37.50.
        s.igprice = 1250;
        s.iitem = 2;
        s.fweighed = 1.75;
        s.fgcustom = 4.5;
        s.fgcrate = 0.13;
    }
    // Row cells stand in the order of kInvoiceGoodsFields, so a field's position there is its
    // column in the row. Looking it up keeps the tests independent of that order.
    static std::u16string At(const InvoiceGoodsRow& row, int field) {
        for (std::size_t c = 0; c < kInvoiceGoodsFields.size(); ++c)
            if (kInvoiceGoodsFields[c] == field)
                return row[c];
        // FAIL() would need a void function, so the failure is recorded and an empty text
        // returned. Without the record, a test expecting an empty cell would pass for a field that
        // has no column.
        ADD_FAILURE() << "no column for field " << field;
        return {};
    }
    // The price is in whole currency units here, 8.5 for 8.50, unlike the hundredths of igprice
    // and of the pieces.
    GoodsRecord Line(const char* utf8, int quantity, double price, double duty) {
        GoodsRecord g{};
        Set(g.cgoods, utf8);
        g.iquantity = quantity;
        g.fprice = price;
        g.fgcustom = duty;
        return g;
    }
    // price is in hundredths and grams is printed as kilograms: 1500 gives 15.00 and 2500 gives
    // 2.500. Size and duty are the same for every piece made here.
    PieceRecord Piece(const char* utf8, int quantity, int price, int grams) {
        PieceRecord p{};
        Set(p.cgoods, utf8);
        p.iquantity = quantity;
        p.iprice = price;
        p.iweight = grams;
        p.ilong = 40;
        p.iwidth = 30;
        p.iheight = 20;
        p.fgcustom = 1.25;
        return p;
    }
    CGoodsDictionary dictionary;
    ShipmentRecord s{};
};

TEST_F(InvoiceGoodsTest, WithoutGoodsLinesTheShipmentIsTheOneRowWhateverThePiecesFlag) {
    // A piece is passed in both rounds, yet with no goods lines the row comes from the shipment
    // even when the flag is set.
    for (bool fromPieces : {false, true}) {
        InvoiceGoodsTable t =
            InvoiceGoods(s, {}, {Piece("x", 1, 100, 10)}, fromPieces, InvoiceLanguage::Foreign, &dictionary);
        ASSERT_EQ(t.rows.size(), 1u);
        const InvoiceGoodsRow& r = t.rows[0];
        EXPECT_EQ(At(r, 21), u"Green Tea");
        EXPECT_EQ(At(r, 22), u"3");
        EXPECT_EQ(At(r, 23), u"USD12.50");
        EXPECT_EQ(At(r, 24), u"CN");
        EXPECT_EQ(At(r, 25), u"USD37.50");
        EXPECT_EQ(At(r, 43), u"");
        EXPECT_EQ(At(r, 47), u"4.50");
        EXPECT_EQ(At(r, 48), u"0.1300");
        EXPECT_EQ(At(r, 49), u"1.750");
        EXPECT_EQ(At(r, 50), u"30*20*10");
        EXPECT_EQ(At(r, 51), u"EC202612150001");
        EXPECT_EQ(At(r, 52), u"ZD1234");
        EXPECT_EQ(At(r, 53), u"");
        const std::array<InvoiceTotal, 4> totals = InvoiceTotals(s, t);
        // The totals come in a fixed order: amount, duty, piece count, weight. The third is iitem,
        // 2, and not the goods quantity, 3.
        EXPECT_EQ(totals[0].field, 26);
        EXPECT_EQ(totals[0].text, u"USD37.50");
        EXPECT_EQ(totals[1].text, u"4.50");
        EXPECT_EQ(totals[2].text, u"2");
        EXPECT_EQ(totals[3].text, u"1.750");
    }
}

TEST_F(InvoiceGoodsTest, GoodsLinesMakeTheRowsAndAddUpWithoutAWeight) {
    std::vector<GoodsRecord> goods = {Line("T-shirt(cotton)", 2, 8.5, 1), Line("茶叶", 1, 30, 2.25)};
    InvoiceGoodsTable t = InvoiceGoods(s, goods, {}, false, InvoiceLanguage::Chinese, &dictionary);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(At(t.rows[0], 21), u"T恤(cotton)");
    EXPECT_EQ(At(t.rows[0], 25), u"USD17.00");
    EXPECT_EQ(At(t.rows[1], 21), u"茶叶");
    EXPECT_EQ(At(t.rows[1], 23), u"USD30.00");
    EXPECT_EQ(At(t.rows[1], 49), u"") << "goods lines carry no piece columns";
    // Amount 2 x 8.50 + 1 x 30.00 = 47.00, duty 1 + 2.25 = 3.25. The weight adds up the rows, and
    // goods rows have none, so it is 0.000 although the shipment itself weighs 1.75.
    const std::array<InvoiceTotal, 4> totals = InvoiceTotals(s, t);
    EXPECT_EQ(totals[0].text, u"USD47.00");
    EXPECT_EQ(totals[1].text, u"3.25");
    EXPECT_EQ(totals[3].text, u"0.000");
}

TEST_F(InvoiceGoodsTest, PiecesMakeTheRowsWhenTheTemplateAsksAndTheShipmentHasGoodsLines) {
    // One goods line is needed for the pieces to be used at all; without it the shipment's own row
    // would be printed.
    std::vector<GoodsRecord> goods = {Line("茶叶", 1, 30, 0)};
    PieceRecord numbered = Piece("Green Tea(loose)", 2, 1500, 2500);
    // The piece dialog keeps the numbers in the description field behind the description.
    std::memcpy(numbered.cgoods + 64, "RF01", 4);
    // The numbers lie at 64, 96 and 128 but are printed in another order: 96 goes to field 51, 128
    // to field 52 and 64 to field 53.
    std::memcpy(numbered.cgoods + 96, "IN01", 4);
    std::memcpy(numbered.cgoods + 128, "ZD01", 4);
    // A description fetched from the server may fill the whole field: no numbers then.
    PieceRecord fetched = Piece("", 1, 100, 500);
    // 100 bytes reach past the offsets 64 and 96. Read as numbers, those places would print as
    // runs of D in the columns 53 and 51.
    const std::string longText(100, 'D');
    std::memcpy(fetched.cgoods, longText.data(), longText.size());
    fetched.ilong = 0;
    InvoiceGoodsTable t = InvoiceGoods(s, goods, {numbered, fetched}, true, InvoiceLanguage::Chinese, &dictionary);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(At(t.rows[0], 21), u"茶叶(loose)");
    EXPECT_EQ(At(t.rows[0], 23), u"USD15.00");
    EXPECT_EQ(At(t.rows[0], 25), u"USD30.00");
    EXPECT_EQ(At(t.rows[0], 49), u"2.500");
    EXPECT_EQ(At(t.rows[0], 50), u"40*30*20");
    EXPECT_EQ(At(t.rows[0], 51), u"IN01");
    EXPECT_EQ(At(t.rows[0], 52), u"ZD01");
    EXPECT_EQ(At(t.rows[0], 53), u"RF01");
    EXPECT_EQ(At(t.rows[1], 21), U(longText));
    EXPECT_EQ(At(t.rows[1], 50), u"") << "no size below a length of 1";
    for (int field : {51, 52, 53})
        EXPECT_EQ(At(t.rows[1], field), u"") << field;
    // Summed over the two pieces: 2 x 15.00 + 1 x 1.00 = 31.00, duty 2 x 1.25 = 2.50, weight 2.500
    // + 0.500 = 3.000. The goods line's price isn't added.
    const std::array<InvoiceTotal, 4> totals = InvoiceTotals(s, t);
    EXPECT_EQ(totals[0].text, u"USD31.00");
    EXPECT_EQ(totals[1].text, u"2.50");
    EXPECT_EQ(totals[3].text, u"3.000");

    // Without the flag the same shipment prints its goods lines.
    EXPECT_EQ(InvoiceGoods(s, goods, {numbered, fetched}, false, InvoiceLanguage::Chinese, &dictionary).rows.size(), 1u);
}

// 1,000,000 hundredths times 5,000 is 5,000,000,000, more than a 32-bit int holds (2,147,483,647),
// so the product has to be formed in a wider type. Shipment rows and piece rows are both tried.
// AsStored looks nothing up, so no dictionary is passed.
TEST_F(InvoiceGoodsTest, LargeSubtotalsDoNotOverflow) {
    s.igprice = 1000000; // 10,000.00
    s.iquantity = 5000;
    EXPECT_EQ(At(InvoiceGoods(s, {}, {}, false, InvoiceLanguage::AsStored, nullptr).rows[0], 25),
              u"USD50000000.00");
    PieceRecord p = Piece("x", 5000, 1000000, 1);
    std::vector<GoodsRecord> goods = {Line("x", 1, 1, 0)};
    EXPECT_EQ(At(InvoiceGoods(s, goods, {p}, true, InvoiceLanguage::AsStored, nullptr).rows[0], 25),
              u"USD50000000.00");
}

TEST_F(InvoiceGoodsTest, DescriptionsKeepTheirBracketedTail) {
    struct Case {
        const char* stored;
        InvoiceLanguage language;
        const char* printed;
    };
    // The part before the bracket is looked up and the bracketed tail is put back unchanged. A
    // list with commas is translated item by item, and a name the dictionary doesn't know stays as
    // stored.
    const Case cases[] = {
        {"T-shirt(cotton)", InvoiceLanguage::Chinese, "T恤(cotton)"},
        {"T恤(cotton)", InvoiceLanguage::Foreign, "T-shirt(cotton)"},
        {"T恤(cotton)", InvoiceLanguage::AsStored, "T恤(cotton)"},
        {"T恤(cotton", InvoiceLanguage::Foreign, "T恤(cotton"}, // no ")": looked up whole
        {"茶叶,T恤", InvoiceLanguage::Foreign, "Green Tea,T-shirt"},
        {"未知(x)", InvoiceLanguage::Foreign, "未知(x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(InvoiceDescription(Gbk(c.stored), c.language, &dictionary), U(c.printed));
    }
}

TEST(InvoiceHeaderTest, ValuesAreFormattedAndTheRecipientDecoded) {
    ShipmentRecord s{};
    Set(s.cnum, "EC1");
    s.fweight = 2.5;
    s.ddate = {2026, 3, 7};
    s.idvalue = 12345;
    s.ireserve = 7;
    Set(s.crname, "John Smith");
    Set(s.clwh, "1");
    // The second argument becomes the print date in value 4; the shipment's own date goes to value
    // 3. Both print as month/day/year.
    const auto v = InvoiceHeaderValues(s, RecordDate{2026, 12, 15});
    EXPECT_EQ(v[0], u"EC1");
    EXPECT_EQ(v[1], u"2.500kg");
    EXPECT_EQ(v[2], u"") << "a size of one byte is left out";
    EXPECT_EQ(v[3], u"03/07/2026");
    EXPECT_EQ(v[4], u"12/15/2026");
    EXPECT_EQ(v[6], u"John Smith");
    EXPECT_EQ(v[32], u"7");
    // The shipment number is given twice, as value 0 and as value 33.
    EXPECT_EQ(v[33], u"EC1");
    // idvalue is in hundredths: 12345 prints as 123.45.
    EXPECT_EQ(v[37], u"123.45");
    // These numbers belong to the goods table and stay empty in the header values; InvoiceGoods
    // and InvoiceTotals supply, for example, 21 and 26.
    for (int goodsField : {21, 22, 23, 24, 25, 26, 27, 43, 54, 55})
        EXPECT_EQ(v[static_cast<std::size_t>(goodsField)], u"") << goodsField;
}

TEST(InvoiceCopiesTest, AForcedCountWinsElseTheKindsCountElseTheDialogs) {
    test::TempDir dir;
    // The first kind has its own count, 3; the second is listed without one, so the number chosen
    // in the dialog applies to it.
    std::ofstream(dir / "zefkind.txt", std::ios::binary)
        << Gbk("<快递类别顺序定义开始>\r\n国际快递=3\r\n标准快递\r\n<快递类别顺序定义结束>\r\n");
    CBaseData base;
    base.LoadText("CD\nEMB\nE01\t" + Gbk("标准快递") + "\nE05\t" + Gbk("国际快递") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a",
                  dir / "zefkind.txt");
    struct Case {
        int code;
        const char* kind;
        int copies;
    };
    // 102 forces 2 copies over the kind's 3, while a plain 1 or 2 gives way to that 3. A kind
    // without a count, an unknown one and an empty one leave the plain number as it is.
    const Case cases[] = {
        {1, "国际快递", 3}, {2, "国际快递", 3}, {102, "国际快递", 2}, {2, "标准快递", 2}, {2, "未知", 2}, {1, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + c.kind);
        EXPECT_EQ(InvoiceCopies(c.code, &base, Gbk(c.kind)), c.copies);
    }
    // Without base data no count can be found for the kind, so the 4 stands.
    EXPECT_EQ(InvoiceCopies(4, nullptr, Gbk("国际快递")), 4);
}

} // namespace
} // namespace orvik
