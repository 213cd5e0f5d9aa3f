#pragma once
// The uploaded pre-entry query without its page: the list exchange
// (operation 8) with its reader, and the deletion on the server
// (operation 10). The pre-entries listed are those the server has not yet
// made shipment records of; the server pages them by 1000: row i (0-based)
// of page p is number 1000 × (p − 1) + i + 1, and the page count is the
// total over 1000, rounded up.
//
// Two limits come from the server's buffers: a query text holds at most 1023
// bytes (a longer condition is refused, never cut: a cut could end inside a
// quoted literal), and a delete statement at most 4095, so a large deletion
// goes as several statements, each its own exchange.
//
// A reply whose body stopped early (cut connection, or zero bytes where the
// rest should be) yields the whole records before the break and says so: a
// part of a page must never pass for the whole of it.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "queries/QueryColumns.h"
#include "queries/RecordQuery.h"
#include "server/LoginState.h"

namespace orvik {

class CBaseData;

inline constexpr int kPreEntryPageSize = 1000;
inline constexpr std::u16string_view kPreEntryCaptionBase = u"●已上传未处理预录业务记录列表";
inline constexpr std::u16string_view kPreEntryReportTitle = u"未处理的预录快件记录清单";
inline constexpr std::size_t kPreEntryQueryTextMost = 1023;   // bytes of GBK
inline constexpr std::size_t kPreEntryDeleteStatementMost = 4095;
inline constexpr std::u16string_view kConditionTooLongText = u"查询条件太长，请减少查询内容。";

// The page's 20 columns; type 44 is headed "上传日期时间".
std::span<const ColumnPlace> PreEntryQueryColumns();

// False when the condition (GBK) is too long to send; the page then shows
// kConditionTooLongText and sends nothing.
bool PreEntryConditionFits(std::string_view queryText);

// Operation 8, page `page` of the query `queryText` (GBK); `total` is the
// previous reply's total, 0 for a new query.
std::string PreEntryListEnvelope(const LoginState& login, int page, int total, std::string_view queryText);

struct PreEntryRow {
    int key = 0; // the server's pre-entry number (iid)
    std::array<std::u16string, kColumnSlots> cells; // by column type; only the page's columns filled
};

struct PreEntryListPage {
    int total = 0;
    int page = 1;
    int pageCount = 0;
    std::vector<PreEntryRow> rows;
    long long pieces = 0;
    double weight = 0;
};

struct PreEntryListReply {
    // Empty: keep the list as it was and show `message`. Present: the list
    // becomes these rows (none for a total of 0), and a non-empty `message`
    // is shown after them ("没有符合条件的记录。", or that the reply stopped
    // early, in which case the rows are the whole records before the break).
    std::optional<PreEntryListPage> page;
    std::u16string message;
};

// `exchangeResult` is what SendWebRequest returned; `reply` its body. Kind
// codes are named through `baseData`; a code it lacks leaves the kind cell empty.
PreEntryListReply ReadPreEntryListReply(int exchangeResult, std::string_view reply, const CBaseData* baseData);

// "●未处理预录单共 %d 票，%d 页。◇当前为第%d页：%d票%d件,重量%.3f公斤".
// (The paging edit's "%d页" is PagingText of RecordQuery.h.)
std::u16string PreEntryListCaption(const PreEntryListPage& page);

// One delete statement and the number of pre-entries it names (its ID and
// NUMBER).
struct PreEntryDeletion {
    std::string statement;
    int count = 0;
};

// "DELETE orvik.dbo.rec_pre_input WHERE iid IN(k1,k2,...)" for `keys` in
// their order, split into as few statements of at most 4095 bytes as the
// keys need. None for no keys.
std::vector<PreEntryDeletion> PreEntryDeleteStatements(std::span<const int> keys);
// Operation 10 (WER 1) for one statement.
std::string PreEntryDeleteEnvelope(const LoginState& login, const PreEntryDeletion& deletion);

struct PreEntryDeleteReply {
    bool ok = false;
    int deleted = 0;        // the reply's leading number when ok
    std::u16string message; // when not ok
};

// `exchangeResult` is what PostTransaction returned, `reply` the body:
// 0 or below "与服务器通讯失败。返回值：%d"; a negative leading number
// "操作失败。返回值：%d".
PreEntryDeleteReply ReadPreEntryDeleteReply(int exchangeResult, std::string_view reply);

} // namespace orvik
