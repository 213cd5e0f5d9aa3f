#pragma once
// Waybill number texts: the date code, the local number built on the client,
// the placeholder that stands for the account's code until somebody is logged
// in, and the reading of the server's number reply. No exchange here; the
// requests live in WaybillService.

#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// 20 letters without I, J, L, O, Q and V, which operators confuse with digits.
inline constexpr std::string_view kDateCodeLetters = "ABCDEFGHKMNPRSTUWXYZ";
inline constexpr std::string_view kWaybillPlaceholder = "XXXXX";
// DATA of the number request (operation 12); the envelope adds the BEL.
inline constexpr std::string_view kNumberRequestText = "99*";
inline constexpr std::u16string_view kUntidiedPrintText =
    u"选择打印的含有未整理的运单号。\r\n请登入系统,整理运单号后,再选择打印。";

// 1 for 1 January up to 365 or 366.
int DayOfYear(int year, int month, int day);

// Letter of dayOfYear / 20, letter of dayOfYear % 20, the year's last digit.
std::string DateCode(int year, int dayOfYear);

// Date code + shipment id modulo 10000 in four digits + program number + the
// waybill code when logged in, else the placeholder.
std::string LocalWaybillNumber(int year, int dayOfYear, int shipmentId, unsigned programNumber, bool loggedIn,
                               std::string_view waybillCode);

// Whether the number holds "XXXXX" in any letter case.
bool HasPlaceholder(std::string_view number);
// Every "XXXXX" (any letter case) replaced by `code`.
std::string ReplacePlaceholder(std::string_view number, std::string_view code);

// The number of a reply "1" LF number, 3 to 32 bytes in all; empty otherwise,
// and empty when the number holds a byte outside visible ASCII or the
// placeholder.
std::optional<std::string> ReadNumberReply(std::string_view reply);

} // namespace orvik
