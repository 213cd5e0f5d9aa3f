/*
 * Pure conversions between spreadsheet notation and plain values: column letters and numbers,
 * pixel widths, and the text a cell's value reads as. The functions share no state and can be
 * called in any order. Bad input gives an empty string or 0 in the checked cases, not an
 * exception.
 */
#include "common/ExcelCells.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/CodePage.h"

namespace orvik {

std::string CellAddress(int row, int column) {
    // 702 is ZZ, the last column two letters can name.
    if (row < 1 || column < 1 || column > 702)
        return {};
    std::string address;
    // Letters have no zero digit, hence the shifts by one: column 28 gives 27 / 26 - 1 = 0, 'A',
    // then 27 % 26 = 1, 'B'.
    if (column > 26)
        address += static_cast<char>('A' + (column - 1) / 26 - 1);
    address += static_cast<char>('A' + (column - 1) % 26);
    address += std::to_string(row);
    return address;
}

int ColumnNumber(std::string_view text) {
    if (text.size() > 3)
        return 0;
    if (!text.empty() && text[0] >= '1' && text[0] <= '9') {
        int value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (c - '0');
        }
        return value;
    }
    // Base 26 with A as 1: "AB" is 1 * 26 + 2 = 28.
    int value = 0;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        value = value * 26 + (c - 'A' + 1);
    }
    return value;
}

int ColumnWidthCharacters(int pixels) {
    // Eight pixels to a character, rounded up: 9 pixels give 2.
    return pixels <= 0 ? 0 : (pixels + 7) / 8;
}

namespace {

std::u16string Widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

std::u16string CellNumberText(double value) {
    if (!std::isfinite(value))
        return {};
    char buf[64];
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads 0.3.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, ec == std::errc() ? end : buf);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    // Only large values go on to be written out: 1e15 becomes 1000000000000000, while 0.00001
    // stays 1E-05.
    if (text.find("E+") == std::string::npos)
        return Widen(text);
    // Written out with six decimals, as "%f" does, without the locale's decimal sign.
    char fixed[400];
    auto [fend, fec] = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, 6);
    std::string full(fixed, fec == std::errc() ? fend : fixed);
    auto point = full.find('.');
    if (point != std::string::npos && full.find_first_not_of('0', point + 1) == std::string::npos)
        full.resize(point);
    return Widen(full);
}

std::u16string CellValueText(const CellValue& value) {
    // The round trip through GBK limits the text to what that code page can hold.
    if (auto* text = std::get_if<std::u16string>(&value))
        return CodePage::GbkToUtf16(CodePage::Utf16ToGbk(*text));
    if (auto* number = std::get_if<double>(&value))
        return CellNumberText(*number);
    if (auto* flag = std::get_if<bool>(&value))
        return *flag ? u"1" : u"0";
    return {};
}

std::u16string DecodeCellEntities(std::u16string text) {
    // &amp; comes last so that "&amp;lt;" ends as "&lt;" and is not decoded twice.
    static constexpr std::pair<std::u16string_view, std::u16string_view> kEntities[] = {
        {u"&nbsp;", u" "}, {u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""}, {u"&amp;", u"&"}};
    for (auto [entity, replacement] : kEntities) {
        for (size_t at = text.find(entity); at != std::u16string::npos;
             at = text.find(entity, at + replacement.size()))
            text.replace(at, entity.size(), replacement);
    }
    return text;
}

std::u16string_view StoredStringText(std::u16string_view text) {
    // Only one quote goes: "''x" keeps "'x". The result points into the caller's text, which must
    // outlive it.
    if (!text.empty() && text[0] == u'\'')
        text.remove_prefix(1);
    return text;
}

} // namespace orvik
