#pragma once
// The settlement queries without their page: the settlement record list
// (operation 6), 100 records to a page of the server's list, and the
// settlement summary (operation 5), with the readers of their replies.
//
// Only whole records become rows and count in the sums: a reply cut short
// (a record without all its fields, bytes after the last BEL, or a body that
// filled the reply buffer) keeps the whole rows read before the cut and
// says so, so a page never shows a cut total as the account's figure.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "queries/QueryColumns.h"
#include "queries/RecordQuery.h"
#include "server/LoginState.h"

namespace orvik {

inline constexpr int kSettlementPageSize = 100;
// The reply buffer of operation 6; a body this long may have been cut.
inline constexpr std::size_t kSettlementReplyCapacity = 128000;
inline constexpr std::u16string_view kSettlementListCaption = u"●快递业务结算记录列表";
inline constexpr std::u16string_view kSummaryExchangeFailedText = u"通讯错误，查询失败。";

// Operation 6, page `page` of the query `queryText` (GBK); `total` is the
// previous reply's total, 0 for a new query.
std::string SettlementListEnvelope(const LoginState& login, int page, int total, std::string_view queryText);

// The settlement page's eleven columns. Cells are kept by catalogue type;
// the types whose catalogue title differs carry the page's own title.
std::span<const ColumnPlace> SettlementQueryColumns();

inline constexpr int kSettlementKindPaid = 1; // "清缴"; any other kind is "核收"

struct SettlementRow {
    int key = 0; // the server's record number
    int kind = 0;
    std::array<std::u16string, kColumnSlots> cells; // by column type
};

struct SettlementPage {
    int total = 0;
    int page = 1;
    int pageCount = 0;
    std::vector<SettlementRow> rows;
    double settled = 0, billed = 0, source = 0;
};

struct SettlementListReply {
    // Empty: show `message` and keep the list. Present with a message: the
    // reply was cut; show the rows, then the message.
    std::optional<SettlementPage> page;
    std::u16string message;
};

// `exchangeResult` is what PostTransaction returned, `reply` the body;
// `filledBuffer` says the body took the whole reply buffer.
SettlementListReply ReadSettlementListReply(int exchangeResult, std::string_view reply, bool filledBuffer);

// "●共 %d 条，%d 页。◇当前为第%d页：%d条,结算%.2f元,票单%.2f元,原币计%.2f".
std::u16string SettlementListCaption(const SettlementPage& page);

// Operation 5.
std::string SettlementSummaryEnvelope(const LoginState& login);

struct SettlementSummary {
    double credit = 0;       // A
    double balance = 0;      // B
    double recordAmount = 0; // D: sent records not yet verified
    int recordCount = 0;     // N
    double waitingAmount = 0; // F: pre-entries not yet processed

    double Unverified() const { return recordAmount + waitingAmount; } // U
};

struct SettlementSummaryReply {
    std::optional<SettlementSummary> summary; // empty: show `message`
    std::u16string message;
};

SettlementSummaryReply ReadSettlementSummaryReply(int exchangeResult, std::string_view reply);

// The summary's message and clipboard text, asked at `now`.
std::u16string SettlementSummaryText(const SettlementSummary& summary, const LocalDateTime& now);

} // namespace orvik
