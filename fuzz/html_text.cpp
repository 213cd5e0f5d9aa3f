// The HTML text functions on a page: ConvertPageToGbk (in place, with and
// without folding accents), the walk over its table cells with
// NextTableCell, DecodeHtmlText of the page and of every cell in both code
// pages, and the replace helpers. The first byte: bit 0 folds accents,
// bit 1 decodes as UTF-8 (65001) instead of GBK.

#include <cstring>
#include <vector>

#include "common/FieldToText.h"
#include "platform/CodePage.h"
#include "server/HtmlText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool fold = (data[0] & 1) != 0;
    const int codePage = (data[0] & 2) != 0 ? 65001 : 936;
    std::string_view page = fuzz::AsText(data + 1, size - 1);

    // The whole conversion, as it would be without the in-place bound.
    std::u16string wide = CodePage::Utf8ToUtf16(page);
    if (fold)
        for (char16_t& c : wide)
            c = FoldAccentedLetter(c);
    const std::string expected = CodePage::Utf16ToGbk(wide);
    // Exactly the page and its terminator, so that a byte written past them is seen.
    std::vector<char> text(page.begin(), page.end());
    text.push_back('\0');
    std::size_t length = ConvertPageToGbk(text.data(), page.size(), fold);
    // GBK never takes more bytes than UTF-8: nothing of the page is cut.
    FUZZ_CHECK(length == expected.size());
    FUZZ_CHECK(std::memcmp(text.data(), expected.data(), length) == 0 && text[length] == 0);

    std::string_view gbk(text.data(), length);
    std::u16string decoded = DecodeHtmlText(gbk, codePage);
    // A reference or an entity is never shorter than what it stands for.
    FUZZ_CHECK(decoded.size() <= gbk.size());
    ReplaceAll(decoded, u"\u00A0", u" ");
    ReplaceAll(decoded, std::string_view("\xA1\xA1"), u" ");
    DeleteAll(decoded, u'\r');
    DeleteAll(decoded, u"\n\n");

    std::string_view rest = gbk;
    for (int cells = 0; cells < 4096; ++cells) {
        std::size_t end = 0;
        std::optional<std::string> cell = NextTableCell(rest, &end);
        if (!cell)
            break;
        // Every cell moves the search on, and never past the text.
        FUZZ_CHECK(end > 0 && end <= rest.size());
        // Plain text, trimmed of white space at both ends.
        FUZZ_CHECK(cell->empty() || (cell->front() != ' ' && cell->back() != ' '));
        std::u16string plain = DecodeHtmlText(*cell, codePage);
        FUZZ_CHECK(plain.size() <= cell->size());
        rest.remove_prefix(end);
    }
    return 0;
}
