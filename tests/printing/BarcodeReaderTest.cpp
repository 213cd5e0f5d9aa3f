// The pictures are read back by tools that share nothing with our encoder: zbarimg (zbar-tools)
// decodes them, and python3-qrcode builds the same QR symbols from our segments so the module
// matrices can be compared cell by cell.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/BmpPicture.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/QrSymbol.h"
#include "printing/barcode/ScaledPicture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// What zbarimg reads from one picture, as raw bytes.
std::string ZbarBinary(const std::filesystem::path& file) {
    return test::RunCommand("zbarimg --raw -q -Sbinary " + Quoted(file) + " 2>/dev/null");
}

// A Code 128 picture is drawn one pixel per module and enlarged by the printer; zbar needs about two
// pixels per module, so the test enlarges it the same way before reading (as a grey map).
void WriteEnlarged(const test::BmpPicture& pic, const std::filesystem::path& file, int factor) {
    std::ofstream out(file, std::ios::binary);
    out << "P5 " << pic.width * factor << " " << pic.height * factor << " 255\n";
    std::string row;
    for (int y = 0; y < pic.height; ++y) {
        row.clear();
        for (int x = 0; x < pic.width; ++x)
            row.append(static_cast<std::size_t>(factor), pic.Dark(x, y) ? '\0' : '\xff');
        for (int k = 0; k < factor; ++k)
            out << row;
    }
}

TEST(BarcodeReaderTest, ZbarDecodesEveryCode128Picture) {
    struct Text {
        std::string text;
        const char* plan;
    };
    std::vector<Text> texts;
    std::string setB;
    for (int c = 32; c < 127; ++c)
        setB += static_cast<char>(c);
    texts.push_back({setB.substr(0, 48), "B"});
    texts.push_back({setB.substr(48), "B"});
    for (int from = 0; from < 100; from += 25) {
        std::string digits;
        for (int v = from; v < from + 25; ++v)
            digits += std::to_string(v / 10) + std::to_string(v % 10);
        texts.push_back({digits, "C"});
    }
    for (const char* t : {"ABC123", "123456789012", "abc123456", "AB1234567890123", "Waybill 2026-0001 x"})
        texts.push_back({t, nullptr});

    test::TempDir dir;
    std::string files;
    std::vector<std::string> expected;
    int n = 0;
    for (const Text& t : texts) {
        for (int turn = 0; turn <= 3; ++turn) {
            for (int height : {20, 150}) {
                CCode128Picture picture;
                ASSERT_TRUE(picture.Encode(t.text, height, 0, height == 150, 0, t.plan, turn)) << t.text;
                std::filesystem::path file = dir / ("c" + std::to_string(n++) + ".pgm");
                WriteEnlarged(test::BmpPicture(picture.Image(), static_cast<std::size_t>(picture.FileSize())), file, 2);
                files += " " + Quoted(file);
                expected.push_back(t.text);
            }
        }
    }
    // One run for all pictures: zbarimg writes one line per decoded picture, in the order given.
    std::istringstream out(test::RunCommand("zbarimg --raw -q" + files + " 2>/dev/null"));
    std::vector<std::string> decoded;
    for (std::string line; std::getline(out, line);)
        decoded.push_back(line);
    EXPECT_EQ(decoded, expected);
}

// A GBK text of exactly `bytes` bytes, all of the 8-bit class: Chinese characters, and one lower-case
// letter when the count is odd.
std::string GbkText(int bytes) {
    const std::string chars = CodePage::Utf8ToGbk("顺丰快递单号收件人地址电话");
    std::string text;
    for (std::size_t i = 0; static_cast<int>(text.size()) + 1 < bytes; i = (i + 2) % chars.size())
        text += chars.substr(i, 2);
    if (static_cast<int>(text.size()) < bytes)
        text += 'k';
    return text;
}

struct Capacity {
    int version;
    int bytes[4];  // 8-bit capacity at L, M, Q, H (ISO/IEC 18004, table 7)
};
constexpr Capacity kCapacities[] = {
    {1, {17, 14, 11, 7}},        {2, {32, 26, 20, 14}},       {7, {154, 122, 86, 64}},
    {10, {271, 213, 151, 119}},  {27, {1465, 1125, 805, 625}}, {40, {2953, 2331, 1663, 1273}},
};

TEST(BarcodeReaderTest, ZbarDecodesQrSymbolsAcrossVersionsAndLevels) {
    test::TempDir dir;
    int moduleSize = 2;
    for (const Capacity& c : kCapacities) {
        for (int level = 0; level < 4; ++level) {
            SCOPED_TRACE("version " + std::to_string(c.version) + " level " + "LMQH"[level]);
            // A text that fills the version exactly is given that version; one byte more needs the next.
            std::string text = GbkText(c.bytes[level]);
            CQrSymbol symbol;
            ASSERT_TRUE(symbol.Encode(level, 0, true, 0, text.data(), static_cast<int>(text.size())));
            EXPECT_EQ(symbol.GetVersion(), c.version);
            if (c.version < 40) {
                std::string more = GbkText(c.bytes[level] + 1);
                CQrSymbol larger;
                ASSERT_TRUE(larger.Encode(level, 0, true, 0, more.data(), static_cast<int>(more.size())));
                EXPECT_EQ(larger.GetVersion(), c.version + 1);
            }
            std::filesystem::path file = dir / ("q" + std::to_string(c.version) + "LMQH"[level] + ".bmp");
            ASSERT_TRUE(symbol.Save(file, moduleSize));
            EXPECT_EQ(ZbarBinary(file), text);
            moduleSize = moduleSize % 4 + 2;  // 2, 3, 4 in turn
        }
    }
}

TEST(BarcodeReaderTest, ZbarReadsGbkBytesInTheShiftJisRangeUnchanged) {
    // 丂 (81 40) and 噢 (E0 DE) look like Shift JIS Kanji pairs; as 8-bit bytes they come back as sent.
    const std::string text = CodePage::Utf8ToGbk("丂噢 收件人 ABC-123 电话 13800138000");
    ASSERT_EQ(text.substr(0, 4), "\x81\x40\xE0\xDE");
    test::TempDir dir;
    for (int level = 0; level < 4; ++level) {
        CQrSymbol symbol;
        ASSERT_TRUE(symbol.Encode(level, 0, true, 0, text.data(), static_cast<int>(text.size())));
        ASSERT_TRUE(symbol.Save(dir / "gbk.bmp", 3));
        EXPECT_EQ(ZbarBinary(dir / "gbk.bmp"), text) << level;
    }
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

TEST(BarcodeReaderTest, Python3QrcodeBuildsTheSameMatrixFromOurSegments) {
    struct Symbol {
        int level;
        int version;  // 0: smallest
        int mask;
        std::string text;
    };
    std::vector<Symbol> symbols;
    for (const Capacity& c : kCapacities)
        for (int level = 0; level < 4; ++level)
            symbols.push_back({level, 0, 0, GbkText(c.bytes[level])});
    for (const char* t : {"01234567", "HELLO WORLD", "AB12", "1111111A", "A123B", "xA123", "123Ax", "a1111111Aa",
                          "ab1234567CD", "https://orvik.example/t?n=EC000123456789&k=7"})
        symbols.push_back({1, 0, 0, t});
    symbols.push_back({1, 10, 0, "1111111A"});
    symbols.push_back({0, 0, 0, std::string(2957, '7')});
    std::string alternating;
    for (int i = 0; i < 2000; ++i)
        alternating += "1A";
    symbols.push_back({0, 0, 0, alternating});
    // Every mask, with version information (version 7 and up).
    for (int mask = 0; mask < 8; ++mask)
        symbols.push_back({2, 8, mask, CodePage::Utf8ToGbk("收件人 ZHANG SAN 13800138000 上海市")});

    std::string input;
    std::vector<CQrSymbol> ours(symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = symbols[i];
        ASSERT_TRUE(ours[i].Encode(s.level, s.version, false, s.mask, s.text.data(), static_cast<int>(s.text.size())))
            << i;
        input += std::string(1, "LMQH"[s.level]) + " " + std::to_string(ours[i].GetVersion()) + " " +
                 std::to_string(s.mask);
        std::size_t at = 0;
        for (const CQrSymbol::Segment& seg : ours[i].Segments()) {
            char mode = seg.mode == CQrSymbol::ModeNumeric ? 'N' : seg.mode == CQrSymbol::ModeAlphanumeric ? 'A' : 'B';
            input += std::string(" ") + mode + ":" + Hex(s.text.substr(at, static_cast<std::size_t>(seg.length)));
            at += static_cast<std::size_t>(seg.length);
        }
        ASSERT_EQ(at, s.text.size());
        input += "\n";
    }
    test::TempDir dir;
    std::ofstream(dir / "symbols.txt") << input;
    int status = 0;
    std::istringstream out(test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/qr_matrix.py < " +
                                                Quoted(dir / "symbols.txt"),
                                            &status));
    ASSERT_EQ(status, 0);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(out, line)) << i;
        const CQrSymbol& s = ours[i];
        std::string matrix;
        for (int r = 0; r < s.ModuleCount(); ++r)
            for (int c = 0; c < s.ModuleCount(); ++c)
                matrix += s.IsDark(r, c) ? '1' : '0';
        EXPECT_EQ(line, matrix) << "symbol " << i << ": version " << s.GetVersion() << " level " << s.GetLevel()
                                << " mask " << s.GetMask();
    }
}

// The picture the print fills place: enlarged by a whole factor, with the
// resolution that keeps its printed size; read as the file it is.
TEST(BarcodeReaderTest, ZbarReadsTheEnlargedPictureAsWritten) {
    test::TempDir dir;
    struct Case {
        const char* text;
        int turn;
    };
    const Case cases[] = {{"EC202612150001", -1}, {"ZD-12345/A", 1}, {"REF9", 2}, {"BG777000123", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCode128Picture picture;
        ASSERT_TRUE(picture.Encode(c.text, 50, 0, true, 0, nullptr, c.turn));
        auto file = dir / "scaled.bmp";
        ASSERT_TRUE(SaveScaledMonoBmp(picture.Image(), static_cast<std::size_t>(picture.FileSize()),
                                      kPrintedPixelsPerModule, file));
        test::BmpPicture scaled = test::BmpPicture::FromFile(file.string());
        EXPECT_EQ(scaled.width, picture.Width() * kPrintedPixelsPerModule);
        EXPECT_EQ(scaled.height, picture.Height() * kPrintedPixelsPerModule);
        EXPECT_EQ(ZbarBinary(file), std::string(c.text));
    }
    std::vector<std::uint8_t> bytes = ScaleMonoBmp(nullptr, 0, 4);
    EXPECT_TRUE(bytes.empty());
    CCode128Picture picture;
    ASSERT_TRUE(picture.Encode("ABC", 20, 0, true, 0, nullptr, 0));
    bytes = ScaleMonoBmp(picture.Image(), static_cast<std::size_t>(picture.FileSize()), 3);
    ASSERT_GT(bytes.size(), 62u);
    // 96 dots per inch, three pixels a dot: 11,339 pixels per metre.
    EXPECT_EQ(bytes[38] | bytes[39] << 8, 11339);
    EXPECT_TRUE(ScaleMonoBmp(picture.Image(), 40, 3).empty()) << "cut short";
}

} // namespace
} // namespace orvik
