// Code 128 pictures read back bar by bar with the symbol table of ISO/IEC 15417 kept here in its own
// form (bar and space widths), so the symbol values, the check value and the layout are checked
// against the standard and not against the encoder's tables.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/BmpPicture.h"
#include "printing/barcode/Code128Picture.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Widths bar, space, bar, space, bar, space of the symbols 0-105 (ISO/IEC 15417, table 1).
constexpr std::array<const char*, 106> kWidths = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kStopWidths = "2331112";

// Widths of `count` modules of row y starting at x, as the table writes them.
std::string Widths(const test::BmpPicture& pic, int x, int y, int count) {
    std::string widths;
    int run = 0;
    bool dark = pic.Dark(x, y);
    if (!dark)
        return "";  // a symbol always starts with a bar
    for (int i = 0; i < count; ++i) {
        if (pic.Dark(x + i, y) == dark) {
            ++run;
        } else {
            widths += static_cast<char>('0' + run);
            dark = !dark;
            run = 1;
        }
    }
    return widths + static_cast<char>('0' + run);
}

struct Decoded {
    std::vector<int> values;  // start, data and switches, check; -1 for an unknown pattern
    bool quietZones = false;
    bool stop = false;
};

// Reads row y: 10 white modules, 11-module symbols up to the 13-module stop, 10 white modules.
Decoded ReadRow(const test::BmpPicture& pic, int y = 0) {
    Decoded d;
    d.quietZones = true;
    for (int x = 0; x < 10; ++x)
        d.quietZones = d.quietZones && !pic.Dark(x, y) && !pic.Dark(pic.width - 1 - x, y);
    for (int x = 10; x + 13 <= pic.width - 10; x += 11) {
        if (x + 13 == pic.width - 10) {
            d.stop = Widths(pic, x, y, 13) == kStopWidths;
            break;
        }
        std::string w = Widths(pic, x, y, 11);
        int value = -1;
        for (int v = 0; v < 106; ++v)
            if (w == kWidths[v])
                value = v;
        d.values.push_back(value);
    }
    return d;
}

test::BmpPicture PictureOf(const CCode128Picture& p) {
    return test::BmpPicture(p.Image(), static_cast<std::size_t>(p.FileSize()));
}

struct Case {
    const char* text;
    const char* plan;
    std::vector<int> symbols;  // start, data and switches, without check
};

TEST(Code128PictureTest, SymbolValuesAndCheckFollowTheStandard) {
    const Case cases[] = {
        // Short texts without lower case: all in set A (start A 103, value = character - 32).
        {"ABC123", nullptr, {103, 33, 34, 35, 17, 18, 19}},
        {"123456789012", nullptr, {103, 17, 18, 19, 20, 21, 22, 23, 24, 25, 16, 17, 18}},
        {"AB1234567CD", nullptr, {103, 33, 34, 17, 18, 19, 20, 21, 22, 23, 35, 36}},
        // Automatic plan: start B 104, the digit run in set C (switch 99, pairs), back to B (switch 100).
        {"abc123456", nullptr, {104, 65, 66, 67, 99, 12, 34, 56}},
        {"ab12345CD", nullptr, {104, 65, 66, 17, 18, 19, 20, 21, 35, 36}},  // run of 5: too short
        {"x1234567", nullptr, {104, 88, 17, 99, 23, 45, 67}},               // odd run gives its first digit to B
        {"ab123456cd654321", nullptr, {104, 65, 66, 17, 18, 19, 20, 21, 22, 67, 68, 99, 65, 43, 21}},  // later run
        {"123456789012ab", nullptr, {105, 12, 34, 56, 78, 90, 12, 100, 65, 66}},  // starts in C
        {"AB1234567890123", nullptr, {104, 33, 34, 17, 99, 23, 45, 67, 89, 1, 23}},  // 15 characters
        // Plans given by the caller; letters in either case, a count of one or two digits or none.
        {"AB`{1234", "a2b2C4", {103, 33, 34, 100, 64, 91, 99, 12, 34}},
        {"ABCD", "B2", {104, 33, 34}},  // text past the last segment is left out
        {"123456", "C", {105, 12, 34, 56}},
        {"12345678901234567890", "C10B10",
         {105, 12, 34, 56, 78, 90, 100, 17, 18, 19, 20, 21, 22, 23, 24, 25, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(c.text, 50, 0, true, 0, c.plan, 0));
        Decoded d = ReadRow(PictureOf(picture));
        EXPECT_TRUE(d.quietZones);
        EXPECT_TRUE(d.stop);
        int sum = c.symbols[0];
        for (std::size_t i = 1; i < c.symbols.size(); ++i)
            sum += static_cast<int>(i) * c.symbols[i];
        std::vector<int> expected = c.symbols;
        expected.push_back(sum % 103);
        EXPECT_EQ(d.values, expected);
        EXPECT_EQ(picture.Width(), 11 * static_cast<int>(expected.size()) + 33);
    }
}

TEST(Code128PictureTest, WorkedExampleAbc123) {
    CCode128Picture picture;
    ASSERT_TRUE(picture.Encode("ABC123", 20, 0, false, 0, nullptr, 0));
    Decoded d = ReadRow(PictureOf(picture));
    ASSERT_EQ(d.values.size(), 8u);
    EXPECT_EQ(d.values.back(), 66);
    EXPECT_EQ(picture.Width(), 121);
    EXPECT_EQ(picture.RowStride() * 8, 128);
}

TEST(Code128PictureTest, GoldenHeader) {
    CCode128Picture picture;
    ASSERT_TRUE(picture.Encode("ABC123", 20, 0, false, 0, nullptr, 0));
    // 121 x 30 pixels, rows of 16 bytes: 480 pixel bytes after 62 bytes of headers and palette.
    const std::uint8_t expected[62] = {
        'B', 'M', 0x1E, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0x3E, 0, 0, 0,                 // file header
        0x28, 0, 0, 0, 0x79, 0, 0, 0, 0x1E, 0, 0, 0, 0x01, 0x00, 0x01, 0x00,          // size, width, height, planes, bits
        0, 0, 0, 0, 0xE0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // compression, image size, rest
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};                               // white, black
    ASSERT_EQ(picture.FileSize(), 542);
    EXPECT_EQ(std::vector<std::uint8_t>(picture.Image(), picture.Image() + 62),
              std::vector<std::uint8_t>(expected, expected + 62));
}

TEST(Code128PictureTest, RefusedTextsAndPlans) {
    const std::string alternating(40, 'A');
    std::string plan40;
    for (int i = 0; i < 40; ++i)
        plan40 += i % 2 ? "B1" : "A1";
    const std::string sixty(60, 'A');
    struct Refusal {
        std::string text;
        const char* plan;
        int turn;
        const char* why;
    } refusals[] = {
        {"", nullptr, 0, "empty text"},
        {std::string(61, 'A'), nullptr, 0, "61 bytes"},
        {"AB\x80", nullptr, 0, "byte above 127"},
        {"A\x1F" "B", nullptr, 0, "character below 32"},
        {"AB\x7F", nullptr, 0, "127 is in no code set"},
        {"abc", "BB2", 0, "same letter twice"},
        {"abc", "bB", 0, "same letter twice, other case"},
        {"abc", "N", 0, "first letter N"},
        {"abc", "X3", 0, "no segment"},
        {"CB12", "A00", 0, "a segment that takes no character: bars that carry nothing"},
        {"12345", "C", 0, "odd count of digits in C"},
        {"1a", "C2", 0, "C pair that is not two digits"},
        {"abc", "A3", 0, "lower case outside set A"},
        {alternating, plan40.c_str(), 0, "81 symbols"},
        {sixty, "B20A20B19A1", 0, "65 symbols"},
        {"ABC", nullptr, 4, "turn 4"},
        {"ABC", nullptr, -2, "turn -2"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode("OLD", 20, 0, false, 0, nullptr, 0));
        EXPECT_FALSE(picture.Encode(r.text, 50, 0, false, 0, r.plan, r.turn));
        EXPECT_EQ(picture.FileSize(), 0);
        test::TempDir dir;
        EXPECT_FALSE(picture.Save(CodePage::Utf8ToUtf16((dir / "x.bmp").string())));
    }
    // The largest symbol sequence allowed: start, 60 data, 2 switches and the check = 64.
    CCode128Picture picture;
    EXPECT_TRUE(picture.Encode(sixty, 50, 0, false, 0, "B20A20B20", 0));
    EXPECT_EQ(picture.Width(), 11 * 64 + 33);
}

TEST(Code128PictureTest, HeightIsClampedAndTextRowAdds10) {
    struct {
        int barHeight;
        bool noTextRow;
        int height;
    } cases[] = {{10, false, 30}, {10, true, 20}, {200, false, 160}, {200, true, 150}, {60, false, 70}, {60, true, 60}};
    for (const auto& c : cases) {
        for (const char* plan : {static_cast<const char*>(nullptr), "B"}) {
            CCode128Picture picture;
            ASSERT_TRUE(picture.Encode("AB12", c.barHeight, 0, c.noTextRow, 0, plan, 0));
            EXPECT_EQ(picture.Height(), c.height) << c.barHeight << " " << c.noTextRow;
        }
    }
}

// Pixels of the 9 glyph rows inside columns [x, x + width), as a string.
std::string GlyphWindow(const test::BmpPicture& pic, int x, int width) {
    std::string s;
    for (int y = pic.height - 9; y < pic.height; ++y)
        for (int i = 0; i < width; ++i)
            s += pic.Dark(x + i, y) ? '#' : '.';
    return s;
}

TEST(Code128PictureTest, TextRowCarriesOneGlyphUnderEachDataSymbol) {
    enum { None, Char, Digits };
    struct {
        const char* text;
        const char* plan;
        std::vector<int> glyph;  // per symbol from the start; start, switch, check and stop carry none
    } cases[] = {
        {"ABC123", nullptr, {None, Char, Char, Char, Char, Char, Char, None}},
        {"ab123456", "B2C6", {None, Char, Char, None, Digits, Digits, Digits, None}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(c.text, 60, 0, false, 0, c.plan, 0));
        test::BmpPicture pic = PictureOf(picture);
        ASSERT_EQ(pic.height, 70);
        // The 60 bar rows are all alike; the row between bars and glyphs is white.
        for (int y = 1; y < 60; ++y)
            for (int x = 0; x < pic.width; ++x)
                ASSERT_EQ(pic.Dark(x, y), pic.Dark(x, 0)) << x << "," << y;
        for (int x = 0; x < pic.width; ++x)
            EXPECT_FALSE(pic.Dark(x, 60)) << x;
        // A character glyph stays in the first 8 modules of its symbol, two digits in modules 0-3 and
        // 5-8; the quiet zones and the stop have none.
        for (int x = 0; x < pic.width; ++x) {
            int symbol = (x - 10) / 11, module = (x - 10) % 11;
            int kind = x >= 10 && symbol < static_cast<int>(c.glyph.size()) ? c.glyph[symbol] : None;
            bool allowed = (kind == Char && module < 8) || (kind == Digits && module < 9 && module != 4);
            for (int y = 61; y < 70; ++y)
                EXPECT_TRUE(!pic.Dark(x, y) || allowed) << x << "," << y;
        }
        for (std::size_t i = 0; i < c.glyph.size(); ++i) {
            bool drawn = GlyphWindow(pic, 10 + 11 * static_cast<int>(i), 11).find('#') != std::string::npos;
            EXPECT_EQ(drawn, c.glyph[i] != None) << i;
        }
    }
}

TEST(Code128PictureTest, EveryCharacterAndDigitPairHasItsOwnGlyph) {
    std::set<std::string> glyphs;
    std::string all;
    for (int c = 32; c < 127; ++c)
        all += static_cast<char>(c);
    for (std::size_t from = 0; from < all.size(); from += 48) {
        std::string text = all.substr(from, 48);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(text, 20, 0, false, 0, "B", 0));
        test::BmpPicture pic = PictureOf(picture);
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string g = GlyphWindow(pic, 10 + 11 * static_cast<int>(i + 1), 11);
            EXPECT_EQ(g.find('#') == std::string::npos, text[i] == ' ') << text[i];
            EXPECT_TRUE(glyphs.insert(g).second) << "glyph of '" << text[i] << "' repeats another";
        }
    }
    glyphs.clear();
    for (int from = 0; from < 100; from += 25) {
        std::string digits;
        for (int v = from; v < from + 25; ++v)
            digits += std::to_string(v / 10) + std::to_string(v % 10);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(digits, 20, 0, false, 0, "C", 0));
        test::BmpPicture pic = PictureOf(picture);
        for (int i = 0; i < 25; ++i) {
            int x = 10 + 11 * (i + 1);
            std::string g = GlyphWindow(pic, x, 11);
            // Two narrow digits in modules 0-3 and 5-8; modules 4, 9 and 10 stay white.
            for (int m : {4, 9, 10})
                EXPECT_EQ(GlyphWindow(pic, x + m, 1), std::string(9, '.')) << from + i << " module " << m;
            EXPECT_NE(GlyphWindow(pic, x, 4).find('#'), std::string::npos);
            EXPECT_NE(GlyphWindow(pic, x + 5, 4).find('#'), std::string::npos);
            EXPECT_TRUE(glyphs.insert(g).second) << "pair " << from + i;
        }
    }
    EXPECT_EQ(glyphs.size(), 100u);
}

std::vector<std::uint8_t> ImageOf(const CCode128Picture& p) {
    return {p.Image(), p.Image() + p.FileSize()};
}

TEST(Code128PictureTest, TurnsMovePixelsAsTheyShould) {
    struct {
        const char* text;
        const char* plan;
        bool noTextRow;
    } cases[] = {{"ABC123", nullptr, false}, {"abc123456", nullptr, true}, {"A", "A", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCode128Picture original;
        ASSERT_TRUE(original.Encode(c.text, 37, 0, c.noTextRow, 0, c.plan, 0));
        test::BmpPicture before = PictureOf(original);

        // Four quarter turns give the original back, byte for byte.
        CCode128Picture turning = original;
        for (int k = 1; k <= 4; ++k) {
            ASSERT_TRUE(turning.Turn(1));
            CCode128Picture direct;
            ASSERT_TRUE(direct.Encode(c.text, 37, 0, c.noTextRow, 0, c.plan, k % 4));
            EXPECT_EQ(ImageOf(direct), ImageOf(turning)) << "turn " << k;
        }
        EXPECT_EQ(ImageOf(turning), ImageOf(original));

        // A quarter turn clockwise: the left column becomes the top row, read from the bottom up.
        CCode128Picture quarter = original;
        ASSERT_TRUE(quarter.Turn(1));
        test::BmpPicture after = PictureOf(quarter);
        ASSERT_EQ(after.width, before.height);
        ASSERT_EQ(after.height, before.width);
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                ASSERT_EQ(after.Dark(before.height - 1 - y, x), before.Dark(x, y)) << x << "," << y;
        // A half turn: upside down and mirrored.
        CCode128Picture half = original;
        ASSERT_TRUE(half.Turn(2));
        test::BmpPicture flipped = PictureOf(half);
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                ASSERT_EQ(flipped.Dark(before.width - 1 - x, before.height - 1 - y), before.Dark(x, y));
    }
    // -1 is what a template without a direction passes: no turn.
    CCode128Picture none, minus;
    ASSERT_TRUE(none.Encode("AB12", 20, 0, false, 0, nullptr, 0));
    ASSERT_TRUE(minus.Encode("AB12", 20, 0, false, 0, nullptr, -1));
    EXPECT_EQ(ImageOf(minus), ImageOf(none));
}

TEST(Code128PictureTest, SaveReplacesUnsafeCharactersInTheFileNameOnly) {
    struct {
        const char* text;
        const char* folder;    // made inside the test folder
        const char* built;     // what the caller appends to the folder
        const char* written;   // what must be there afterwards
    } cases[] = {
        {"A/B", "out", "/A/B_N1.bmp", "/AsB_N1.bmp"},
        {"/", "out", "//_N1.bmp", "/s_N1.bmp"},                    // the text also matches every folder '/'
        {"A:B", "x/A:B", "/z_A:B.bmp", "/z_AcB.bmp"},              // the folder holds the text and keeps it
        {"A:B", "x/A:B", "/plain.bmp", "/plain.bmp"},              // text only in the folder: unchanged
        {"a<b>c?d:e|f*g\"h\\i", "out", "/a<b>c?d:e|f*g\"h\\i.bmp", "/agblcqdcepfagdhbi.bmp"},
        {"A/B", "out", "/A/B_x:y.bmp", "/AsB_xcy.bmp"},            // everything after the text too
        {"AB12", "out", "/x:AB12.bmp", "/x:AB12.bmp"},             // text without such characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::TempDir dir;
        std::filesystem::path folder = dir / c.folder;
        std::filesystem::create_directories(folder);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(c.text, 20, 0, false, 0, nullptr, 0));
        std::u16string written;
        ASSERT_TRUE(picture.Save(CodePage::Utf8ToUtf16(folder.string() + c.built), &written));
        std::string expected = folder.string() + c.written;
        EXPECT_EQ(CodePage::Utf16ToUtf8(written), expected);
        EXPECT_EQ(test::BmpPicture::FromFile(expected).bytes, ImageOf(picture));
        // Nothing else was written anywhere in the test folder.
        int files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1);
    }
    CCode128Picture picture;
    ASSERT_TRUE(picture.Encode("AB", 20, 0, false, 0, nullptr, 0));
    test::TempDir dir;
    EXPECT_FALSE(picture.Save(CodePage::Utf8ToUtf16((dir / "missing" / "AB.bmp").string())));
}

} // namespace
} // namespace orvik
