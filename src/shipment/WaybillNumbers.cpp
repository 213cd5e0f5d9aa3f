/*
 * Builds, completes and checks waybill number texts from plain values, keeping no state between
 * calls. LocalWaybillNumber joins a date code, a padded id, a program number and either the
 * account's code or the placeholder; ReplacePlaceholder can later put a code where the placeholder
 * stands. ReadNumberReply uses the same placeholder search to refuse a server number that would
 * still need completing.
 */
#include "shipment/WaybillNumbers.h"

#include <chrono>

namespace orvik {

namespace {

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Position of the placeholder at or after `from`, letter case ignored.
std::size_t FindPlaceholder(std::string_view number, std::size_t from) {
    // The bound is an addition because number.size() minus 5 would wrap around for a text shorter
    // than the placeholder.
    for (std::size_t i = from; i + kWaybillPlaceholder.size() <= number.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kWaybillPlaceholder.size() && match; ++k)
            match = FoldUpper(number[i + k]) == kWaybillPlaceholder[k];
        if (match)
            return i;
    }
    return std::string_view::npos;
}

// Digits are collected lowest first and written backwards. The width pads but does not cut: 42 at
// width 4 gives "0042", 12345 stays "12345".
void AppendNumber(std::string& out, unsigned value, int width) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        out += '0';
    while (n > 0)
        out += digits[--n];
}

} // namespace

int DayOfYear(int year, int month, int day) {
    using namespace std::chrono;
    // Subtracting calendar days takes care of leap years: 1 March 2024 lies 60 days after 1
    // January, so the result is 61.
    sys_days date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                  std::chrono::day{static_cast<unsigned>(day)}};
    sys_days first{std::chrono::year{year} / January / 1};
    return static_cast<int>((date - first).count()) + 1;
}

std::string DateCode(int year, int dayOfYear) {
    std::string code;
    // Day 61 of 2024 gives 61 / 20 = 3 for 'D', 61 % 20 = 1 for 'B' and then '4', so "DB4". Day
    // 366 gives index 18, still inside the 20 letters.
    code += kDateCodeLetters[static_cast<std::size_t>(dayOfYear / 20) % kDateCodeLetters.size()];
    code += kDateCodeLetters[static_cast<std::size_t>(dayOfYear % 20)];
    code += static_cast<char>('0' + (year % 10 + 10) % 10);
    return code;
}

std::string LocalWaybillNumber(int year, int dayOfYear, int shipmentId, unsigned programNumber, bool loggedIn,
                               std::string_view waybillCode) {
    std::string number = DateCode(year, dayOfYear);
    AppendNumber(number, static_cast<unsigned>(shipmentId < 0 ? 0 : shipmentId % 10000), 4);
    AppendNumber(number, programNumber, 1);
    number += loggedIn ? waybillCode : kWaybillPlaceholder;
    return number;
}

bool HasPlaceholder(std::string_view number) { return FindPlaceholder(number, 0) != std::string_view::npos; }

std::string ReplacePlaceholder(std::string_view number, std::string_view code) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = FindPlaceholder(number, from)) != std::string_view::npos;) {
        out += number.substr(from, at - from);
        out += code;
        // The search goes on behind the match in the source text, so the inserted code is not
        // scanned again, even if it holds the placeholder itself.
        from = at + kWaybillPlaceholder.size();
    }
    out += number.substr(from);
    return out;
}

std::optional<std::string> ReadNumberReply(std::string_view reply) {
    if (reply.size() < 3 || reply.size() > 32 || reply[0] != '1' || reply[1] != '\n')
        return std::nullopt;
    std::string_view number = reply.substr(2);
    // A number is printed, scanned and sent back in statements: visible ASCII
    // only, and never the placeholder that marks a number still to complete.
    for (char c : number) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x21 || c > 0x7E)
            return std::nullopt;
    }
    if (HasPlaceholder(number))
        return std::nullopt;
    return std::string(number);
}

} // namespace orvik
