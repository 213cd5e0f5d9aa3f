#pragma once

#include <cstdint>
#include <string_view>

namespace orvik {

// The Windows locale identifier (LCID) for a POSIX locale name such as "zh_CN.UTF-8", "de_DE@euro",
// "en_US" or "zh"; the server expects this number. The code set and modifier are ignored and letter
// case does not matter; "-" is accepted in place of "_". A known language with an unknown territory
// gives the language's main locale (zh -> 2052, en -> 1033, ...); "C", "POSIX", empty and unknown
// names give 2052 (Chinese, PRC), the program's home locale.
uint32_t LocaleIdFromName(std::string_view posixName);

// LocaleIdFromName of the first non-empty of $LC_ALL, $LC_CTYPE, $LANG.
uint32_t SystemLocaleId();

} // namespace orvik
