#pragma once
// The shipment record's detail as one HTML document for the page's text
// browser (the HTML 4 subset: tables, a class style sheet, font colours,
// links; no scripts, no forms, nothing loaded from anywhere).
//
// Every value the server sent is HTML-escaped before it enters the document,
// and the waybill number is percent-encoded where it enters the tracking
// URL, so no reply can add a tag, an attribute or a link. The document holds
// exactly two links at most: the tracking URL and, when the record has
// pictures, kPictureLinkHref, which the page intercepts and answers with the
// picture form page (a form cannot live in the text browser).

#include <string>
#include <string_view>

#include "queries/RecordQuery.h"

namespace orvik {

// The href of the "图片" link; no URL of the server's can take this form.
inline constexpr std::u16string_view kPictureLinkHref = u"orvik:picture";

// "http://" host (":port" unless 80) "/cgi-bin/REriv.dll?OrvikTrack&cno="
// and the waybill number (GBK as sent) percent-encoded byte by byte.
std::string TrackingUrl(std::string_view host, int port, std::string_view waybill);

// The document with an empty body, for the view before a record is opened.
std::u16string EmptyRecordReport();

// The whole document for `detail`; `offerPicture` adds the "图片" link
// before the waybill number.
std::u16string RecordReport(const CRecordDetail& detail, bool offerPicture, std::string_view host, int port);

// A small page (GBK, declared so, like the server's own pages, so the form
// posts the account in the code page the server reads) holding the picture
// form of record `recordNumber`: it posts itself to
// ".../cgi-bin/REriv.dll?OrvikTrackPicVip" on load and keeps a submit button
// for a browser that runs no script. The page writes it to a file and opens
// it in the system's browser.
std::string PictureFormPage(std::string_view host, int port, std::string_view siteId, std::string_view account,
                            int workPeriod, int recordNumber);

} // namespace orvik
