/*
 * Checks the list of stored pre-entries without a window: how a record becomes a row of texts,
 * which record or field a check picks out, and what the list's actions do to the files. The
 * fixture opens three files in a temporary directory and joins them with a mutex in one store. Add
 * fills the files with a shipment and blank lines that point to it, and the action test then runs
 * marking, kind change, pricing and removal one after another on the same records, so later
 * expectations build on earlier steps.
 */
#include "shipment/PreEntryList.h"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/CodePage.h"
#include "server/Envelope.h"
#include "shipment/EntryForm.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

std::string G(std::u16string_view text) { return CodePage::Utf16ToGbk(text); }

class PreEntryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
        ASSERT_TRUE(goods.OpenFile(dir / "recgoods.dat", sizeof(GoodsRecord)));
        ASSERT_TRUE(pieces.OpenFile(dir / "recweight.dat", sizeof(PieceRecord)));
    }
    // Append writes the new id into s.iid, so the shipment has to go in before its goods and piece
    // lines, which carry that id as ownerId. Each of the two files gets the given number of lines.
    int Add(const char* number, bool marked = false, int lines = 0) {
        ShipmentRecord s{};
        SetFieldText(s.cnum, number);
        s.bmark = marked ? 1 : 0;
        shipments.Append(&s);
        for (int i = 0; i < lines; ++i) {
            GoodsRecord g{};
            g.ownerId = s.iid;
            goods.Append(&g);
            PieceRecord p{};
            p.ownerId = s.iid;
            pieces.Append(&p);
        }
        return s.iid;
    }

    test::TempDir dir;
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    std::mutex lock;
    // Declared last because its initializer names the four members above, and members are
    // initialized in order of declaration.
    ShipmentStore store{shipments, goods, pieces, lock};
};

TEST_F(PreEntryListTest, RowTexts) {
    // A locale with a decimal comma must not leak into the list.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CBaseData baseData;
    baseData.LoadText("CD\nEMB\nE05\t" + G(u"国际快递") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
    ShipmentRecord s{};
    s.iid = 9;
    s.ddate = {2025, 3, 7};
    s.nitemtype = 2;
    s.npayway = 2;
    s.iitem = 3;
    s.fweight = 1.5;
    s.famount = 12.5;
    s.iquantity = 4;
    s.bmark = 1;
    SetFieldText(s.cnum, "AB1234567");
    SetFieldText(s.cdes, G(u"美国纽约"));
    SetFieldText(s.czefkind, G(u"国际快递"));
    SetFieldText(s.crname, EncodeFieldText(u"Łukasz", sizeof s.crname));
    SetFieldText(s.craddr, G(u"第五大道"));
    SetFieldText(s.cby5, "last");
    std::vector<std::u16string> row = PreEntryRow(s, baseData, 7);
    // setlocale returns null when the German locale is not installed. The test then still checks
    // the row, only without the decimal comma, and there is nothing to put back.
    if (old != nullptr)
        std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(row.size(), 34u);
    EXPECT_EQ(row[0], u"7");
    EXPECT_EQ(row[1], u"√");
    EXPECT_EQ(row[2], u"√"); // the number check: destination and kind known, no placeholder
    EXPECT_EQ(row[3], u"2025-03-07");
    EXPECT_EQ(row[4], u"AB1234567");
    EXPECT_EQ(row[5], u"防水袋");
    EXPECT_EQ(row[6], u"3");
    EXPECT_EQ(row[7], u"1.500");
    EXPECT_EQ(row[8], u"12.50");
    EXPECT_EQ(row[9], u"美国纽约");
    EXPECT_EQ(row[11], u"到付");
    EXPECT_EQ(row[14], u"Łukasz"); // the foreign-text form is shown decoded
    EXPECT_EQ(row[15], u"第五大道");
    EXPECT_EQ(row[23], u"4");
    EXPECT_EQ(row[33], u"last");

    EXPECT_TRUE(PassesFilter(s, 1));
    EXPECT_FALSE(PassesFilter(s, 0));
    EXPECT_TRUE(PassesFilter(s, 2));
}

// The fields are looked at in a fixed order and the first one with a question mark is named. With
// marks in address and memo the address wins; once the kind has one too, the kind comes before
// both.
TEST_F(PreEntryListTest, QuestionMarkCheckNamesTheFirstField) {
    ShipmentRecord s{};
    SetFieldText(s.cdes, G(u"深圳"));
    SetFieldText(s.csname, G(u"李四"));
    EXPECT_EQ(QuestionMarkField(s), u"ok");
    SetFieldText(s.craddr, "5th Ave ?");
    SetFieldText(s.cmemo, "?");
    EXPECT_EQ(QuestionMarkField(s), u"?收地址");
    SetFieldText(s.czefkind, "E?");
    EXPECT_EQ(QuestionMarkField(s), u"?类别");
}

// One unusable number refuses the whole selection. AB123456 with 8 characters is accepted and
// AB12345 with 7 is not, and neither are numbers that still contain a run of X.
TEST_F(PreEntryListTest, WaybillPrintSelection) {
    std::u16string message;
    const std::vector<int> ids = {4, 7, 9};
    std::vector<std::u16string> numbers = {u"AB123456", u"CD1234567", u"EF7654321"};
    auto chosen = WaybillPrintSelection(ids, numbers, message);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (std::vector<int>{9, 7, 4})); // the last selected first
    for (std::u16string bad : {u"AB12345", u"CF500013XXXXX", u"ABXXXX123"}) {
        numbers[1] = bad;
        message.clear();
        EXPECT_FALSE(WaybillPrintSelection(ids, numbers, message));
        EXPECT_EQ(message, u"选择打印的含有未整理的运单号。\r\n请登入系统,整理运单号后,再选择打印。");
    }
    EXPECT_FALSE(WaybillPrintSelection({}, {}, message));
    EXPECT_EQ(message, u"没有在列表中选中要打印面单的记录。");
}

TEST_F(PreEntryListTest, ActionsOnTheRecords) {
    const int a = Add("A0000001", false, 2);
    const int b = Add("B0000001", true, 1);
    const int c = Add("C0000001", false, 3);
    const int ids[] = {a, b, 999};
    EXPECT_EQ(SetShipmentMarks(store, ids, true), std::vector<int>{a}); // b already marked, 999 gone
    EXPECT_EQ(shipments.RecordById(a)->bmark, 1);

    auto changed = ChangeShipmentKind(store, ids, G(u"国际快递"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, (std::vector<int>{a, b}));
    EXPECT_EQ(FieldText(shipments.RecordById(b)->czefkind), G(u"国际快递"));
    // A name too long for the field is refused before anything is written, so b keeps the kind set
    // above instead of a cut one.
    EXPECT_FALSE(ChangeShipmentKind(store, ids, G(u"超长的快递类别名称"))); // 18 bytes
    EXPECT_EQ(FieldText(shipments.RecordById(b)->czefkind), G(u"国际快递"));

    // The price comes in hundredths: 1250 is stored as 12.5. Zero and an unknown id are refused.
    EXPECT_TRUE(ApplyShipmentPrice(store, c, 1250));
    EXPECT_DOUBLE_EQ(Packed(shipments.RecordById(c)->famount), 12.5);
    EXPECT_FALSE(ApplyShipmentPrice(store, c, 0));
    EXPECT_FALSE(ApplyShipmentPrice(store, 999, 100));

    const int removed[] = {a, c};
    // Removal takes the lines along: the two of a and the three of c go from both line files, and
    // the single line of b stays.
    RemoveShipments(store, removed);
    EXPECT_EQ(shipments.GetCount(), 1);
    EXPECT_EQ(goods.GetCount(), 1);
    EXPECT_EQ(pieces.GetCount(), 1);
    EXPECT_EQ(goods.At<GoodsRecord>(0)->ownerId, b);
}

} // namespace
} // namespace orvik
