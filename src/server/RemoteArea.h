#pragma once
// The carrier's remote-area search: the form request, the result page read
// into a sorted list of postal codes, and the text the entry panel's postal
// code button shows and puts on the clipboard.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class CWebRequest;
struct LinkSettings;

inline constexpr std::string_view kRemoteAreaPath =
    "/jsp/SearchServlet?fromFilter=true&DPEECTR=N&cntry_cd=VN&isoCountryCode=EN";
inline constexpr std::u16string_view kRemoteAreaCaption = u"DHL 偏远地区查询结果";
inline constexpr std::u16string_view kNoRemoteAreaText = u"没有查询到DHL偏远地区信息。";
inline constexpr int kRemoteAreaMaxLines = 40;

// What a result page held, GBK texts: cells 1-3 of the first accepted row
// and the postal code (cell 4) of every accepted row, in ascending order.
struct RemoteAreaList {
    std::string firstCell1;
    std::string firstCell2;
    std::string firstCell3;
    std::vector<std::string> postalCodes;
};

// Posts the search form for the country code, postal code and city (GBK) to
// the carrier's host and reads the page. The count of entries, 0 when the
// place is not a remote area, -1 on failure. The cookie text is emptied first.
int QueryRemoteArea(CWebRequest& request, const LinkSettings& link, std::string_view country,
                    std::string_view postal, std::string_view city, RemoteAreaList& list);

// What the postal code button shows: the message and its caption, and the
// text for the clipboard (empty when nothing goes there).
struct RemoteAreaOutcome {
    std::u16string clipboardText;
    std::u16string message;
    std::u16string caption;
};

// The button's work once the caller has found the destination by its Chinese
// name: `destinationCode` is its code (GBK), replaced by "CN" when the
// recipient country reads "中国". Nothing (no request either) unless the code
// has exactly two characters and the postal code at least three.
std::optional<RemoteAreaOutcome> RemoteAreaCommand(CWebRequest& request, const LinkSettings& link,
                                                   std::string_view destinationCode,
                                                   std::u16string_view recipientCountry,
                                                   std::u16string_view recipientPostal);

} // namespace orvik
