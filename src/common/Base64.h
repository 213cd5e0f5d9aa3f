#pragma once
// Base64 with the standard alphabet and "=" fill.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// With `groupsPerLine` above 0, "\r\n" follows every that many groups of four characters.
std::string Base64Encode(std::string_view bytes, int groupsPerLine = 0);

// Carriage returns and line feeds are removed first and a leading "+ " is
// skipped; false for a character outside the alphabet or "=" anywhere but
// the last two places of a group.
bool Base64Decode(std::string_view text, std::string& bytes);

} // namespace orvik
