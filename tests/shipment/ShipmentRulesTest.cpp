/*
 * Checks the arithmetic behind a shipment record: turning amounts into scaled integers, finding
 * the chargeable weight of a piece, and deriving the summary fields from the piece lines. The
 * tests are tables of inputs with worked results, chosen around the limits where a cast, a 32-bit
 * product or a fixed-size text field would go wrong. The last test covers the field helper that
 * the derived texts are read back with.
 */
#include "shipment/ShipmentRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "storage/RecordText.h"
#include "support/Packed.h"

namespace orvik {
namespace {

// A result has to fit 32 bits, from -2147483648 to 2147483647. Anything outside, as well as NaN
// and infinity, gives no value, since converting such a double to an integer is undefined in C++.
// Small negatives become plain 0.
TEST(ShipmentRulesTest, ToScaledInt) {
    struct Case {
        double x;
        int scale;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {12.345, 100, 1234}, // the binary value lies just below 1234.5: not rounded up
        {19.99, 100, 1999},
        {0.004, 100, 0},
        {0.0, 100, 0},
        {-1.00, 100, -100},
        {-0.004, 100, 0},
        {0.5, 1000, 500},
        {1.001, 1000, 1001},
        {2.675, 100, 267},
        {21474836.47, 100, 2147483647},
        {-21474836.48, 100, -2147483648},
        {21474836.48, 100, std::nullopt}, // one past the largest
        {1e12, 1000, std::nullopt},
        {-1e12, 100, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 100, std::nullopt},
        {std::numeric_limits<double>::infinity(), 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToScaledInt(c.x, c.scale), c.expected) << c.x << " x " << c.scale;
}

// The volume is divided by 6, 5, 3 or 8 depending on the letter, and counts only when it exceeds
// the weighed grams; percent then mixes the two. Fractions are dropped at both steps: 125000000000
// / 6 = 20833333333, and (99 x 20833333333 + 1 x 1000) / 100 = 20625000009. A result beyond 64
// bits stops at the largest value.
TEST(ShipmentRulesTest, ChargeableWeight) {
    struct Case {
        std::int32_t l, w, h, grams;
        std::uint8_t percent;
        char letter;
        std::int64_t expected;
    } cases[] = {
        {40, 30, 20, 3000, 100, 'X', 4000},  // 24000 / 6
        {40, 30, 20, 3000, 50, 'X', 3500},   // (50 x 4000 + 50 x 3000) / 100
        {40, 30, 20, 3000, 0, 'X', 3000},    // volume ignored
        {40, 30, 20, 3000, 100, 'D', 4800},  // 24000 / 5
        {40, 30, 20, 3000, 100, 'T', 8000},  // 24000 / 3
        {40, 30, 20, 3000, 100, 'E', 3000},  // 24000 / 8 = 3000, not above the weighed weight
        {40, 30, 20, 3000, 100, '\0', 4000}, // no letter loaded yet: divisor 6
        {10, 10, 10, 5000, 100, 'X', 5000},  // volume below the weighed weight
        {10, 10, 10, 0, 100, 'X', 166},
        {10, 10, 10, 0, 255, 'X', 166},      // 100 or more: volume only
        {10, 10, 10, 100, 33, 'X', 121},     // (33 x 166 + 67 x 100) / 100 = 121.78
        // Large pieces overflow 32-bit products; the result stays exact.
        {2000, 2000, 2000, 1000, 100, 'X', 1333333333},
        {5000, 5000, 5000, 1000, 100, 'X', 20833333333},
        {5000, 5000, 5000, 1000, 99, 'X', 20625000009},
        {2147483647, 2147483647, 2147483647, 0, 100, 'T', std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChargeableWeight(c.l, c.w, c.h, c.grams, c.percent, c.letter), c.expected)
            << c.l << "x" << c.w << "x" << c.h << " " << c.grams << "g " << int(c.percent) << "% " << c.letter;
}

PieceRecord Piece(std::int32_t l, std::int32_t w, std::int32_t h, std::int32_t grams) {
    PieceRecord p{};
    p.ilong = l;
    p.iwidth = w;
    p.iheight = h;
    p.iweight = grams;
    return p;
}

// The size text holds at most 15 characters: 9999*9999*9999D just fits, while 10000*9999*9999
// leaves no room for D, so the sizes are dropped and the letter kept. Letter X is never written.
// fweighed is the counted pieces' grams / 1000, or the entered 7.5 when they give no weight.
TEST(ShipmentRulesTest, DerivedFields) {
    struct Case {
        const char* name;
        std::vector<PieceRecord> pieces;
        std::int32_t items;
        char letter;
        const char* clwh;
        double fweighed;
    } cases[] = {
        {"no pieces", {}, 1, 'X', "", 7.5},
        {"no pieces, rule letter", {}, 1, 'D', "D", 7.5},
        {"one measured piece", {Piece(40, 30, 20, 3000)}, 1, 'D', "40*30*20D", 3.0},
        {"one piece without weight", {Piece(40, 30, 20, 0)}, 1, 'X', "40*30*20", 7.5},
        {"one piece without sizes", {Piece(0, 30, 20, 3000)}, 1, 'E', "E", 7.5},
        {"only the first iitem lines count",
         {Piece(1, 1, 1, 1000), Piece(1, 1, 1, 1000), Piece(1, 1, 1, 1000)}, 2, 'X', "", 2.0},
        {"several pieces without weight", {Piece(1, 1, 1, 0), Piece(1, 1, 1, 0)}, 2, 'T', "T", 7.5},
        {"largest sizes that fit with the letter", {Piece(9999, 9999, 9999, 1000)}, 1, 'D', "9999*9999*9999D", 1.0},
        {"sizes too long for the field keep the letter", {Piece(10000, 9999, 9999, 1000)}, 1, 'D', "D", 1.0},
        {"sizes that fit only without a letter", {Piece(10000, 9999, 9999, 1000)}, 1, 'X', "10000*9999*9999", 1.0},
        {"huge sizes", {Piece(2147483647, 2147483647, 2147483647, 1000)}, 1, 'T', "T", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipmentRecord s{};
        std::memset(s.clwh, 'Z', sizeof s.clwh); // whatever was there before is replaced
        s.fweight = 7.5;
        s.iitem = c.items;
        DeriveShipmentFields(s, c.pieces, 3, c.letter, true);
        EXPECT_EQ(FieldText(s.clwh), c.clwh);
        EXPECT_EQ(s.clwh[sizeof s.clwh - 1], '\0');
        EXPECT_DOUBLE_EQ(Packed(s.fweighed), c.fweighed);
        EXPECT_EQ(Packed(s.fweight), 7.5);
        EXPECT_EQ(Packed(s.ngoodslines), 3);
        // The line count covers the whole list even where iitem limits the weight: three pieces
        // with iitem 2 give a weight of 2.0 but npiecelines 3.
        EXPECT_EQ(Packed(s.npiecelines), static_cast<int>(c.pieces.size()));
        EXPECT_EQ(s.bmark, 1);
    }
}

// The last of the 8 bytes is reserved for the terminator, so ten letters are cut to seven. The
// false result tells the caller of the cut; the shortened text is stored all the same.
TEST(ShipmentRulesTest, RecordTextKeepsTheTerminatorInsideTheField) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    EXPECT_TRUE(SetFieldText(field, "abc"));
    EXPECT_EQ(FieldText(field), "abc");
    EXPECT_EQ(field[7], '\0');
    EXPECT_FALSE(SetFieldText(field, "abcdefghij"));
    EXPECT_EQ(FieldText(field), "abcdefg");
}

} // namespace
} // namespace orvik
