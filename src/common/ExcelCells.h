#pragma once
// Cell addresses, column numbers, widths and the reading of cell values as text: the parts of the
// spreadsheet automation that need no spreadsheet program.

#include <string>
#include <string_view>
#include <variant>

namespace orvik {

// A cell's value: empty, a number, a text or a boolean.
using CellValue = std::variant<std::monostate, double, std::u16string, bool>;

// "A1"-style address; rows and columns start at 1. Columns 1-702 ("A" to "ZZ"); empty outside them or
// for a row below 1.
std::string CellAddress(int row, int column);

// A column's number from its letters ("AB" -> 28) or from a decimal text ("12" -> 12); 0 for a text longer
// than 3 characters. Letters are taken as upper case.
int ColumnNumber(std::string_view text);

// Width in characters for a width in pixels: one character per 8 pixels, rounded up.
int ColumnWidthCharacters(int pixels);

// The text of a number as the automation reads it: 15 significant digits; an exponent form ("E+") is
// written out in full, without its decimals when they are all 0 (1.2345678901E+10 -> "12345678901").
std::u16string CellNumberText(double value);

// The text `GetCellText` gives for a value: empty for nothing, the text of a string passed through GBK
// (characters GBK lacks become '?'), CellNumberText for a number, "1" or "0" for a boolean.
std::u16string CellValueText(const CellValue& value);

// Replaces "&nbsp;", "&lt;", "&gt;", "&quot;" and "&amp;", in this order, by a blank, "<", ">", "\"" and "&".
std::u16string DecodeCellEntities(std::u16string text);

// The text a cell keeps when a caller writes `text` as a string value: a leading "'" is the caller's mark
// that what follows is text, and is not kept; everything else is kept exactly.
std::u16string_view StoredStringText(std::u16string_view text);

} // namespace orvik
