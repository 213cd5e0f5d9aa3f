#include "common/FieldEncoding.h"

#include "common/Base64.h"
#include "platform/CodePage.h"

namespace orvik {

namespace {
bool IsMark(char c) { return c == kBel || c == kAck; }
} // namespace

std::string EncodeFieldText(std::u16string_view typed, std::size_t size) {
    if (size == 0)
        return {};
    // NUL would end the field early, and a leading BEL or ACK would read back
    // as the mark of the Base64 form: those three become "?", as in every
    // other field.
    std::u16string text(typed);
    for (char16_t& c : text)
        if (c == 0x00 || c == 0x06 || c == 0x07)
            c = u'?';
    // Nothing is cut here: the caller checks the length of the whole result
    // against its field, so a text too long is refused, never shortened.
    std::string gbk;
    if (CodePage::TryUtf16ToGbk(text, gbk))
        return gbk;
    std::string encoded = std::string(1, kBel) + Base64Encode(CodePage::Utf16ToUtf8(text));
    if (encoded.size() < size)
        return encoded;
    return CodePage::Utf16ToGbk(text);
}

std::u16string DecodeFieldText(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    if (!value.empty() && IsMark(value[0])) {
        std::string bytes;
        if (Base64Decode(value.substr(1), bytes))
            return CodePage::Utf8ToUtf16(bytes);
    }
    return CodePage::GbkToUtf16(value);
}

} // namespace orvik
