#pragma once
// The shipment record query without its page: the envelopes of the list
// (operation 1), tracking (operation 13) and detail (operation 2) exchanges,
// and the readers of their replies. A reader takes the whole reply as the
// exchange delivered it and never changes it; everything it hands back is
// display text or numbers, so a page fills its list from it and nothing of
// the reply's bytes can reach a later statement (the tracking request names
// records by the numbers read, not by the text sent).
//
// The server pages this list by 500 records: row i (0-based) of page p is
// number 500 × (p − 1) + i + 1, and the page count is the total over 500.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "queries/QueryColumns.h"
#include "server/LoginState.h"

namespace orvik {

class CBaseData;

inline constexpr int kRecordPageSize = 500;
inline constexpr std::u16string_view kRecordListCaption = u"●业务记录列表";
inline constexpr std::u16string_view kNoRecordsText = u"没有符合条件的记录。";
// A list reply that stopped before its end: the whole records read are shown, then this.
inline constexpr std::u16string_view kIncompleteReplyText = u"服务器返回的数据不完整，请重新查询。";

// The shipment states in the order the server stores them.
inline constexpr std::array<std::u16string_view, 11> kRecordStateNames = {
    u"未发", u"已发", u"转运", u"送达", u"超时", u"扣关", u"错误", u"丢失", u"退件", u"异常", u"销毁"};
inline constexpr int kDeliveredState = 3;

std::u16string ExchangeFailedText(int result); // "与服务器通讯失败。返回值：%d"
std::u16string QueryFailedText(int code);      // "查询失败。返回值：%d"

// The head of a list reply: the total on its first line, the page on its
// second, and the records from the first BEL on.
struct ListHead {
    int total = 0;
    int page = 1;
    int pageCount = 0; // the total over `pageSize`, rounded up
    std::string_view records; // starts with the first BEL
    bool cut = false;  // the body stopped early (see CutAtFirstZero)
};

// A body that stopped early comes zero-filled up to its announced length:
// what follows the first zero byte never arrived. Shortens `reply` to what
// did; true when it was cut. Every list reader says such a reply the same
// way: the whole records stay on show with kIncompleteReplyText.
bool CutAtFirstZero(std::string_view& reply);
// True when `records` (a list's records, after the first BEL) ends in a
// record without its closing BEL.
bool EndsInAPartRecord(std::string_view records);

// Nothing, with `message` set, for a failed exchange (a result below 1), a
// refused query (a total below 0), no records (0), or a total without its
// page line or a BEL (a broken reply: "与服务器通讯失败。返回值：-1").
std::optional<ListHead> ReadListHead(int exchangeResult, std::string_view reply, int pageSize,
                                     std::u16string& message);

// Operation 1, page `page` of the query `queryText` (GBK); `total` is the
// previous reply's total, 0 for a new query.
std::string RecordListEnvelope(const LoginState& login, int page, int total, std::string_view queryText);
// Operation 13 for the records numbered in `recordNumbers` ("1,2,3").
std::string TrackingEnvelope(const LoginState& login, int page, int total, std::string_view recordNumbers);
// Operation 2 for record `recordNumber`.
std::string RecordDetailEnvelope(const LoginState& login, int recordNumber);

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Text colour of a row by its state (the background is white).
Rgb StateColour(int state);
// A state's name, or the number when it names none.
std::u16string StateName(int state);

struct RecordRow {
    int key = 0;   // the server's record number
    int state = 0;
    Rgb colour;
    std::array<std::u16string, kColumnSlots> cells; // by column type

    bool HasPicture() const { return !cells[2].empty(); }
};

struct RecordListPage {
    int total = 0;
    int page = 1;
    int pageCount = 0;
    std::vector<RecordRow> rows;
    long long pieces = 0;
    double weight = 0, amount = 0, collect = 0, returned = 0;
    std::string trackingNumbers; // record numbers of rows whose state is above 0, "1,2,3"
};

struct RecordListReply {
    std::optional<RecordListPage> page; // empty: show `message`, keep the list
    std::u16string message;
};

// `exchangeResult` is what SendWebRequest returned; `reply` its body. Kind
// codes are named through `baseData` (a code it lacks shows as sent); the day
// count runs to `clock`'s today for records not delivered.
RecordListReply ReadRecordListReply(int exchangeResult, std::string_view reply, const CBaseData* baseData,
                                    const Clock& clock);

// "●共 %d 票，%d 页。◇当前为第%d页：%d票%d件,重量%.3f公斤,运费%.2f元" with
// the collect-on-delivery and returned sums when they are at least 0.01.
std::u16string RecordListCaption(const RecordListPage& page);
// "%d页" with the next page, 1 after the last.
std::u16string PagingText(int page, int pageCount);

// Fills the three tracking cells of the rows the reply names; a record that
// matches no row is skipped. Nothing for a leading number below 1. Returns
// the rows filled.
int MergeTrackingReply(std::string_view reply, std::vector<RecordRow>& rows);

struct RecordDetailReply;

// A tagged record of operation 2, read whole.
class CRecordDetail {
public:
    int Int(std::string_view tag) const;
    double Real(std::string_view tag) const;
    // GBK as sent; empty when absent.
    std::string_view Text(std::string_view tag) const;

private:
    friend RecordDetailReply ReadRecordDetailReply(int exchangeResult, std::string_view reply);
    std::map<std::string, int, std::less<>> m_ints;
    std::map<std::string, double, std::less<>> m_reals;
    std::map<std::string, std::string, std::less<>> m_texts;
};

struct RecordDetailReply {
    std::optional<CRecordDetail> detail; // empty: show `message`
    std::u16string message;
};

// `exchangeResult` is what PostTransaction returned, `reply` the whole body.
RecordDetailReply ReadRecordDetailReply(int exchangeResult, std::string_view reply);

// "№ %s [ID:%d] - 状态:%s".
std::u16string RecordDetailCaption(const CRecordDetail& detail);

} // namespace orvik
