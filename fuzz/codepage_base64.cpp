// The code page conversions and Base64, on the input read every way at once:
// as GBK, as UTF-8, as UTF-16LE and as Base64 text. The round trips that
// must hold are checked:
//   UTF-16 that GBK holds -> GBK -> UTF-16 gives it back (GBK decodes only to
//     characters it can encode again, so every decoded text is such a text);
//   UTF-8 -> UTF-16 -> UTF-8 gives valid UTF-8 back unchanged;
//   UTF-16 -> UTF-8 -> UTF-16 gives it back with lone surrogates as U+FFFD;
//   Base64 encode -> decode is the identity, with or without line breaks;
// and the character walk: CutAtCharBoundary ends on a boundary NextCharEnd reaches.

#include <algorithm>

#include "common/Base64.h"
#include "platform/CodePage.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

void CheckGbk(std::string_view bytes) {
    std::u16string wide = CodePage::GbkToUtf16(bytes);
    FUZZ_CHECK(wide.size() <= bytes.size());
    FUZZ_CHECK(wide.find(u'\uFFFD') == std::u16string::npos); // GBK's own failures are '?'
    std::string again;
    FUZZ_CHECK(CodePage::TryUtf16ToGbk(wide, again));
    FUZZ_CHECK(CodePage::GbkToUtf16(again) == wide);
    FUZZ_CHECK(CodePage::Utf16ToGbk(wide) == again && CodePage::GbkLength(wide) == again.size());
    FUZZ_CHECK(CodePage::GbkToUtf8(bytes) == CodePage::Utf16ToUtf8(wide));

    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - bytes.size() / 3,
                              bytes.size() + 1}) {
        std::size_t cut = CodePage::CutAtCharBoundary(bytes, limit);
        FUZZ_CHECK(cut <= std::min(limit, bytes.size()));
        std::size_t pos = 0;
        while (pos < cut)
            pos = CodePage::NextCharEnd(bytes, pos);
        FUZZ_CHECK(pos == cut);
        // The largest such length: the next character would not fit.
        FUZZ_CHECK(cut == bytes.size() || CodePage::NextCharEnd(bytes, cut) > limit);
    }
}

void CheckUtf8(std::string_view bytes) {
    std::u16string wide = CodePage::Utf8ToUtf16(bytes);
    FUZZ_CHECK(wide.size() <= bytes.size());
    std::string utf8 = CodePage::Utf16ToUtf8(wide);
    FUZZ_CHECK(CodePage::Utf8ToUtf16(utf8) == wide);
    if (wide.find(u'\uFFFD') == std::u16string::npos)
        FUZZ_CHECK(utf8 == bytes); // nothing was ill-formed
    (void)CodePage::Utf8ToGbk(bytes);
}

void CheckUtf16(std::u16string_view text) {
    std::u16string expected(text);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        char16_t c = expected[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < expected.size() && expected[i + 1] >= 0xDC00 && expected[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            expected[i] = u'\uFFFD';
    }
    FUZZ_CHECK(CodePage::Utf8ToUtf16(CodePage::Utf16ToUtf8(text)) == expected);

    std::string gbk;
    bool held = CodePage::TryUtf16ToGbk(text, gbk);
    std::string lossy = CodePage::Utf16ToGbk(text);
    FUZZ_CHECK(CodePage::GbkLength(text) == lossy.size());
    if (held) {
        FUZZ_CHECK(lossy == gbk);
        FUZZ_CHECK(CodePage::GbkToUtf16(gbk) == text);
    }
}

void CheckBase64(std::string_view bytes) {
    for (int groupsPerLine : {0, 1, 19}) {
        std::string text = Base64Encode(bytes, groupsPerLine);
        std::size_t groups = (bytes.size() + 2) / 3;
        std::size_t breaks = groupsPerLine > 0 ? groups / static_cast<std::size_t>(groupsPerLine) : 0;
        FUZZ_CHECK(text.size() == groups * 4 + breaks * 2);
        std::string decoded;
        FUZZ_CHECK(Base64Decode(text, decoded));
        FUZZ_CHECK(decoded == bytes);
    }
    // The input as Base64 text: what decodes must encode and decode to the same bytes.
    std::string decoded;
    if (Base64Decode(bytes, decoded)) {
        std::string again;
        FUZZ_CHECK(Base64Decode(Base64Encode(decoded), again) && again == decoded);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::AsText(data, size);
    CheckGbk(bytes);
    CheckUtf8(bytes);
    CheckUtf16(fuzz::Utf16FromBytes(bytes));
    CheckBase64(bytes);
    return 0;
}
