// Rules of the goods, piece and collect dialogs without their windows.

#include "shipment/LineRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/RecordText.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

// An empty text counts as 0.0, while a text that is no plain decimal number gives no value; the
// optional keeps the two apart. Spaces around the number and a leading sign are accepted. A comma,
// an exponent and a full-width digit refuse the whole text instead of ending the number early.
TEST(LineRulesTest, ParseAmount) {
    struct Case {
        std::u16string text;
        std::optional<double> value;
    } cases[] = {
        {u"", 0.0}, {u" 12.50 ", 12.5}, {u"+3", 3.0}, {u"-1.25", -1.25}, {u"1,5", std::nullopt},
        {u"abc", std::nullopt}, {u"1e3", std::nullopt}, {u"２", std::nullopt}, {u"0.001", 0.001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAmount(c.text), c.value);
}

// The expected extra is the smaller of n - 1 and total - before - 1, or 0 when that is negative.
// With total 3, before 0 and n 5 it is min(4, 2) = 2; with before 3 the second term is -1, so
// nothing is added.
TEST(LineRulesTest, AddNeverExceedsTheTotal) {
    struct Case {
        int total, before, n, extra;
    } cases[] = {
        {3, 0, 5, 2}, {3, 2, 5, 0}, {3, 1, 1, 0}, {10, 0, 4, 3}, {1, 0, 9, 0}, {3, 3, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtraPieceCopies(c.total, c.before, c.n), c.extra) << c.total << " " << c.before << " " << c.n;
}

// While size is below total the answer is index size with adding set. Once the list is full, the
// index moves on by one and wraps to 0 after the last line, so 2 of 3 gives 0; a start value of -1
// gives 0 as well.
TEST(LineRulesTest, CurrentPiece) {
    struct Case {
        int size, total, index;
        CurrentPiece expected;
    } cases[] = {
        {0, 3, -1, {0, true}}, {2, 3, 1, {2, true}}, {3, 3, 0, {1, false}}, {3, 3, 2, {0, false}},
        {3, 3, -1, {0, false}}, {4, 3, 3, {0, false}},
    };
    for (const Case& c : cases) {
        CurrentPiece p = NextCurrentPiece(c.size, c.total, c.index);
        EXPECT_EQ(p.index, c.expected.index) << c.size << " " << c.index;
        EXPECT_EQ(p.adding, c.expected.adding) << c.size << " " << c.index;
    }
}

TEST(LineRulesTest, CollectRules) {
    struct Case {
        bool collect;
        double fee;
        CollectAmounts in;
        std::u16string_view message;
        CollectAmounts out;
    } cases[] = {
        {true, 20, {25, 0, 0}, kSettleTooLargeText, {}},
        {true, 20, {0, 0, 0}, {}, {20, 0, 0}},
        {true, 20, {15, 0, 0}, {}, {15, 0, 0}},
        {false, 20, {15, 300, 0}, {}, {0, 300, 300}},
        {false, 20, {0, 300, 350}, kGoodsReturnedTooLargeText, {}},
        {false, 20, {0, 300, 120}, {}, {0, 300, 120}},
        {true, 20, {-1, 0, 0}, kNegativeValueText, {}},
        {false, 20, {0, -300, 0}, kNegativeValueText, {}},
        {false, 20, {0, 300, -1}, kNegativeValueText, {}},
    };
    for (const Case& c : cases) {
        // CheckCollect changes the amounts in place, so it works on a copy and c.in stays intact
        // for the failure text. When it has no objection it may still fill in or clear a value:
        // settle 0 becomes the fee 20 on a collect shipment, while on another one settle 15 is
        // cleared and goodsReturned 0 becomes the total 300.
        CollectAmounts a = c.in;
        std::u16string_view message = CheckCollect(c.collect, c.fee, a);
        EXPECT_EQ(message, c.message) << c.in.settle << " " << c.in.goodsTotal << " " << c.in.goodsReturned;
        if (message.empty()) {
            EXPECT_EQ(a.settle, c.out.settle);
            EXPECT_EQ(a.goodsTotal, c.out.goodsTotal);
            EXPECT_EQ(a.goodsReturned, c.out.goodsReturned);
        }
    }
}

// The first piece is charged by volume because 24000 / 6 = 4000 is above its 3000 grams; the
// second has no weight and gives 1000 / 6 = 166, the fraction dropped. Letter D divides by 5
// instead, giving 4800 and 200.
TEST(LineRulesTest, PiecesGiveTheWeight) {
    PieceRecord a{};
    a.ilong = 40, a.iwidth = 30, a.iheight = 20, a.iweight = 3000, a.npercent = 100;
    PieceRecord b{};
    b.ilong = 10, b.iwidth = 10, b.iheight = 10, b.npercent = 100;
    std::vector<PieceRecord> pieces = {a, b};
    EXPECT_EQ(PiecesChargeableGrams(pieces, 'X'), 4000 + 166);
    EXPECT_EQ(PiecesChargeableGrams(pieces, 'D'), 4800 + 200);

    // Two lines at the largest sizes (a damaged piece file, a fetched
    // pre-entry): the sum saturates instead of wrapping negative.
    PieceRecord huge{};
    huge.ilong = huge.iwidth = huge.iheight = INT32_MAX;
    huge.npercent = 100;
    std::vector<PieceRecord> two = {huge, huge};
    EXPECT_EQ(PiecesChargeableGrams(two, 'D'), INT64_MAX);
}

// A goods file whose appends fail after a number of successes.
class FailingGoodsFile : public CGoodsFile {
public:
    int appendsLeft = 1000;
    // The count drops on a refused call too. Once it has run out the call returns -1 without
    // reaching the real append, so the file stays as the successful calls left it.
    int Append(void* record) override { return appendsLeft-- > 0 ? CGoodsFile::Append(record) : -1; }
};

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

GoodsRecord Line(int owner, const char* name) {
    GoodsRecord g{};
    g.ownerId = owner;
    SetFieldText(g.cgoods, name);
    g.iquantity = 1;
    return g;
}

TEST(LineRulesTest, GoodsLinesReplacedAllOrNothing) {
    test::TempDir dir;
    FailingGoodsFile goods;
    ASSERT_EQ(goods.Open(dir / "recgoods.dat"), 0);
    for (auto [owner, name] : {std::pair{7, "old1"}, {7, "old2"}, {8, "other"}}) {
        GoodsRecord g = Line(owner, name);
        goods.Append(&g);
    }
    std::mutex lock;
    std::vector<GoodsRecord> lines = {Line(0, "new1"), Line(0, "new2"), Line(0, "new3")};

    goods.appendsLeft = 2; // the third append fails
    std::string before = FileBytes(dir / "recgoods.dat");
    // Two of the new lines are already in the file when the failure comes, so ReplaceGoodsLines
    // has to take them out again and leave the old lines with their ids.
    EXPECT_FALSE(ReplaceGoodsLines(goods, lock, 7, lines));
    std::vector<GoodsRecord> kept;
    goods.CopyByOwner(kept, 7);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_STREQ(kept[0].cgoods, "old1");
    EXPECT_EQ(Packed(kept[0].id), 1);
    EXPECT_STREQ(kept[1].cgoods, "old2");
    EXPECT_EQ(goods.GetCount(), 3);
    // The comparison starts at byte 256 and spans three records, so a change before that offset
    // goes unnoticed here.
    EXPECT_EQ(FileBytes(dir / "recgoods.dat").substr(256, 3 * sizeof(GoodsRecord)),
              before.substr(256, 3 * sizeof(GoodsRecord)));

    goods.appendsLeft = 1000;
    EXPECT_TRUE(ReplaceGoodsLines(goods, lock, 7, lines));
    std::vector<GoodsRecord> now;
    goods.CopyByOwner(now, 7);
    ASSERT_EQ(now.size(), 3u);
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_STREQ(now[i].cgoods, lines[i].cgoods);
        EXPECT_EQ(Packed(now[i].id), lines[i].id); // the file's ids came back into the lines
        EXPECT_EQ(Packed(now[i].ownerId), 7);
    }
    std::vector<GoodsRecord> other;
    goods.CopyByOwner(other, 8);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(goods.GetCount(), 4);
}

} // namespace
} // namespace orvik
