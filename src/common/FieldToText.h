#pragma once
// Form texts into record fields: what the operator typed is trimmed, turned into
// the GBK bytes that record files and the server hold, and checked against the
// field's byte limits, with a fixed message when it does not fit.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvik {

class Prompt;

inline constexpr std::u16string_view kFieldErrorCaption = u"数据错误";

// How a character that a plain GBK field cannot hold is written.
enum class ReferenceMode : bool {
    // Accented Latin letters are folded to plain ones first; anything GBK still lacks becomes '?'.
    Off,
    // Nothing is folded: ASCII and the double-byte GBK characters stay, every other character becomes a
    // decimal character reference "&#N;", one per UTF-16 unit (so a surrogate pair gives two), which the
    // HTML text decoder reads back into the same units.
    On,
};

// The plain letter of an accented Latin letter (u'ü' -> u'u', u'Ł' -> u'L'); every other character as it is.
char16_t FoldAccentedLetter(char16_t c);

// Whether the field text of `text` with references off holds every character: GBK has each one once
// accented letters are folded (the barred controls, replaced on purpose, count as held).
bool GbkHoldsFieldText(std::u16string_view text);

// Removes blanks from both ends: space, tab, CR, LF, VT, FF and the ideographic space U+3000.
void TrimBlanks(std::u16string& text);

// Line breaks in record texts are CR LF, as the records and the server have
// always held them; editors hold bare LF. Every LF (and a lone CR) becomes
// CR LF going into a record; CR LF (or a lone CR) becomes LF for an editor,
// so texts stored with bare LF still show as lines.
std::u16string ToRecordLineBreaks(std::u16string_view editorText);
std::u16string ToEditorLineBreaks(std::u16string_view recordText);

// The bytes a field stores for `text`, without a terminator; the text is not trimmed here. NUL, ACK and BEL
// become '?' in both modes: BEL and ACK frame the server envelope and its replies, and NUL would end the
// field early. In reference mode the text is built in a buffer of 1024 bytes that stops taking characters
// when fewer than 9 bytes are left; empty when that cut away part of the text.
std::optional<std::string> ConvertFieldText(std::u16string_view text, ReferenceMode mode);

// Trims `formText` in place (kept even when the field is refused), converts it and checks its byte length
// against `minimum` and `maximum`. When it fits, the bytes and a terminating zero go into `destination`,
// whose rest is zeroed, and the result is true. Otherwise `prompt` shows "[name]不得短于 N 字符。" or
// "[name]长度不得超过 N 字符。" with the caption "数据错误" and an error icon, the result is false and
// `destination` is left as it was. The maximum is never more than the destination holds with its
// terminator (its size - 1); a text cut by the reference-mode buffer counts as too long.
bool FieldToText(std::u16string& formText, std::span<char> destination, int minimum, int maximum,
                 std::u16string_view fieldName, ReferenceMode mode, Prompt& prompt);

// The message FieldToText shows for a text too short (`tooShort`) or too long, for conversions of their own.
void RefuseFieldLength(Prompt& prompt, std::u16string_view fieldName, bool tooShort, int limit);

} // namespace orvik
