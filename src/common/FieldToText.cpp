/*
 * Turns typed text into the zero-padded bytes of a fixed-size record field, or refuses it with a
 * message. FieldToText trims the text, has ConvertFieldText make the bytes in one of two modes,
 * and compares their count with the limits before it touches the destination, so a refusal leaves
 * the old field whole. GbkHoldsFieldText folds the text just as the conversion without references
 * does, so the two agree. The line-break functions stand apart from that path. No state is kept
 * between calls.
 */
#include "common/FieldToText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

struct FoldRange {
    char16_t first;
    char16_t last;
    char16_t letter;
};

// The ranges do not overlap, so their order does not change a result. U+00D7 and U+00F7, the signs
// that sit among the letters, are in no range and pass through unfolded.
constexpr FoldRange kFolds[] = {
    {0x00C0, 0x00C6, u'A'}, {0x0104, 0x0104, u'A'},
    {0x00C7, 0x00C7, u'C'}, {0x0106, 0x0106, u'C'},
    {0x00C8, 0x00CB, u'E'}, {0x0118, 0x0118, u'E'}, {0x0152, 0x0152, u'E'},
    {0x00CC, 0x00CF, u'I'},
    {0x00D0, 0x00D0, u'D'},
    {0x00D1, 0x00D1, u'N'}, {0x0143, 0x0143, u'N'},
    {0x00D2, 0x00D6, u'O'},
    {0x00D9, 0x00DC, u'U'},
    {0x00DD, 0x00DD, u'Y'}, {0x0178, 0x0178, u'Y'},
    {0x00DE, 0x00DE, u'P'},
    {0x00DF, 0x00DF, u'B'},
    {0x00E0, 0x00E6, u'a'}, {0x0101, 0x0101, u'a'}, {0x0105, 0x0105, u'a'}, {0x01CE, 0x01CE, u'a'},
    {0x0251, 0x0251, u'a'},
    {0x00E7, 0x00E7, u'c'}, {0x0107, 0x0107, u'c'},
    {0x00E8, 0x00EB, u'e'}, {0x0113, 0x0113, u'e'}, {0x0119, 0x0119, u'e'}, {0x011B, 0x011B, u'e'},
    {0x0153, 0x0153, u'e'},
    {0x00EC, 0x00EF, u'i'}, {0x012B, 0x012B, u'i'}, {0x01D0, 0x01D0, u'i'},
    {0x00F0, 0x00F0, u'd'},
    {0x00F1, 0x00F1, u'n'}, {0x0144, 0x0144, u'n'}, {0x0148, 0x0148, u'n'}, {0x01F9, 0x01F9, u'n'},
    {0x00F2, 0x00F6, u'o'}, {0x00F8, 0x00F8, u'o'}, {0x014D, 0x014D, u'o'}, {0x0151, 0x0151, u'o'},
    {0x01D2, 0x01D2, u'o'},
    {0x00F9, 0x00FC, u'u'}, {0x016B, 0x016B, u'u'}, {0x01D4, 0x01D4, u'u'}, {0x01D6, 0x01D6, u'u'},
    {0x01D8, 0x01D8, u'u'}, {0x01DA, 0x01DA, u'u'}, {0x01DC, 0x01DC, u'u'},
    {0x00FD, 0x00FD, u'y'}, {0x00FF, 0x00FF, u'y'},
    {0x00FE, 0x00FE, u'p'},
    {0x0141, 0x0141, u'L'},
    {0x0142, 0x0142, u'l'},
    {0x015A, 0x015A, u'S'}, {0x0160, 0x0160, u'S'},
    {0x015B, 0x015B, u's'}, {0x0161, 0x0161, u's'},
    {0x0179, 0x0179, u'Z'}, {0x017B, 0x017B, u'Z'},
    {0x017C, 0x017C, u'z'},
    {0x0192, 0x0192, u'f'},
    {0x0261, 0x0261, u'g'},
};

// The reference-mode buffer: no character is taken with fewer than kReferenceReserve bytes left, which
// holds the longest item ("&#65535;") and the terminator.
constexpr size_t kReferenceBuffer = 1024;
constexpr size_t kReferenceReserve = 9;

// The double-byte GBK codes that reference mode keeps as bytes.
constexpr char16_t kFirstGbkTableChar = 0x00A4;
constexpr char16_t kLastGbkTableChar = 0xFFE5;

// Characters that must never reach a field: BEL and ACK frame the envelope and the server's replies,
// NUL ends a zero-terminated field.
bool IsBarredControl(char16_t c) { return c == 0x00 || c == 0x06 || c == 0x07; }

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000; }

// These units lie between kFirstGbkTableChar and kLastGbkTableChar, so they have to be excluded by
// name before a single unit is handed to the GBK converter.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendReference(std::string& out, char16_t unit) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(unit)).ptr;
    out += "&#";
    out.append(digits, end);
    out += ';';
}

// Works on one UTF-16 unit at a time: U+1F600 arrives as 0xD83D and 0xDE00 and becomes
// "&#55357;&#56832;". `cut` is set only when a character was still waiting as the room ran out.
std::string ConvertWithReferences(std::u16string_view text, bool& cut) {
    std::string out;
    std::string gbk;
    cut = false;
    for (char16_t c : text) {
        // At 1015 bytes 9 are left and one more character is taken, for 1023 at most; from 1016 on
        // the loop stops, even if the next character needs a single byte. The size thus never
        // passes 1024, and the unsigned subtraction cannot wrap.
        if (kReferenceBuffer - out.size() < kReferenceReserve) {
            cut = true;
            break;
        }
        // Must come before the ASCII branch, which would otherwise pass these three through, as
        // they too are below 0x80.
        if (IsBarredControl(c)) {
            out += '?';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= kFirstGbkTableChar && c <= kLastGbkTableChar && !IsSurrogate(c) &&
                   CodePage::TryUtf16ToGbk(std::u16string_view(&c, 1), gbk) && gbk.size() == 2) {
            out += gbk;
        } else {
            // One reference per UTF-16 unit: the decoder reads values up to 65535 only.
            AppendReference(out, c);
        }
    }
    return out;
}

// Twelve characters hold the longest int, "-2147483648", which takes 11.
std::u16string Decimal(int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::u16string(digits, end);  // ASCII digits and sign widen unchanged
}

// `middle` has to begin with the "]" that closes the bracket opened here.
void Refuse(Prompt& prompt, std::u16string_view fieldName, std::u16string_view middle, int limit) {
    std::u16string text = u"[";
    text += fieldName;
    text += middle;
    text += Decimal(limit);
    text += u" 字符。";
    prompt.Message(text, kFieldErrorCaption, PromptIcon::Error);
}

} // namespace

char16_t FoldAccentedLetter(char16_t c) {
    for (const FoldRange& range : kFolds)
        if (c >= range.first && c <= range.last) return range.letter;
    return c;
}

void TrimBlanks(std::u16string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    // The tail goes first, because erasing the front would shift the text and make `end` wrong.
    // For a text of blanks alone `end` is 0 and the result is empty.
    text.erase(end);
    text.erase(0, begin);
}

std::u16string ToRecordLineBreaks(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR at the very end has no partner and falls through to the next test, so "a\rb\r\n"
        // becomes "a\r\nb\r\n", with no break doubled.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // its LF writes the pair
        if (text[i] == u'\n' || text[i] == u'\r')
            out += u"\r\n";
        else
            out += text[i];
    }
    return out;
}

std::u16string ToEditorLineBreaks(std::u16string_view text) {
    std::u16string out;
    // Enough for the whole result: each step writes one unit for one or two read.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The text references off make GBK of: accented letters folded, the barred controls as "?".
std::u16string FoldedForGbk(std::u16string_view text) {
    std::u16string folded(text);
    // One unit replaces one unit, so the length in UTF-16 units stays the same; the length in
    // bytes is known only after the conversion.
    for (char16_t& c : folded) c = IsBarredControl(c) ? u'?' : FoldAccentedLetter(c);
    return folded;
}

} // namespace

std::optional<std::string> ConvertFieldText(std::u16string_view text, ReferenceMode mode) {
    if (mode == ReferenceMode::On) {
        bool cut = false;
        std::string out = ConvertWithReferences(text, cut);
        // Only reference mode can give an empty optional; the shortened bytes are dropped rather
        // than handed on as if they were the whole text.
        if (cut) return std::nullopt;
        return out;
    }
    return CodePage::Utf16ToGbk(FoldedForGbk(text));
}

bool GbkHoldsFieldText(std::u16string_view text) {
    std::string ignored;
    return CodePage::TryUtf16ToGbk(FoldedForGbk(text), ignored);
}

void RefuseFieldLength(Prompt& prompt, std::u16string_view fieldName, bool tooShort, int limit) {
    Refuse(prompt, fieldName, tooShort ? u"]不得短于 " : u"]长度不得超过 ", limit);
}

bool FieldToText(std::u16string& formText, std::span<char> destination, int minimum, int maximum,
                 std::u16string_view fieldName, ReferenceMode mode, Prompt& prompt) {
    TrimBlanks(formText);
    const std::optional<std::string> bytes = ConvertFieldText(formText, mode);

    // A maximum beyond the destination would write past the field.
    const long long room = destination.empty() ? 0 : static_cast<long long>(destination.size()) - 1;
    // With a destination of 21 bytes and a maximum of 30 the limit is 20, and the message names 20
    // as well.
    const int limit = static_cast<int>(std::min<long long>(maximum, room));

    // Compared as signed numbers, so a minimum or maximum below zero is not turned into a huge
    // unsigned one. A text cut by the reference buffer has no bytes to measure and goes on to the
    // "too long" message.
    if (bytes && static_cast<long long>(bytes->size()) < minimum) {
        Refuse(prompt, fieldName, u"]不得短于 ", minimum);
        return false;
    }
    // An empty destination refuses even an empty text, since there is no room for the terminator.
    if (!bytes || destination.empty() || static_cast<long long>(bytes->size()) > limit) {
        Refuse(prompt, fieldName, u"]长度不得超过 ", limit);
        return false;
    }
    // The size is at most the destination's size less 1 here, so the fill below writes at least
    // one zero.
    std::memcpy(destination.data(), bytes->data(), bytes->size());
    // Zero to the end of the field, so no byte of an earlier, longer text stays behind the terminator.
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(bytes->size()), destination.end(), '\0');
    return true;
}

} // namespace orvik
