// The Code 128 picture (CCode128Picture) driven by the input: the first byte
// sets the picture (bit 0 no text row, bits 1-3 the turn, -1 to 4, where 4
// must be refused; bit 4 a code-set plan is given; bit 5 the picture is
// saved), the second the bar height; then, with a plan, the plan up to the
// first line feed; the rest is the text.
//
// A picture that is not turned is read back here, bar row by bar row width,
// with the symbol table of ISO/IEC 15417 (bar and space widths), the check
// symbol and the code-set rules: it must carry exactly the text.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/MonoBitmap.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

// Bar, space, bar, space, bar, space widths of the symbols 0-105; 106 is the stop with its final bar.
constexpr const char* kWidths[107] = {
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
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

// The modules of a symbol as bits, the first module highest.
std::uint32_t Modules(const char* widths) {
    std::uint32_t bits = 0;
    bool bar = true;
    for (const char* w = widths; *w != '\0'; ++w, bar = !bar)
        for (int i = 0; i < *w - '0'; ++i)
            bits = bits << 1 | (bar ? 1u : 0u);
    return bits;
}

int SymbolOf(std::uint32_t modules) {
    for (int v = 0; v < 106; ++v)
        if (Modules(kWidths[v]) == modules)
            return v;
    return -1;
}

// The text a bar row carries, or nothing when it is not a valid symbol.
std::optional<std::string> ReadBars(const CCode128Picture& picture) {
    const std::uint8_t* row = picture.Image() + barcode::kBmpHeaderSize +
                              static_cast<std::size_t>(picture.Height() - 1) * picture.RowStride(); // the top row
    auto module = [&](int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; };
    const int width = picture.Width();
    for (int x = 0; x < 10; ++x)
        if (module(x) != 0 || module(width - 1 - x) != 0)
            return std::nullopt; // the quiet zones
    std::vector<int> values;
    int x = 10;
    for (;;) {
        if (x + 13 == width - 10) {
            std::uint32_t stop = 0;
            for (int i = 0; i < 13; ++i)
                stop = stop << 1 | module(x + i);
            if (stop != Modules(kWidths[106]))
                return std::nullopt;
            break;
        }
        if (x + 11 > width - 10)
            return std::nullopt;
        std::uint32_t bits = 0;
        for (int i = 0; i < 11; ++i)
            bits = bits << 1 | module(x + i);
        int value = SymbolOf(bits);
        if (value < 0)
            return std::nullopt;
        values.push_back(value);
        x += 11;
    }
    if (values.size() < 2 || values[0] < 103)
        return std::nullopt;
    int sum = values[0];
    for (std::size_t i = 1; i + 1 < values.size(); ++i)
        sum += static_cast<int>(i) * values[i];
    if (sum % 103 != values.back())
        return std::nullopt;

    char set = static_cast<char>('A' + values[0] - 103);
    std::string text;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        int v = values[i];
        if (set == 'C') {
            if (v < 100)
                text += static_cast<char>('0' + v / 10), text += static_cast<char>('0' + v % 10);
            else
                set = v == 100 ? 'B' : v == 101 ? 'A' : '?';
        } else if (v == 99) {
            set = 'C';
        } else if (v == 100 && set == 'A') {
            set = 'B';
        } else if (v == 101 && set == 'B') {
            set = 'A';
        } else if (set == 'A' && v < 64) {
            text += static_cast<char>(v + 32);
        } else if (set == 'B' && v < 95) {
            text += static_cast<char>(v + 32);
        } else {
            return std::nullopt; // control characters, FNC and shift: never written for a text
        }
        if (set == '?')
            return std::nullopt;
    }
    return text;
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void CheckImage(const CCode128Picture& picture) {
    const std::uint8_t* image = picture.Image();
    FUZZ_CHECK(picture.FileSize() > barcode::kBmpHeaderSize && picture.FileSize() <= CCode128Picture::kMaxImageBytes);
    FUZZ_CHECK(image[0] == 'B' && image[1] == 'M' && Le32(image + 2) == static_cast<std::uint32_t>(picture.FileSize()));
    FUZZ_CHECK(Le32(image + 18) == static_cast<std::uint32_t>(picture.Width()) &&
               Le32(image + 22) == static_cast<std::uint32_t>(picture.Height()));
    FUZZ_CHECK(picture.RowStride() == barcode::RowBytes(picture.Width()));
    FUZZ_CHECK(picture.FileSize() == barcode::kBmpHeaderSize + picture.RowStride() * picture.Height());
}

// The text's characters that a file name cannot carry are replaced from the
// text's place in the name on; the folder stays the folder.
void CheckSafePath(const CCode128Picture& picture, std::string_view text) {
    const std::u16string folder = u"/fuzz/bc";
    std::u16string path = folder + u"/" + CodePage::GbkToUtf16(text) + u".bmp";
    std::u16string safe = picture.SafePath(path);
    FUZZ_CHECK(safe.size() == path.size());
    FUZZ_CHECK(safe.compare(0, folder.size() + 1, folder + u"/") == 0);
    FUZZ_CHECK(safe.find(u'/', folder.size() + 1) == std::u16string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool noTextRow = data[0] & 1;
    const int turn = ((data[0] >> 1) & 7) % 6 - 1;
    const bool withPlan = data[0] & 16;
    const bool save = data[0] & 32;
    const int barHeight = data[1];
    std::string_view rest = fuzz::AsText(data + 2, size - 2);
    std::string plan;
    if (withPlan) {
        std::size_t end = rest.find('\n');
        plan = std::string(rest.substr(0, end));
        plan = plan.substr(0, plan.find('\0'));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string_view text = rest;

    static CCode128Picture picture; // 32 KiB of buffers: made once
    bool encoded = picture.Encode(text, barHeight, 0, noTextRow, 0, withPlan ? plan.c_str() : nullptr, turn);
    bool acceptable = !text.empty() && text.size() <= 60 && turn >= -1 && turn <= 3;
    for (char c : text)
        acceptable = acceptable && static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127;
    FUZZ_CHECK(acceptable || !encoded);
    if (!encoded) {
        FUZZ_CHECK(picture.FileSize() == 0); // no picture left
        return 0;
    }
    FUZZ_CHECK(std::string_view(picture.Text()) == text);
    CheckImage(picture);
    if (turn <= 0) {
        // The bars carry the whole text, or with a plan that ends early (text
        // left after its last segment is not encoded) a part of it, never none.
        std::optional<std::string> read = ReadBars(picture);
        FUZZ_CHECK(read.has_value() && !read->empty());
        FUZZ_CHECK(withPlan ? text.substr(0, read->size()) == *read : *read == text);
    }
    CheckSafePath(picture, text);
    const int width = picture.Width();
    const int height = picture.Height();
    FUZZ_CHECK(picture.Turn(1));
    FUZZ_CHECK((picture.Width() == height && picture.Height() == width) ||
               (picture.Width() == width && picture.Height() == height)); // too large to turn: as drawn
    CheckImage(picture);
    FUZZ_CHECK(!picture.Turn(4));
    if (save) {
        const std::string folder = (fuzz::ScratchDir::Path() / "bc").string();
        static const bool made = std::filesystem::create_directories(folder);
        (void)made;
        std::u16string written;
        FUZZ_CHECK(picture.Save(CodePage::Utf8ToUtf16(folder + "/") + CodePage::GbkToUtf16(text) + u".bmp", &written));
        std::filesystem::path file(CodePage::Utf16ToUtf8(written));
        FUZZ_CHECK(file.parent_path() == folder);
        std::error_code ec;
        FUZZ_CHECK(std::filesystem::file_size(file, ec) == static_cast<std::uintmax_t>(picture.FileSize()));
        std::filesystem::remove(file, ec);
    }
    return 0;
}
