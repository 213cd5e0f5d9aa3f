#pragma once
// The copies code of a print confirmation: the copy count 1-9, plus 100 when the operator forces that
// count. Labels and waybills print the count alone (the mark matters to the invoice only), so every
// reader of a code goes through PrintCopies and never sees more than 9 or fewer than 1.

namespace orvik {

inline constexpr int kForcedCopiesMark = 100;
inline constexpr int kMinCopies = 1;
inline constexpr int kMaxCopies = 9;

// The code of a confirmation: 1 for a count below 1, 9 for one above 9 (the mark is dropped in both
// cases), else the count, plus 100 when `forced`.
int CopiesCode(int count, bool forced);

// The copies a label or waybill prints for a code: code mod 10, raised to 1, cut to 9.
int PrintCopies(int code);

} // namespace orvik
