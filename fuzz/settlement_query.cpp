// The settlement queries' reply readers: the operation 6 list into rows and
// sums, its caption, and the operation 5 summary into figures and text.
//
// Input: flags byte (bits 0-1: the exchange result is the length, 0, or -5;
// bit 2: the body filled the reply buffer), then the list reply and the
// summary reply separated by "\xff\xfe".

#include <cmath>
#include <string>

#include "queries/RecordQuery.h"
#include "queries/SettlementQuery.h"
#include "server/Envelope.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

int Result(std::uint8_t flags, std::string_view reply) {
    switch (flags & 3) {
    case 1: return 0;
    case 2: return -5;
    default: return static_cast<int>(reply.size());
    }
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const bool filled = (flags & 4) != 0;
    const auto parts = fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\xff\xfe", 2);

    const int listResult = Result(flags, parts[0]);
    const SettlementListReply list = ReadSettlementListReply(listResult, parts[0], filled);
    if (!list.page) {
        FUZZ_CHECK(!list.message.empty());
    } else {
        const SettlementPage& page = *list.page;
        FUZZ_CHECK(listResult > 0 && page.total > 0);
        FUZZ_CHECK(list.message.empty() || list.message == kIncompleteReplyText);
        if (filled)
            FUZZ_CHECK(list.message == kIncompleteReplyText);
        FUZZ_CHECK(page.pageCount == static_cast<int>((static_cast<long long>(page.total) + 99) / 100));
        std::size_t bels = 0;
        for (char c : parts[0])
            bels += c == '\a';
        FUZZ_CHECK(page.rows.size() < bels);
        // Whole rows only: every row has all its cells but the bill of a payment.
        for (const ColumnPlace& place : SettlementQueryColumns())
            FUZZ_CHECK(place.type >= 0 && place.type < kColumnSlots);
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const SettlementRow& row = page.rows[i];
            const long long number = static_cast<long long>(i) + 100LL * page.page - 99;
            const std::string expected = std::to_string(number);
            FUZZ_CHECK(row.cells[0] == std::u16string(expected.begin(), expected.end()));
            const bool paid = row.kind == kSettlementKindPaid;
            FUZZ_CHECK(row.cells[7] == (paid ? u"清缴" : u"核收"));
            FUZZ_CHECK(!row.cells[10].empty() && !row.cells[33].empty());
            FUZZ_CHECK(row.cells[31].empty() == paid);
        }
        FUZZ_CHECK(!SettlementListCaption(page).empty());
        FUZZ_CHECK(!PagingText(page.page, page.pageCount).empty());
        if (page.rows.empty())
            FUZZ_CHECK(Same(page.settled, 0) && Same(page.billed, 0) && Same(page.source, 0));
    }

    const int summaryResult = Result(flags, parts[1]);
    const SettlementSummaryReply summary = ReadSettlementSummaryReply(summaryResult, parts[1]);
    FUZZ_CHECK(summary.summary.has_value() == (summaryResult > 0 && LeadingInt(parts[1]) > 0));
    FUZZ_CHECK(summary.summary.has_value() == summary.message.empty());
    if (summary.summary) {
        const std::u16string text = SettlementSummaryText(*summary.summary, LocalDateTime{2013, 7, 15, 8, 0, 0});
        const std::string count = std::to_string(summary.summary->recordCount);
        FUZZ_CHECK(text.find(u"[" + std::u16string(count.begin(), count.end()) + u"票]") != std::u16string::npos);
        FUZZ_CHECK(text.find(u"查询时间:2013-07-15 08:00:00[本地]\r\n") != std::u16string::npos);
    }
    return 0;
}
