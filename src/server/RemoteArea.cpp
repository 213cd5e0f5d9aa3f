/*
 * Asks the carrier's search form whether a destination is a remote area and words the answer for
 * the operator. RemoteAreaCommand checks the input, calls QueryRemoteArea and formats the list it
 * fills. QueryRemoteArea posts the form, converts the page to GBK and picks postal codes out of
 * the first table after the "Postal Code" heading. It depends on the wording and the four-column
 * layout of that page, so a change there ends in -1 or a shorter list.
 */
#include "server/RemoteArea.h"

#include "platform/CodePage.h"
#include "server/HtmlText.h"
#include "server/Http.h"
#include "server/LinkSettings.h"
#include "server/WebClient.h"

#include <algorithm>

namespace orvik {

int QueryRemoteArea(CWebRequest& request, const LinkSettings& link, std::string_view country,
                    std::string_view postal, std::string_view city, RemoteAreaList& list) {
    // Emptied before anything can fail, so that no result of an earlier query remains.
    list = {};
    if (request.cookies != nullptr)
        request.cookies[0] = 0;
    SetupWebRequest(request, request.area, static_cast<unsigned>(link.remoteAreaPort), false);
    request.host = link.remoteAreaHost;
    request.path = kRemoteAreaPath;
    // The values are escaped: a "&", "=" or "+" in them would otherwise change the form.
    const std::string body = "searchCriteria=searchCriteria&VTI-GROUP=0&selectedCtry=" + PercentEncode(country) +
                             "&VTI-GROUP=3&inputPostalCode=" + PercentEncode(postal) +
                             "&VTI-GROUP=2&inputCity=" + PercentEncode(city);
    request.body = &body;
    int length = SendWebRequest(request);
    // `body` is a local string; the request outlives it and must not keep the pointer.
    request.body = nullptr;
    if (length <= 0)
        return -1;

    std::size_t size = ConvertPageToGbk(request.area, static_cast<std::size_t>(length), true);
    // A view into the request's buffer, not a copy: it holds as long as nothing else is received
    // into that buffer.
    std::string_view page(request.area, size);
    if (FindNoCase(page, "is not a remote area") != std::string_view::npos)
        return 0;
    std::size_t heading = FindNoCase(page, ">Postal Code<");
    if (heading == std::string_view::npos)
        return -1;
    // Cells ahead of the heading are cut off here and those after the table's end below, so other
    // tables on the page don't yield postal codes.
    page = page.substr(heading);
    std::size_t tableEnd = FindNoCase(page, "</table");
    if (tableEnd == std::string_view::npos)
        return -1;
    page = page.substr(0, tableEnd);

    bool first = true;
    std::size_t at = 0;
    for (;;) {
        std::size_t cell = FindNoCase(page.substr(at), "<td");
        if (cell == std::string_view::npos)
            break;
        std::size_t rowEnd = FindNoCase(page.substr(at + cell), "</tr>");
        if (rowEnd == std::string_view::npos)
            break;
        // `rowEnd` counts from `cell`, and `cell` from `at`. With at 0, cell 40 and rowEnd 100 the
        // row is the first 140 bytes, and the next search starts at 145, past the five characters
        // of "</tr>".
        std::string_view row = page.substr(at, cell + rowEnd);
        at += cell + rowEnd + 5;

        std::string cells[4];
        bool complete = true;
        for (std::string& text : cells) {
            std::size_t end = 0;
            std::optional<std::string> found = NextTableCell(row, &end);
            if (!found) {
                complete = false;
                break;
            }
            text = std::move(*found);
            row = row.substr(end);
        }
        // A row with fewer than four cells ends the list, whereas a row whose cells have
        // unsuitable lengths is merely skipped.
        if (!complete)
            break;
        if (cells[0].empty() || cells[0].size() > 254 || cells[1].size() > 254 || cells[2].size() > 254 ||
            cells[3].size() < 3 || cells[3].size() > 15)
            continue;
        // The first accepted row supplies the three leading cells for the whole list; later rows
        // add just their postal code.
        if (first) {
            list.firstCell1 = cells[0];
            list.firstCell2 = cells[1];
            list.firstCell3 = cells[2];
            first = false;
        }
        // Before the first entry that is not smaller: equal entries all stay, in arrival order.
        auto place = std::lower_bound(list.postalCodes.begin(), list.postalCodes.end(), cells[3]);
        list.postalCodes.insert(place, std::move(cells[3]));
    }
    return static_cast<int>(list.postalCodes.size());
}

std::optional<RemoteAreaOutcome> RemoteAreaCommand(CWebRequest& request, const LinkSettings& link,
                                                   std::string_view destinationCode,
                                                   std::u16string_view recipientCountry,
                                                   std::u16string_view recipientPostal) {
    std::string country(destinationCode);
    // A recipient country of 中国 overrides whatever destination code was passed in.
    if (recipientCountry == u"中国")
        country = "CN";
    // Nothing is sent in this case; the empty optional sets it apart from a query that found
    // nothing.
    if (country.size() != 2 || recipientPostal.size() < 3)
        return std::nullopt;

    RemoteAreaList list;
    int count = QueryRemoteArea(request, link, country, CodePage::Utf16ToGbk(recipientPostal), "", list);
    RemoteAreaOutcome outcome;
    // A failed query (-1) and a place that is not remote (0) get the same message.
    if (count <= 0) {
        outcome.message = kNoRemoteAreaText;
        return outcome;
    }
    const std::u16string rule(25, u'\u2501');
    std::u16string text = u"偏远地区信息共";
    std::string number = " " + std::to_string(count) + " 条";
    text += CodePage::Utf8ToUtf16(number);
    // The 40 is written into the text, so it has to be changed together with kRemoteAreaMaxLines.
    // The number above it is the full count, even when fewer lines are listed.
    if (count > kRemoteAreaMaxLines)
        text += u"，前40条如下";
    text += u"：\r\n" + rule + u"\r\n";
    const std::u16string head = CodePage::GbkToUtf16(list.firstCell1) + u" \t" +
                                CodePage::GbkToUtf16(list.firstCell2) + u" \t" +
                                CodePage::GbkToUtf16(list.firstCell3) + u" \t";
    for (int i = 0; i < count && i < kRemoteAreaMaxLines; ++i)
        text += head + CodePage::GbkToUtf16(list.postalCodes[static_cast<std::size_t>(i)]) + u"\r\n";
    text += rule + u"\r\n以上信息已存放系统剪贴板。";
    // Copied before the move below, which would leave `text` without its contents.
    outcome.clipboardText = text;
    outcome.message = std::move(text);
    outcome.caption = kRemoteAreaCaption;
    return outcome;
}

} // namespace orvik
