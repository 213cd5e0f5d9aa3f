// The text escapes that put operator text into the server's statements:
// EscapeSqlText (GBK bytes between single quotes), EscapeQueryText (a query
// condition, UTF-16, sent as GBK) and PlainFieldText (values between line
// feeds). The input is the text: as bytes for the first and last, as
// UTF-16LE for the query text.
//
// The property: an escaped text placed inside a single-quoted literal never
// ends that literal before its closing quote. The literal is read the way a
// GBK reader takes it (the code page's own rule, as the server and
// CodePage::GbkToUtf16 read it): a lead byte 0x81-0xFE with a trail byte
// 0x40-0x7E or 0x80-0xFE is one character; a quote is never a trail byte, so
// a lead byte before a quote, or at the end of the text, stands alone. The
// statements have no backslash escapes (doubling is the only escape), so a
// backslash is an ordinary character here.

#include <algorithm>

#include "platform/CodePage.h"
#include "server/Envelope.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

// Reads `'` + text + `'`; true when the literal ends exactly at the closing quote.
bool StaysInsideLiteral(std::string_view text) {
    const std::string literal = std::string(text) + '\'';
    const std::size_t closing = literal.size() - 1;
    for (std::size_t i = 0; i < literal.size();) {
        const auto c = static_cast<unsigned char>(literal[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < literal.size()) {
            const auto t = static_cast<unsigned char>(literal[i + 1]);
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
                i += 2; // one double-byte character
                continue;
            }
        }
        if (c == '\'') {
            if (i == closing)
                return true;
            if (i + 1 < closing && literal[i + 1] == '\'') {
                i += 2; // a doubled quote stands for one
                continue;
            }
            return false; // an unpaired quote ends the literal early
        }
        ++i;
    }
    return false;
}

void CheckSqlText(std::string_view gbk) {
    std::string escaped = EscapeSqlText(gbk);
    FUZZ_CHECK(StaysInsideLiteral(escaped));
    // No byte that frames the envelope or a reply, but the leading foreign-text marker.
    FUZZ_CHECK(escaped.find('\0') == std::string::npos);
    FUZZ_CHECK(escaped.find('\a') == std::string::npos);
    FUZZ_CHECK(escaped.find('\x06', 1) == std::string::npos);
}

void CheckQueryText(std::u16string_view text) {
    std::u16string escaped = EscapeQueryText(text);
    FUZZ_CHECK(std::none_of(escaped.begin(), escaped.end(), [](char16_t c) { return c < 0x20; }));
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == u'\'') {
            FUZZ_CHECK(i + 1 < escaped.size() && escaped[i + 1] == u'\'');
            ++i;
        }
    }
    // As the server gets it.
    FUZZ_CHECK(StaysInsideLiteral(CodePage::Utf16ToGbk(escaped)));
}

void CheckPlainText(std::string_view gbk) {
    std::string plain = PlainFieldText(gbk);
    FUZZ_CHECK(plain.size() == gbk.substr(0, gbk.find('\0')).size()); // up to the first zero byte
    FUZZ_CHECK(std::none_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::AsText(data, size);
    CheckSqlText(bytes);
    CheckQueryText(fuzz::Utf16FromBytes(bytes));
    CheckPlainText(bytes);
    return 0;
}
