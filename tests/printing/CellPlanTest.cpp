// What a waybill, a label sheet and an invoice put where, read as data with
// no office: the fixture shipment on the sample templates.

#include <gtest/gtest.h>

#include <map>

#include "platform/CodePage.h"
#include "printing/InvoiceFill.h"
#include "printing/InvoiceLayout.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/ShipmentFill.h"
#include "storage/RecordText.h"
#include "support/TemplateSamples.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The record's text fields hold GBK while the literals here are UTF-8, so texts pass through this
// on their way into a record.
std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// N is deduced from the array, so SetFieldText sees the real size of the field. The function
// returns void because ASSERT_TRUE needs that; a failed assertion leaves Set but not the test that
// called it.
template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    ASSERT_TRUE(SetFieldText(field, Gbk(utf8)));
}

// Values are picked up again by the expectations: idvalue 12000 is in hundredths and prints as
// 120.00, while famount 66 is in whole units and prints as 66.00. iitem, the piece count, is 3
// whatever goodsLines is.
ShipmentToPrint Fixture(int goodsLines) {
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    r.iid = 1;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.npayway = 2;
    r.iitem = 3;
    r.fweight = 2.5;
    r.famount = 66;
    r.idvalue = 12000;
    Set(r.cnum, "EC202612150001");
    Set(r.cno, "ZD998877");
    Set(r.cdes, "纽约");
    Set(r.csname, "王小明");
    Set(r.csphone, "0571-88886666");
    Set(r.crname, "John Smith");
    Set(r.crphone, "2125550100");
    Set(r.cmoney, "USD");
    Set(r.czefkind, "国际快递");
    for (int k = 1; k <= goodsLines; ++k) {
        GoodsRecord g{};
        g.id = k;
        Set(g.cgoods, "Item " + std::to_string(k));
        g.iquantity = k;
        g.fprice = 10.5 * k;
        s.goods.push_back(g);
    }
    return s;
}

// The plan's texts by (row, column), in UTF-8.
std::map<std::pair<int, int>, std::string> Texts(const std::vector<CellText>& texts) {
    std::map<std::pair<int, int>, std::string> cells;
    // A second text for the same cell replaces the first, so the map shows what the cell ends up
    // with and not that it was written twice.
    for (const CellText& t : texts)
        cells[{t.row, t.column}] = CodePage::Utf16ToUtf8(t.text);
    return cells;
}

// GoogleTest builds a new fixture object for every test, so each one gets its own copy of the
// sample templates and can't disturb another's.
class CellPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
        // The waybill prints this account in row 11, column 11.
        services.account = u"demo";
    }
    test::TempDir home;
    FillServices services;
};

TEST_F(CellPlanTest, AWaybillPlacesItsValuesGoodsAndBarcodes) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(waybill, nullptr);
    const CellPlan plan = PlanWaybill(Fixture(4), *waybill, services);
    const auto cells = Texts(plan.texts);
    // Keys are row, then column, both counted from 1: {13, 1} is A13. The fourth goods line starts
    // at column 5, so its price lands two further on, in column 7.
    const std::map<std::pair<int, int>, std::string> expected = {
        {{2, 2}, "EC202612150001"}, {{3, 2}, "2026-12-15"},      {{3, 7}, "*EC202612150001*"},
        {{5, 2}, "王小明"},         {{5, 6}, "0571-88886666"},   {{5, 8}, "John Smith"},
        {{9, 10}, "3"},            {{9, 12}, "2.500kg"},        {{10, 10}, "66.00"},
        {{11, 2}, "120.00"},       {{11, 11}, "demo"},          {{16, 2}, "ZD998877"},
        // Goods: three down from A13, the fourth back at the top four columns to the right.
        {{13, 1}, "Item 1"},       {{15, 1}, "Item 3"},         {{13, 5}, "Item 4"},
        {{13, 2}, "1"},            {{13, 3}, "10.50"},          {{13, 7}, "42.00"},
    };
    // Checks the listed cells and no others; a text in an unlisted cell passes, which is why the
    // empty cell is tested by itself below.
    for (const auto& [cell, text] : expected) {
        auto found = cells.find(cell);
        // Has to be an ASSERT: going on with end() would dereference it in the next line.
        ASSERT_NE(found, cells.end()) << cell.first << "," << cell.second;
        EXPECT_EQ(found->second, text) << cell.first << "," << cell.second;
    }
    EXPECT_EQ(cells.count({8, 8}), 0u) << "no value, no write";
    ASSERT_EQ(plan.pictures.size(), 2u);
    EXPECT_EQ(plan.pictures[0].kind, PlannedPicture::Kind::Code128);
    EXPECT_EQ(std::make_pair(plan.pictures[0].row, plan.pictures[0].column), std::make_pair(1, 7));
    EXPECT_EQ(plan.pictures[0].text, "EC202612150001");
    EXPECT_EQ(plan.pictures[1].text, "ZD998877");
    EXPECT_EQ(plan.pieceCell.pieces, 0) << "the sample places no piece sequence";
    EXPECT_TRUE(plan.appends.empty());

    // The full-field sample places the piece sequence: a page per piece.
    auto full = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"全字段面单");
    ASSERT_NE(full, nullptr);
    const CellPlan pieces = PlanWaybill(Fixture(1), *full, services);
    // The 3 is the fixture's iitem, not its goods lines, of which there is one here.
    EXPECT_EQ(pieces.pieceCell.pieces, 3);
    EXPECT_EQ(std::make_pair(pieces.pieceCell.row, pieces.pieceCell.column), std::make_pair(31, 8));
}

TEST_F(CellPlanTest, ALabelSheetPlacesEachPieceWithItsQrCode) {
    auto layout = std::make_shared<CLabelSheetLayout>();
    ASSERT_TRUE(layout->BindTemplate(LoadPrintTemplate(home.path(), TemplateKind::Label, u"默认标签")));
    const ShipmentToPrint s = Fixture(1);
    const CellPlan plan = PlanLabelSheet({{&s, {1, 2, 3}}}, *layout, services);
    const auto cells = Texts(plan.texts);
    // at() throws for a cell the plan doesn't fill, which GoogleTest reports as a failure of this
    // test.
    EXPECT_EQ(cells.at({1, 6}), "2/3");
    EXPECT_EQ(cells.at({3, 2}), "EC202612150001");
    EXPECT_EQ(cells.at({4, 1}), "*EC202612150001*");
    EXPECT_EQ(cells.at({8, 5}), "0571-88886666");
    ASSERT_EQ(plan.pictures.size(), 2u);
    EXPECT_EQ(plan.pictures[0].kind, PlannedPicture::Kind::Code128);
    EXPECT_EQ(std::make_pair(plan.pictures[0].row, plan.pictures[0].column), std::make_pair(2, 1));
    EXPECT_EQ(plan.pictures[1].kind, PlannedPicture::Kind::Qr);
    EXPECT_EQ(plan.pictures[1].side, 76);
    // The text is GBK, so it is decoded before it is cut. The 18 UTF-16 units are 4 for the
    // caption with its colon and 14 for the number; the same part takes 21 bytes in GBK.
    EXPECT_EQ(CodePage::GbkToUtf16(plan.pictures[1].text).substr(0, 18), u"运单号:EC202612150001");
    EXPECT_EQ(plan.pieceCell.pieces, 0) << "a label sheet prints once";
}

TEST_F(CellPlanTest, AnInvoiceInsertsRowsForALongTableAndMovesWhatLiesBelow) {
    auto layout = std::make_shared<CInvoiceLayout>();
    ASSERT_TRUE(layout->BindInvoiceLayout(LoadPrintTemplate(home.path(), TemplateKind::Invoice, u"默认形式发票")));
    InvoiceFillOptions options;
    // The date is handed in instead of read from the clock, so the plan doesn't depend on the day
    // the test runs.
    options.today = {2026, 12, 16};
    // Six goods rows (15-20) before the totals on row 21.
    const CellPlan fits = PlanInvoice(Fixture(6), *layout, services, options);
    // Six lines fill rows 15 to 20 exactly, the largest table that needs no inserted row.
    EXPECT_EQ(fits.insertCount, 0);
    const CellPlan plan = PlanInvoice(Fixture(40), *layout, services, options);
    EXPECT_EQ(plan.insertBefore, 21);
    // 40 lines less the 6 rows that are there leave 34 to insert.
    EXPECT_EQ(plan.insertCount, 34);
    const auto texts = Texts(plan.texts);
    EXPECT_EQ(texts.at({15, 1}), "Item 1");
    // The last line sits at 15 + 40 - 1 = 54, directly above the totals, which moved from row 21
    // to 55.
    EXPECT_EQ(texts.at({54, 1}), "Item 40");
    // The goods rows are in texts, the header and total values in appends, so a moved cell has to
    // be looked up in the right list. Row 22 becomes 22 + 34 = 56.
    const auto appends = Texts(plan.appends);
    EXPECT_EQ(appends.at({2, 1}), "EC202612150001") << "above the table: where it was";
    EXPECT_EQ(appends.at({56, 1}), "3") << "the piece count, moved down from row 22";
    EXPECT_EQ(appends.at({56, 5}), "2.500kg");
    ASSERT_EQ(plan.pictures.size(), 1u);
    // Row 2 lies above the insertion, so the barcode keeps its place.
    EXPECT_EQ(std::make_pair(plan.pictures[0].row, plan.pictures[0].column), std::make_pair(2, 5));
}

} // namespace
} // namespace orvik
