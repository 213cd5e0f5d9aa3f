// The QR symbol (CQrSymbol) driven by the input: the first byte sets the
// level (bits 0-1), the mask (bits 2-4), whether a requested version may
// grow (bit 5), whether the picture is saved (bit 6) and, with bit 7, a value
// out of range that must be refused; the second byte the version (0-41,
// 41 out of range; bit 7: the text runs to its terminating zero instead of
// its length); the third the module size (signed); the rest is the text.
//
// An encoded symbol is checked against the structure every QR reader relies
// on, worked out here from the standard: its size, the codeword count of its
// version, the finder and timing patterns, the dark module, and the format
// and version information (level, mask and version as BCH codes, both copies).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printing/barcode/MonoBitmap.h"
#include "printing/barcode/QrSymbol.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

// Data and error-correction modules of a version, as codewords.
int TotalCodewords(int version) {
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        int alignments = version / 7 + 2;
        modules -= (25 * alignments - 10) * alignments - 55;
        if (version >= 7)
            modules -= 36;
    }
    return modules / 8;
}

// The remainder of data * x^(degree) divided by the generator, appended to data.
std::uint32_t BchCode(std::uint32_t data, std::uint32_t generator, int degree) {
    std::uint32_t value = data << degree;
    for (int bit = 31; bit >= degree; --bit)
        if (value & (1u << bit))
            value ^= generator << (bit - degree);
    return data << degree | value;
}

std::uint32_t FormatBits(int level, int mask) {
    static constexpr std::uint32_t kLevelBits[] = {1, 0, 3, 2}; // L, M, Q, H
    return BchCode(kLevelBits[level] << 3 | static_cast<std::uint32_t>(mask), 0x537, 10) ^ 0x5412;
}

bool Dark(const CQrSymbol& s, int x, int y) { return s.IsDark(y, x); } // column, row

void CheckFinder(const CQrSymbol& s, int left, int top) {
    for (int dy = -1; dy <= 7; ++dy) {
        for (int dx = -1; dx <= 7; ++dx) {
            int x = left + dx, y = top + dy;
            if (x < 0 || y < 0 || x >= s.ModuleCount() || y >= s.ModuleCount())
                continue;
            int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            // Dark centre of 3 x 3, white ring, dark ring, white separator.
            FUZZ_CHECK(Dark(s, x, y) == (ring != 2 && ring != 4));
        }
    }
}

void CheckStructure(const CQrSymbol& s, int level, int mask) {
    const int v = s.GetVersion();
    const int n = s.ModuleCount();
    FUZZ_CHECK(n == 4 * v + 17);
    FUZZ_CHECK(static_cast<int>(s.Codewords().size()) == TotalCodewords(v));
    CheckFinder(s, 0, 0);
    CheckFinder(s, n - 7, 0);
    CheckFinder(s, 0, n - 7);
    for (int i = 8; i < n - 8; ++i) {
        FUZZ_CHECK(Dark(s, i, 6) == (i % 2 == 0));
        FUZZ_CHECK(Dark(s, 6, i) == (i % 2 == 0));
    }
    FUZZ_CHECK(Dark(s, 8, n - 8));

    const std::uint32_t format = FormatBits(level, mask);
    auto bit = [](std::uint32_t bits, int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i)
        FUZZ_CHECK(Dark(s, 8, i) == bit(format, i));
    FUZZ_CHECK(Dark(s, 8, 7) == bit(format, 6));
    FUZZ_CHECK(Dark(s, 8, 8) == bit(format, 7));
    FUZZ_CHECK(Dark(s, 7, 8) == bit(format, 8));
    for (int i = 9; i < 15; ++i)
        FUZZ_CHECK(Dark(s, 14 - i, 8) == bit(format, i));
    for (int i = 0; i < 8; ++i)
        FUZZ_CHECK(Dark(s, n - 1 - i, 8) == bit(format, i));
    for (int i = 8; i < 15; ++i)
        FUZZ_CHECK(Dark(s, 8, n - 15 + i) == bit(format, i));

    if (v >= 7) {
        const std::uint32_t version = BchCode(static_cast<std::uint32_t>(v), 0x1F25, 12);
        for (int i = 0; i < 18; ++i) {
            int a = n - 11 + i % 3, b = i / 3;
            FUZZ_CHECK(Dark(s, a, b) == bit(version, i));
            FUZZ_CHECK(Dark(s, b, a) == bit(version, i));
        }
    }
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void CheckPicture(const CQrSymbol& s, int moduleSize) {
    std::span<const std::uint8_t> picture = s.Picture();
    FUZZ_CHECK(picture.size() > static_cast<std::size_t>(barcode::kBmpHeaderSize));
    FUZZ_CHECK(picture[0] == 'B' && picture[1] == 'M' && Le32(&picture[2]) == picture.size());
    std::uint32_t side = Le32(&picture[18]);
    FUZZ_CHECK(Le32(&picture[22]) == side);
    // Whole modules, a quiet zone of four on every side, never larger than asked.
    const std::uint32_t modules = static_cast<std::uint32_t>(s.ModuleCount() + 8);
    FUZZ_CHECK(side % modules == 0 && side / modules >= 1 && side / modules <= static_cast<std::uint32_t>(moduleSize));
    // The pixel rows: square in row bits.
    std::uint32_t stride = static_cast<std::uint32_t>(barcode::RowBytes(static_cast<int>(side)));
    FUZZ_CHECK(picture.size() == barcode::kBmpHeaderSize + static_cast<std::size_t>(stride) * 8 * stride);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    int level = data[0] & 3;
    int mask = (data[0] >> 2) & 7;
    const bool allowLarger = data[0] & 32;
    const bool save = data[0] & 64;
    int version = (data[1] & 0x7F) % 42;
    if (data[0] & 128) {
        // One value out of range, chosen by the others.
        if (data[1] & 1)
            level = (data[1] & 2) ? -1 : 4;
        else
            mask = (data[1] & 2) ? -1 : 8;
    }
    const bool toTerminator = data[1] & 128;
    const int moduleSize = static_cast<std::int8_t>(data[2]);
    std::string text(fuzz::AsText(data + 3, size - 3));
    const int length = toTerminator ? 0 : static_cast<int>(text.size());
    const int textLength = toTerminator ? static_cast<int>(std::strlen(text.c_str())) : length;

    static CQrSymbol symbol; // 40 KiB of matrix and buffers: made once
    bool encoded = symbol.Encode(level, version, allowLarger, mask, text.c_str(), length);
    const bool inRange = level >= 0 && level <= 3 && mask >= 0 && mask <= 7 && version <= 40;
    FUZZ_CHECK(inRange || !encoded);
    if (textLength == 0)
        FUZZ_CHECK(!encoded);
    if (!encoded)
        return 0;
    FUZZ_CHECK(symbol.GetLevel() == level && symbol.GetMask() == mask);
    const int v = symbol.GetVersion();
    FUZZ_CHECK(v >= 1 && v <= 40);
    if (version > 0)
        FUZZ_CHECK(allowLarger ? v >= version : v == version);
    int segmentBytes = 0;
    for (const CQrSymbol::Segment& segment : symbol.Segments())
        segmentBytes += segment.length;
    FUZZ_CHECK(segmentBytes == textLength); // every byte of the text, once
    CheckStructure(symbol, level, mask);

    bool drawn = symbol.Draw(moduleSize);
    FUZZ_CHECK(drawn == (moduleSize > 0));
    if (drawn)
        CheckPicture(symbol, moduleSize);
    if (save && drawn) {
        const std::filesystem::path file = fuzz::ScratchDir::Path() / "qr.bmp";
        FUZZ_CHECK(symbol.Save(file, moduleSize));
        std::error_code ec;
        FUZZ_CHECK(std::filesystem::file_size(file, ec) == symbol.Picture().size());
    }
    return 0;
}
