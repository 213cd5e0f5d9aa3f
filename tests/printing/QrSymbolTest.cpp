// QR symbols: segmentation worked out by hand, version choice at the standard's capacity limits, the
// codewords of the standard's own example, and the picture's geometry.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printing/BmpPicture.h"
#include "printing/barcode/QrSymbol.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using Seg = CQrSymbol::Segment;
// Short names so that the expected lists read as pairs of mode and length: {N, 8} is one numeric
// segment of eight characters. In 8-bit segments the length counts bytes, so two GBK pairs give
// {B, 4}.
constexpr auto N = CQrSymbol::ModeNumeric;
constexpr auto A = CQrSymbol::ModeAlphanumeric;
constexpr auto B = CQrSymbol::ModeByte;

// Copied into a vector so that a braced list can be compared with it in one EXPECT_EQ.
std::vector<Seg> SegmentsOf(const CQrSymbol& s) {
    return {s.Segments().begin(), s.Segments().end()};
}

// Bits in versions 1-9 (count indicators 10 / 9 / 8):
//   numeric n: 14 + 10*(n/3) + (4 or 7 for a rest of 1 or 2); alphanumeric n: 13 + 11*(n/2) + 6*(n%2);
//   8-bit n: 12 + 8*n.
TEST(QrSymbolTest, SegmentationInVersions1To9) {
    // In the reasons a letter and number name a segment, and the figure behind them is its cost in
    // bits: A4 35 is 13 + 11*2, N2 21 is 14 + 7. The lower total wins, and the rows with equal
    // totals pin down which way a tie falls. The GBK literal is split before "123" because a hex
    // escape takes in every hex digit that follows it.
    struct {
        const char* text;
        std::vector<Seg> segments;
        const char* why;
    } cases[] = {
        {"01234567", {{N, 8}}, "one class"},
        {"HELLO WORLD", {{A, 11}}, "space is alphanumeric"},
        {"AB12", {{A, 4}}, "A4 35 < A2 24 + N2 21"},
        {"1111111A", {{N, 7}, {A, 1}}, "A8 57 is not below N7 38 + A1 19"},
        {"A123B", {{A, 5}}, "A4 35 < 43, no 8-bit neighbour; the alphanumeric after joins first"},
        {"xA123", {{B, 2}, {N, 3}}, "front: B2 28 + N3 24 = 52 <= A4 35 + B1 20; then B5 52 is not below 52"},
        {"123Ax", {{N, 3}, {B, 2}}, "behind: N3 24 + B2 28 = 52 <= A4 35 + B1 20"},
        {"ab12", {{B, 4}}, "B4 44 < B2 28 + N2 21"},
        {"a1a", {{B, 3}}, "B2 28 less the header 12 of the 8-bit segment it joins < B1 20 + N1 18"},
        {"a1111111Aa", {{B, 10}}, "N7 A1 stay apart (57 = 57); B8 76 - 24 < 57 joins both 8-bit neighbours"},
        {"ab1234567CD", {{B, 2}, {N, 7}, {A, 2}}, "A9 63 > 62; B9 84 > 66; B9 72 > 62"},
        {"\x81\x40\xE0\xDE" "123", {{B, 4}, {N, 3}}, "GBK pairs in the Shift JIS range are 8-bit, not Kanji"},
    };
    for (const auto& c : cases) {
        CQrSymbol symbol;
        ASSERT_TRUE(symbol.Encode(CQrSymbol::L, 0, true, 0, c.text, 0)) << c.why;
        EXPECT_EQ(SegmentsOf(symbol), c.segments) << c.why;
        // The sums in the table hold only for the count indicators of versions 1-9. A symbol that
        // came out larger would be checked against the wrong costs.
        EXPECT_LE(symbol.GetVersion(), 9);
    }
}

// The table above keeps this same text apart as N7 and A1. Here the cost of the requested version
// has to decide, although a much smaller symbol would hold the text.
TEST(QrSymbolTest, SegmentationFollowsTheCountIndicatorsOfTheVersion) {
    // Versions 10-26 count with 12 / 11 / 16 bits: N7 40 + A1 21 = 61 > A8 59, so the two merge.
    CQrSymbol symbol;
    ASSERT_TRUE(symbol.Encode(CQrSymbol::M, 10, false, 0, "1111111A", 0));
    EXPECT_EQ(symbol.GetVersion(), 10);
    EXPECT_EQ(SegmentsOf(symbol), (std::vector<Seg>{{A, 8}}));
}

// The counts cover mode, count indicator and data, without terminator or padding. Eight digits are
// 4 + 10 + (10 + 10 + 7) = 41; eleven alphanumeric characters are 4 + 9 + (5 * 11 + 6) = 74. The
// side is 17 + 4 * version modules, so 21 for version 1.
TEST(QrSymbolTest, BitCountsOfTheWorkedExamples) {
    struct {
        int level;
        const char* text;
        int bits;
    } cases[] = {{CQrSymbol::M, "01234567", 41}, {CQrSymbol::Q, "HELLO WORLD", 74}};
    for (const auto& c : cases) {
        CQrSymbol symbol;
        ASSERT_TRUE(symbol.Encode(c.level, 0, true, 0, c.text, 0));
        EXPECT_EQ(symbol.DataBitCount(), c.bits) << c.text;
        EXPECT_EQ(symbol.GetVersion(), 1);
        EXPECT_EQ(symbol.ModuleCount(), 21);
    }
}

// Codewords() gives data and error correction in one sequence. Version 1-M has 16 data codewords,
// the first row, which the 41 bits of the text reach only with terminator and padding; the 10
// error correction codewords follow in the second row.
TEST(QrSymbolTest, CodewordsOfTheStandardsExample) {
    // ISO/IEC 18004, annex I: "01234567" at 1-M.
    const std::vector<std::uint8_t> expected = {
        0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
        0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    CQrSymbol symbol;
    ASSERT_TRUE(symbol.Encode(CQrSymbol::M, 0, true, 0, "01234567", 0));
    EXPECT_EQ(std::vector<std::uint8_t>(symbol.Codewords().begin(), symbol.Codewords().end()), expected);
}

// Version and bit count depend on each other, since the count indicator grows at version 10. 180
// bytes cost 12 + 1440 = 1452 of the 1456 bits in 9-M. One byte more needs 1460 there, and after
// the step to version 10 it costs 4 + 16 + 1448 = 1468.
TEST(QrSymbolTest, VersionChoiceAtCapacityLimits) {
    struct {
        int level;
        int bytes;
        int version;
        int bits;
        const char* why;
    } cases[] = {
        {CQrSymbol::M, 14, 1, 124, "1-M holds 16 codewords = 128 bits"},
        {CQrSymbol::M, 15, 2, 132, ""},
        {CQrSymbol::M, 180, 9, 1452, "9-M holds 182 codewords; 8-bit count of 8 bits"},
        {CQrSymbol::M, 181, 10, 1468, "1460 bits do not fit 9-M; from version 10 the count takes 16 bits"},
    };
    for (const auto& c : cases) {
        CQrSymbol symbol;
        // A lower-case letter is not in the alphanumeric set, so the text stays one 8-bit segment
        // and its cost follows from its length alone.
        std::string text(static_cast<std::size_t>(c.bytes), 'q');
        // Version 0 leaves the choice to the symbol even with the third argument false. That
        // argument matters once a version is requested.
        ASSERT_TRUE(symbol.Encode(c.level, 0, false, 0, text.c_str(), 0)) << c.bytes;
        EXPECT_EQ(symbol.GetVersion(), c.version) << c.bytes << " " << c.why;
        EXPECT_EQ(symbol.DataBitCount(), c.bits) << c.bytes;
    }
}

// Fifteen bytes need 132 bits and 1-M holds 128. With the third argument false the request fails;
// with true the version grows to the next that fits. A requested version larger than needed is
// kept: "abc" would fit version 1 but stays at 5, which has 17 + 4 * 5 = 37 modules.
TEST(QrSymbolTest, RequestedVersion) {
    const std::string fifteen(15, 'q');
    CQrSymbol symbol;
    EXPECT_FALSE(symbol.Encode(CQrSymbol::M, 1, false, 0, fifteen.c_str(), 0));
    ASSERT_TRUE(symbol.Encode(CQrSymbol::M, 1, true, 0, fifteen.c_str(), 0));
    EXPECT_EQ(symbol.GetVersion(), 2);
    ASSERT_TRUE(symbol.Encode(CQrSymbol::M, 5, false, 0, "abc", 0));
    EXPECT_EQ(symbol.GetVersion(), 5);
    EXPECT_EQ(symbol.ModuleCount(), 37);
}

TEST(QrSymbolTest, RefusedInput) {
    const std::string letters(2957, 'q');      // 12 + 8 * 2957 = 23,668 bits: more than any symbol holds
    const std::string tooLong(7090, '1');      // longer than version 40-L holds digits
    // Each row breaks one rule and keeps its other arguments valid. 4, 41 and 8 lie just past the
    // standard's four levels, 40 versions and eight masks.
    struct {
        int level, version, mask;
        const char* text;
        int length;
        const char* why;
    } cases[] = {
        {CQrSymbol::M, 0, 0, "", 0, "empty"},
        {CQrSymbol::L, 0, 0, letters.c_str(), 0, "2957 letters"},
        {CQrSymbol::L, 0, 0, tooLong.c_str(), 0, "7090 digits"},
        {4, 0, 0, "abc", 0, "level 4"},
        {CQrSymbol::M, 41, 0, "abc", 0, "version 41"},
        {CQrSymbol::M, 0, 8, "abc", 0, "mask 8"},
    };
    for (const auto& c : cases) {
        CQrSymbol symbol;
        EXPECT_FALSE(symbol.Encode(c.level, c.version, true, c.mask, c.text, c.length)) << c.why;
        test::TempDir dir;
        // A refused Encode must leave nothing to save: Save fails as well and creates no file. The
        // symbol is new for each row, so no earlier content can play a part.
        EXPECT_FALSE(symbol.Save(dir / "x.bmp", 4)) << c.why;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
    }
}

TEST(QrSymbolTest, LongTextsOfManySegments) {
    // 2957 digits fit: numeric with the 12-bit count of versions 10-26, 16 + 10 * 985 + 7 bits.
    CQrSymbol symbol;
    // As many characters as the letters refused above, but three digits take 10 bits where three
    // letters take 24.
    const std::string digits(2957, '7');
    ASSERT_TRUE(symbol.Encode(CQrSymbol::L, 0, true, 0, digits.c_str(), 0));
    EXPECT_EQ(SegmentsOf(symbol), (std::vector<Seg>{{N, 2957}}));
    EXPECT_EQ(symbol.DataBitCount(), 16 + 9850 + 7);
    EXPECT_LE(symbol.GetVersion(), 26);

    // "1A" 2000 times starts as 4000 one-byte segments and ends as one alphanumeric segment.
    std::string mixed;
    for (int i = 0; i < 2000; ++i)
        mixed += "1A";
    // The symbol still holds the digits from before, so this also shows that Encode replaces the
    // old segments.
    ASSERT_TRUE(symbol.Encode(CQrSymbol::L, 0, true, 0, mixed.c_str(), 0));
    EXPECT_EQ(SegmentsOf(symbol), (std::vector<Seg>{{A, 4000}}));
    // 17 + 11 * 2000 bits = 2753 codewords: more than 38-L holds (2702), less than 39-L (2812).
    EXPECT_EQ(symbol.GetVersion(), 39);
    // The same text does not fit at level M.
    EXPECT_FALSE(symbol.Encode(CQrSymbol::M, 0, true, 0, mixed.c_str(), 0));
}

// Length 0 means the text runs to its terminator; any other length here ends it, so DEF must show
// up neither in the segments nor in the codewords.
TEST(QrSymbolTest, LengthBoundsTheText) {
    CQrSymbol whole, part;
    ASSERT_TRUE(whole.Encode(CQrSymbol::M, 0, true, 0, "ABC", 0));
    ASSERT_TRUE(part.Encode(CQrSymbol::M, 0, true, 0, "ABCDEF", 3));
    EXPECT_EQ(SegmentsOf(part), SegmentsOf(whole));
    EXPECT_TRUE(std::equal(part.Codewords().begin(), part.Codewords().end(), whole.Codewords().begin(),
                           whole.Codewords().end()));
    // Embedded zero bytes are 8-bit data when the length is given.
    ASSERT_TRUE(part.Encode(CQrSymbol::M, 0, true, 0, "a\0b", 3));
    EXPECT_EQ(SegmentsOf(part), (std::vector<Seg>{{B, 3}}));
}

TEST(QrSymbolTest, PictureSizeAndModuleSquares) {
    // The side is (modules + 8) * module size, the 8 being a margin of four modules on each side.
    // Rows are padded to a multiple of 32 bits, so 464 becomes 480. The limit in the last row is
    // whole-number arithmetic: 65474 / 40000 is 1, times 8 is 8. The 10 asked for is therefore
    // reduced, and Save still succeeds.
    struct {
        int version;
        int moduleSize;
        int side;       // pixels
        int rowBits;
    } cases[] = {
        {1, 16, 464, 480},   // 16 x 29
        {1, 1, 29, 32},
        {3, 3, 111, 128},    // 29 + 8 = 37 modules
        {40, 10, 1480, 1504},  // 177 modules: at most 65474 / 200^2 * 8 = 8 pixels a module
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CQrSymbol symbol;
        ASSERT_TRUE(symbol.Encode(CQrSymbol::M, c.version, false, 0, "ORVIK 123", 0));
        test::TempDir dir;
        ASSERT_TRUE(symbol.Save(dir / "qr.bmp", c.moduleSize));
        test::BmpPicture pic = test::BmpPicture::FromFile((dir / "qr.bmp").string());
        EXPECT_EQ(pic.width, c.side);
        EXPECT_EQ(pic.height, c.side);
        // The pixel data is a square of the padded row length, not of the side: 480 * 480 / 8 =
        // 28,800 bytes for a picture of 464 rows.
        std::size_t pixelBytes = static_cast<std::size_t>(c.rowBits) * c.rowBits / 8;
        // 62 bytes come before the pixels: file header 14, info header 40 and two palette entries
        // of 4. Offset 2 holds the file size and offset 34 the size of the pixel data.
        EXPECT_EQ(pic.bytes.size(), 62 + pixelBytes);
        EXPECT_EQ(test::BmpPicture::Le32(&pic.bytes[2]), 62 + pixelBytes);
        EXPECT_EQ(test::BmpPicture::Le32(&pic.bytes[34]), pixelBytes);
        EXPECT_EQ(pic.bytes, std::vector<std::uint8_t>(symbol.Picture().begin(), symbol.Picture().end()));
        // The rows stored past the picture's height are white.
        for (std::size_t i = 62 + static_cast<std::size_t>(pic.stride) * c.side; i < pic.bytes.size(); ++i)
            ASSERT_EQ(pic.bytes[i], 0) << i;
        // Taken from the picture and not from the table, because version 40 is drawn smaller than
        // asked: 1480 / 185 = 8.
        int size = c.side / (symbol.ModuleCount() + 8);
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                // With 16-pixel modules, x = 63 gives 3 - 4 = -1, still margin, and x = 64 gives
                // module 0. IsDark takes the row first and is asked only for positions inside the
                // symbol.
                int mx = x / size - 4, my = y / size - 4;
                bool inside = mx >= 0 && my >= 0 && mx < symbol.ModuleCount() && my < symbol.ModuleCount();
                ASSERT_EQ(pic.Dark(x, y), inside && symbol.IsDark(my, mx)) << x << "," << y;
            }
        }
    }
}

TEST(QrSymbolTest, ModuleSizeOfZeroOrBelowFails) {
    CQrSymbol symbol;
    test::TempDir dir;
    EXPECT_FALSE(symbol.Save(dir / "none.bmp", 4));  // nothing encoded yet
    ASSERT_TRUE(symbol.Encode(CQrSymbol::M, 0, true, 0, "ABC", 0));
    // The symbol is encoded by now, so the size alone can make Save fail.
    for (int size : {0, -1, -100}) {
        EXPECT_FALSE(symbol.Save(dir / "qr.bmp", size)) << size;
        EXPECT_FALSE(std::filesystem::exists(dir / "qr.bmp"));
    }
    // Size and symbol are both valid here; Save does not create a folder that is missing.
    EXPECT_FALSE(symbol.Save(dir / "missing" / "qr.bmp", 4));
}

} // namespace
} // namespace orvik
