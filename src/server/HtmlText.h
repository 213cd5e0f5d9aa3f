#pragma once
// Web text into display text: the page's code page, table cells reduced to
// plain text, character references and entities, and the small replace
// helpers the callers of the web client use.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// Converts the UTF-8 text of `length` bytes at `text` in place to GBK
// (characters GBK lacks become "?"), folding accented Latin letters to plain
// ones first when asked. GBK never takes more bytes than UTF-8 for the same
// text; the result is zero-terminated (text[length] must be writable) and
// its length returned.
std::size_t ConvertPageToGbk(char* text, std::size_t length, bool foldAccents);

// The first table cell of `text` as plain text, or nothing when there is no
// "<td". The cell runs from after the next ">" to "</td" (or "<\/td"), or to
// the next "<td" when that comes first; `end` receives the offset where it
// ended, from which the next cell is searched.
std::optional<std::string> NextTableCell(std::string_view text, std::size_t* end = nullptr);

// The text converted to wide characters with `codePage` (936 GBK, 65001
// UTF-8), then "&#N;" with N from 10 to 65535 replaced by that character (the
// ";" is optional), then every HTML 4.01 named entity and "&apos;".
std::u16string DecodeHtmlText(std::string_view text, int codePage = 936);

// Every occurrence of `from` replaced by `to`.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to);
// The same with the pattern given in GBK.
void ReplaceAll(std::u16string& text, std::string_view gbkFrom, std::u16string_view to);
void DeleteAll(std::u16string& text, char16_t c);
void DeleteAll(std::u16string& text, std::u16string_view word);

} // namespace orvik
