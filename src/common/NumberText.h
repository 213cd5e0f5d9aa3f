#pragma once
// Numbers written without the process's locale. The window's toolkit sets LC_NUMERIC from the
// environment, so printf's "%.2f" writes "2,50" under a German or Russian desktop; lists, printed
// forms, barcodes and the server must always see "2.50".

#include <cstddef>
#include <string>

namespace orvik {

// printf's "%d".
std::string IntAscii(long long value);
// printf's "%.Df" (rounded the same way); "0" for what cannot be written.
std::string FixedAscii(double value, int decimals);

std::u16string NumberText(long long value);
// printf's "%W.Df": `width` pads on the left with spaces.
std::u16string FixedText(double value, int decimals, std::size_t width = 0);
// "%02d" for a date's or time's part (negative values as they are).
std::u16string TwoDigits(long long value);

} // namespace orvik
