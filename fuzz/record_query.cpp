// The record query's reply readers: the operation 1 list into rows, the
// operation 13 tracking reply merged into those rows, the operation 2 detail
// and the report built from it.
//
// Input: flags byte (bit 0: base data knows kind E01; bits 1-2: the exchange
// result is the length, 0, or -5; bit 3: the report offers the picture
// link), then the list reply, the tracking reply and the detail reply
// separated by "\xff\xfe".

#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "queries/RecordQuery.h"
#include "queries/RecordReport.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

const CBaseData& Kinds() {
    static const CBaseData data = [] {
        CBaseData d;
        d.LoadText("CD\nEMB\nE01\tKIND\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
        return d;
    }();
    return data;
}

int Result(std::uint8_t flags, std::string_view reply) {
    switch ((flags >> 1) & 3) {
    case 1: return 0;
    case 2: return -5;
    default: return static_cast<int>(reply.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const auto parts = fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\xff\xfe", 3);
    static const FixedClock clock(std::chrono::sys_days(std::chrono::year(2013) / 7 / 15));
    const CBaseData* kinds = (flags & 1) ? &Kinds() : nullptr;

    const int listResult = Result(flags, parts[0]);
    RecordListReply list = ReadRecordListReply(listResult, parts[0], kinds, clock);
    // No list without its reason; a list with a note only for a cut reply.
    FUZZ_CHECK(list.page.has_value() || !list.message.empty());
    FUZZ_CHECK(!list.page || list.message.empty() || list.message == kIncompleteReplyText);
    // A body with a zero byte never arrived whole: a list of it says so.
    FUZZ_CHECK(!list.page || listResult < 1 || parts[0].find('\0') == std::string_view::npos ||
               list.message == kIncompleteReplyText);
    if (list.page) {
        const RecordListPage& page = *list.page;
        FUZZ_CHECK(listResult >= 1 && page.total > 0);
        FUZZ_CHECK(page.pageCount == static_cast<int>((static_cast<long long>(page.total) + 499) / 500));
        std::size_t bels = 0;
        for (char c : parts[0])
            bels += c == '\a';
        FUZZ_CHECK(page.rows.size() < bels);
        std::size_t tracked = 0;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const RecordRow& row = page.rows[i];
            const long long number = 500LL * (static_cast<long long>(page.page) - 1) + static_cast<long long>(i) + 1;
            const std::string expected = std::to_string(number);
            FUZZ_CHECK(row.cells[0] == std::u16string(expected.begin(), expected.end()));
            FUZZ_CHECK(row.colour == StateColour(row.state));
            if (row.state != kDeliveredState)
                FUZZ_CHECK(row.cells[46].empty() && row.cells[47].empty());
            FUZZ_CHECK(row.cells[48].empty() && row.cells[49].empty() && row.cells[50].empty());
            tracked += row.state > 0;
        }
        for (char c : page.trackingNumbers)
            FUZZ_CHECK((c >= '0' && c <= '9') || c == '-' || c == ',');
        std::size_t commas = 0;
        for (char c : page.trackingNumbers)
            commas += c == ',';
        FUZZ_CHECK(tracked == 0 ? page.trackingNumbers.empty() : commas + 1 == tracked);
        FUZZ_CHECK(!RecordListCaption(page).empty());
        FUZZ_CHECK(!PagingText(page.page, page.pageCount).empty());

        // Tracking changes nothing but the three tracking cells.
        std::vector<RecordRow> rows = page.rows;
        const int filled = MergeTrackingReply(parts[1], rows);
        FUZZ_CHECK(filled >= 0);
        if (LeadingInt(parts[1]) < 1)
            FUZZ_CHECK(filled == 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            FUZZ_CHECK(rows[i].key == page.rows[i].key);
            for (int type = 0; type < kColumnSlots; ++type)
                if (type < 48 || type > 50)
                    FUZZ_CHECK(rows[i].cells[static_cast<std::size_t>(type)] ==
                               page.rows[i].cells[static_cast<std::size_t>(type)]);
        }
    } else {
        std::vector<RecordRow> none;
        FUZZ_CHECK(MergeTrackingReply(parts[1], none) == 0);
    }

    const int detailResult = Result(flags, parts[2]);
    const RecordDetailReply detail = ReadRecordDetailReply(detailResult, parts[2]);
    FUZZ_CHECK(detail.detail.has_value() == (detailResult > 0 && parts[2].size() > 99));
    FUZZ_CHECK(detail.detail.has_value() == detail.message.empty());
    if (detail.detail) {
        for (std::string_view tag : {"NUM", "GOODS", "RNAME", "RCITY", "SIGN", "ADATE"}) {
            const std::string_view text = detail.detail->Text(tag);
            FUZZ_CHECK(text.find("</" + std::string(tag) + ">\a") == std::string_view::npos);
            FUZZ_CHECK(text.empty() || parts[2].find(text) != std::string_view::npos);
        }
        FUZZ_CHECK(!RecordDetailCaption(*detail.detail).empty());

        // Every value is escaped: the markup is ours alone, with exactly
        // our links, and the waybill reaches the URL percent-encoded.
        const bool picture = (flags & 8) != 0;
        const std::u16string report = RecordReport(*detail.detail, picture, "example.com", 8080);
        const std::u16string empty = EmptyRecordReport();
        const std::size_t body = empty.find(u"<body>");
        FUZZ_CHECK(report.compare(0, body, empty, 0, body) == 0);
        std::size_t links = 0, tags = 0;
        for (std::size_t at = report.find(u"<a "); at != std::u16string::npos; at = report.find(u"<a ", at + 1))
            ++links;
        FUZZ_CHECK(links == (picture ? 2u : 1u));
        for (std::size_t at = report.find(u'<'); at != std::u16string::npos; at = report.find(u'<', at + 1)) {
            const std::u16string_view rest = std::u16string_view(report).substr(at + 1);
            bool known = false;
            for (std::u16string_view tag : {u"html>", u"/html>", u"head>", u"/head>", u"style ", u"/style>",
                                            u"body>", u"/body>", u"table ", u"/table>", u"tr>", u"/tr>", u"td>",
                                            u"td ", u"/td>", u"b>", u"/b>", u"a ", u"/a>", u"font ", u"/font>"})
                known = known || rest.substr(0, tag.size()) == tag;
            FUZZ_CHECK(known);
            ++tags;
        }
        FUZZ_CHECK(tags > 0);
        const std::string url = TrackingUrl("example.com", 8080, detail.detail->Text("NUM"));
        for (char c : url.substr(url.find("cno=") + 4))
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '%' || c == '-' || c == '_' || c == '.' || c == '~');
    }
    return 0;
}
