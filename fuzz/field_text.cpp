// Form texts into record fields and back: FieldToText in both reference
// modes, and the field text encoding of the foreign-text fields
// (EncodeFieldText / DecodeFieldText). The input is: one option byte (bit 0
// reference mode, bits 1-7 pick the field size), one byte for the minimum
// length, then the text as UTF-16LE. The raw bytes after the option bytes
// are also decoded as a stored field.

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/Base64.h"
#include "common/FieldEncoding.h"
#include "common/FieldToText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/HtmlText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000; }

bool HasLoneSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

void CheckFieldToText(std::u16string text, std::size_t fieldSize, int minimum, ReferenceMode mode) {
    std::u16string trimmed = text;
    TrimBlanks(trimmed);
    FUZZ_CHECK(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())));
    std::optional<std::string> bytes = ConvertFieldText(trimmed, mode);

    std::vector<char> field(fieldSize, '#');
    const int maximum = static_cast<int>(fieldSize) + 3; // more than the field holds: the field's size wins
    RecordingPrompt prompt;
    bool stored = FieldToText(text, field, minimum, maximum, u"收件人", mode, prompt);
    FUZZ_CHECK(text == trimmed); // trimmed in place, stored or not
    if (!stored) {
        // Refused with one message; the field as it was.
        FUZZ_CHECK(prompt.Entries().size() == 1);
        FUZZ_CHECK(std::all_of(field.begin(), field.end(), [](char c) { return c == '#'; }));
        return;
    }
    FUZZ_CHECK(prompt.Entries().empty() && bytes.has_value());
    FUZZ_CHECK(static_cast<int>(bytes->size()) >= minimum && bytes->size() < fieldSize);
    FUZZ_CHECK(std::memcmp(field.data(), bytes->data(), bytes->size()) == 0);
    FUZZ_CHECK(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(bytes->size()), field.end(),
                           [](char c) { return c == '\0'; }));
    // NUL would end the field early, BEL and ACK frame the envelope and the replies.
    FUZZ_CHECK(bytes->find_first_of(std::string_view("\0\a\x06", 3)) == std::string::npos);
}

// Reference mode keeps what GBK holds as double-byte characters and writes
// the rest as references, which the HTML text decoder reads back.
void CheckReferences(std::u16string_view text) {
    if (text.find(u'&') != std::u16string_view::npos)
        return; // a typed "&#...;" is read back as what it names
    std::optional<std::string> bytes = ConvertFieldText(text, ReferenceMode::On);
    if (!bytes)
        return; // longer than the reference buffer: refused, not cut
    std::u16string expected(text);
    for (char16_t& c : expected)
        if (c == 0 || c == 6 || c == 7)
            c = u'?';
    FUZZ_CHECK(DecodeHtmlText(*bytes, 936) == expected);
}

// What the encoding gives decodes to the same text, whenever it is lossless:
// in GBK when GBK holds the text (never cut: the caller refuses a text too
// long for its field), otherwise as BEL and Base64 when that fits (and the
// text has no lone surrogate, which UTF-8 cannot carry), else GBK with "?".
// NUL, ACK and BEL are given as "?", as in every field.
void CheckFieldEncoding(std::u16string_view typed, std::size_t size) {
    std::string stored = EncodeFieldText(typed, size);
    if (size == 0) {
        FUZZ_CHECK(stored.empty());
        return;
    }
    std::u16string text(typed);
    for (char16_t& c : text)
        if (c == 0 || c == 6 || c == 7)
            c = u'?';
    std::string gbk;
    bool lossless;
    if (CodePage::TryUtf16ToGbk(text, gbk)) {
        FUZZ_CHECK(stored == gbk); // whole, however long
        lossless = true;
    } else {
        const bool foreign = 1 + Base64Encode(CodePage::Utf16ToUtf8(text)).size() < size;
        FUZZ_CHECK(foreign ? stored[0] == '\a' : stored == CodePage::Utf16ToGbk(text));
        lossless = foreign && !HasLoneSurrogate(text);
    }
    if (lossless)
        FUZZ_CHECK(DecodeFieldText(stored) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const ReferenceMode mode = (data[0] & 1) ? ReferenceMode::On : ReferenceMode::Off;
    // The sizes of real fields (4 to 256 bytes) and a few tiny ones.
    static constexpr std::size_t kFieldSizes[] = {1, 2, 3, 4, 8, 16, 24, 32, 64, 80, 128, 160, 256, 0};
    const std::size_t fieldSize = kFieldSizes[(data[0] >> 1) % std::size(kFieldSizes)];
    const int minimum = data[1] % 8;
    std::string_view raw = fuzz::AsText(data + 2, size - 2);
    std::u16string text = fuzz::Utf16FromBytes(raw);

    for (char16_t c : text) {
        char16_t plain = FoldAccentedLetter(c);
        FUZZ_CHECK(plain == c || plain < 0x80); // a folded letter is a plain ASCII one
    }
    if (fieldSize > 0)
        CheckFieldToText(text, fieldSize, minimum, mode);
    CheckReferences(text);
    CheckFieldEncoding(text, fieldSize);
    (void)DecodeFieldText(raw);
    return 0;
}
