/*
 * Formats numbers with std::to_chars, which ignores the locale, and widens the ASCII result to
 * UTF-16 for the wide variants. Padding is added afterwards, on the left, and never shortens a
 * number that is already wider.
 */
#include "common/NumberText.h"

#include <charconv>

namespace orvik {

namespace {

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

} // namespace

std::string IntAscii(long long value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string FixedAscii(double value, int decimals) {
    char text[400]; // room for the largest double in fixed notation
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // Fails when the digits and decimals do not fit the 400 characters, as 1.0 with 500 decimals
    // would not.
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

std::u16string NumberText(long long value) { return Widen(IntAscii(value)); }

std::u16string FixedText(double value, int decimals, std::size_t width) {
    std::u16string out = Widen(FixedAscii(value, decimals));
    if (out.size() < width)
        out.insert(0, width - out.size(), u' ');
    return out;
}

std::u16string TwoDigits(long long value) {
    std::u16string out = NumberText(value);
    if (value >= 0 && value < 10)
        out.insert(out.begin(), u'0');
    return out;
}

} // namespace orvik
