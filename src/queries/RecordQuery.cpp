/*
 * Builds the requests for shipment lists, tracking and single records, and turns the replies into
 * rows, sums and captions. A list reply passes through ReadListHead, is split at BELs into records
 * and at line feeds into fields, and each field becomes a cell placed by its column type. The page
 * read this way also collects the record numbers for TrackingEnvelope, and MergeTrackingReply
 * writes that answer into the same rows, so the list has to be read first. A detail reply is
 * tagged text instead and is looked up tag by tag. Failures come back as message text.
 */
#include "queries/RecordQuery.h"

#include <charconv>
#include <chrono>
#include <unordered_map>

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "queries/QueryText.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "server/HtmlText.h"

namespace orvik {

namespace {

// The column type of each field of a list record of operation 1 (field 0 is
// the key, field 18 the delivery time).
constexpr int kRecordFieldTypes[] = {-1, 1,  3,  7,  8,  9,  10, 12, 13, 14, 16, 17, 18, 19, 27, 29,
                                     45, 46, 47, 4,  5,  6,  11, 23, 33, 34, 2,  15, 20, 21, 22, 28,
                                     30, 31, 32, 35, 36, 37, 38, 44, 39, 40, 41, 42, 43, 24, 25, 26};
// ReadRecordListReply caps SplitFields at this count, which keeps each field index inside
// kRecordFieldTypes however many fields a record carries. The table names the cell a field lands
// in: field 7 has type 12, so it fills cells[12].
constexpr std::size_t kRecordFieldCount = std::size(kRecordFieldTypes);

// The fields of one record: each ended by a line feed; a field without one
// ends the record's fields.
std::vector<std::string_view> SplitFields(std::string_view record, std::size_t most) {
    // Text after the last line feed is dropped: "12\nabc\n9" gives "12" and "abc". The views point
    // into the reply, so its buffer must outlive them.
    std::vector<std::string_view> fields;
    while (fields.size() < most) {
        const std::size_t end = record.find('\n');
        if (end == std::string_view::npos)
            break;
        fields.push_back(record.substr(0, end));
        record.remove_prefix(end + 1);
    }
    return fields;
}

// The records after the first BEL, each ended by a BEL; what follows the
// last BEL is no whole record.
std::vector<std::string_view> SplitRecords(std::string_view reply) {
    std::vector<std::string_view> records;
    std::size_t at = reply.find('\a');
    if (at == std::string_view::npos)
        return records;
    reply.remove_prefix(at + 1);
    while ((at = reply.find('\a')) != std::string_view::npos) {
        // Two BELs in a row enclose nothing and add no record.
        if (at > 0)
            records.push_back(reply.substr(0, at));
        reply.remove_prefix(at + 1);
    }
    return records;
}

// Takes the first three runs of digits as year, month and day, whatever separates them, so
// "2024.3.5 10:20" gives 5 March 2024. Fewer than three runs, or a day the calendar lacks such as
// 2024.02.30, gives nothing.
std::optional<std::chrono::sys_days> DateOf(std::string_view text) {
    int values[3] = {0, 0, 0};
    std::size_t n = 0;
    std::size_t i = 0;
    while (n < 3 && i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // The cap keeps a long run of digits from overflowing while the whole run is still
            // consumed as one number.
            v = std::min(v * 10 + (text[i] - '0'), 100000LL);
            ++i;
        }
        values[n++] = static_cast<int>(v);
    }
    if (n < 3)
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(values[0]), std::chrono::month(static_cast<unsigned>(values[1])),
                                          std::chrono::day(static_cast<unsigned>(values[2]))};
    if (!ymd.ok())
        return std::nullopt;
    return std::chrono::sys_days(ymd);
}

// Tagged record vocabulary of operation 2.
constexpr std::string_view kIntTags[] = {"RID",      "IID",   "FID",      "LANGUAGE", "ITEMTYPE", "STATE",
                                         "BATCH",    "IRESERVE", "ITEM", "QUANTITY", "GPRICE", "DVALUE",
                                         "IVALUE",   "FROM",  "PAYWAY"};
// The list a tag stands in decides which map, and so which CRecordDetail getter, holds its value;
// asking another getter gives 0 or empty text.
constexpr std::string_view kRealTags[] = {"WEIGHT", "AMOUNT", "GOODST", "GOODSC", "SPRICE", "ABASE", "AADDON",
                                          "ACUSTOM", "AGET",  "ACARRY", "ASAFE",  "APACK",  "AOTHER", "ACHECK",
                                          "AREMOTE", "ABY",   "GCUSTOM", "GCRATE"};
constexpr std::string_view kTextTags[] = {
    "PAYDIR", "DATE",     "SYSDATE", "SENDDATE", "ADATE",   "ZEFKIND",   "ADDRFROM", "DES",    "MARK",
    "NUM",    "NO",       "RNO",     "CNO",      "INPUT",   "RNAME",     "RUNIT",    "RADDR",  "RPOST",
    "RPHONE", "REMAIL",   "RSMS",    "RCOUNTRY", "RPROVINCE", "RCITY",   "SNAME",    "SUNIT",  "SADDR",
    "SPOST",  "SPHONE",   "SEMAIL",  "SSMS",     "SCOUNTRY", "SPROVINCE", "SCITY",   "DEPART", "GOODS",
    "PACK",   "TRANSNOTE", "SIGN",   "GOODSA",   "GCODEA",  "GCODEB",    "GCODEC"};

} // namespace

std::u16string ExchangeFailedText(int result) { return u"与服务器通讯失败。返回值：" + NumberText(result); }
std::u16string QueryFailedText(int code) { return u"查询失败。返回值：" + NumberText(code); }

bool CutAtFirstZero(std::string_view& reply) {
    const std::size_t zero = reply.find('\0');
    if (zero == std::string_view::npos)
        return false;
    reply = reply.substr(0, zero);
    return true;
}

bool EndsInAPartRecord(std::string_view records) {
    const std::size_t last = records.rfind('\a');
    // Blanks and line breaks after the last BEL are not a record: "1\n\a\r\n" is whole, while
    // "1\n\a2\n" ends in a part.
    const std::string_view tail = last == std::string_view::npos ? records : records.substr(last + 1);
    return tail.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::optional<ListHead> ReadListHead(int exchangeResult, std::string_view reply, int pageSize,
                                     std::u16string& message) {
    if (exchangeResult < 1) {
        message = ExchangeFailedText(exchangeResult);
        return std::nullopt;
    }
    // Only this function's own view is shortened, so head.cut is how the caller learns of it.
    // Cutting first also keeps the searches below out of the zero-filled part.
    const bool cut = CutAtFirstZero(reply);
    const int total = LeadingInt(reply);
    if (total < 0) {
        message = QueryFailedText(total);
        return std::nullopt;
    }
    if (total == 0) {
        message = std::u16string(kNoRecordsText);
        return std::nullopt;
    }
    const std::size_t lineEnd = reply.find('\n');
    const std::size_t bel = reply.find('\a');
    if (lineEnd == std::string_view::npos || bel == std::string_view::npos) {
        // A total without its page is a broken reply, not an empty list.
        message = ExchangeFailedText(-1);
        return std::nullopt;
    }
    ListHead head;
    head.total = total;
    head.page = LeadingInt(reply.substr(lineEnd + 1));
    // Adding pageSize - 1 rounds up: 1001 records at 500 a page give 1500 / 500 = 3. The sum is
    // made in long long because a total near the int limit would overflow; pageSize must not be 0.
    head.pageCount = static_cast<int>((static_cast<long long>(total) + pageSize - 1) / pageSize);
    head.records = reply.substr(bel);
    head.cut = cut;
    return head;
}

std::string RecordListEnvelope(const LoginState& login, int page, int total, std::string_view queryText) {
    return Envelope(login, 5, 1, page, total, queryText);
}

// The numbers go into the clause as given: "1,2,3" becomes "a.irid IN(1,2,3)". A page's
// trackingNumbers is empty when no row has a state above 0, so check it before asking.
std::string TrackingEnvelope(const LoginState& login, int page, int total, std::string_view recordNumbers) {
    return Envelope(login, 1, 13, page, total, "a.irid IN(" + std::string(recordNumbers) + ")");
}

std::string RecordDetailEnvelope(const LoginState& login, int recordNumber) {
    return Envelope(login, 2, 2, recordNumber, 0, ".");
}

// State 0 and numbers outside the known names share the grey at the end; 4 to 10, from 超时 to 销毁,
// are red.
Rgb StateColour(int state) {
    if (state == 1)
        return {0, 0, 0};
    if (state == 2)
        return {128, 128, 0};
    if (state == 3)
        return {0, 128, 0};
    if (state >= 4 && state <= 10)
        return {255, 0, 0};
    return {128, 128, 128};
}

std::u16string StateName(int state) { return NameOrNumber(kRecordStateNames, state); }

RecordListReply ReadRecordListReply(int exchangeResult, std::string_view reply, const CBaseData* baseData,
                                    const Clock& clock) {
    RecordListReply out;
    const std::optional<ListHead> head = ReadListHead(exchangeResult, reply, kRecordPageSize, out.message);
    if (!head)
        return out;
    RecordListPage page;
    page.total = head->total;
    page.page = head->page;
    page.pageCount = head->pageCount;
    // Read once before the loop, so all rows count their days against the same date even if
    // midnight passes meanwhile.
    const std::chrono::sys_days today = [&] {
        const LocalDateTime now = ToLocal(clock.Now());
        return std::chrono::sys_days(std::chrono::year_month_day{
            std::chrono::year(now.year), std::chrono::month(static_cast<unsigned>(now.month)),
            std::chrono::day(static_cast<unsigned>(now.day))});
    }();

    for (std::string_view record : SplitRecords(head->records)) {
        const std::vector<std::string_view> fields = SplitFields(record, kRecordFieldCount);
        if (fields.empty())
            continue;
        RecordRow row;
        row.key = LeadingInt(fields[0]);
        // The state is read ahead of the cells because the loop below needs it to decide on types
        // 46 and 47. A record too short to carry it counts as state 0.
        row.state = fields.size() > 16 ? LeadingInt(fields[16]) : 0;
        row.colour = StateColour(row.state);
        // rows.size() does not yet include this row, so the third row of page 2 gets 500 × 1 + 2 +
        // 1 = 503. A record skipped above uses up no number.
        const long long number =
            static_cast<long long>(kRecordPageSize) * (static_cast<long long>(page.page) - 1) +
            static_cast<long long>(page.rows.size()) + 1;
        row.cells[0] = NumberText(number);
        // Starts at 1 because the key's type is -1, which is no cell index.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const int type = kRecordFieldTypes[i];
            // Signer and delivery time belong to delivered records only.
            if ((type == 46 || type == 47) && row.state != kDeliveredState)
                continue;
            row.cells[static_cast<std::size_t>(type)] = CellText(ColumnTypeOf(type).show, fields[i], baseData);
        }
        // The sums go by a field's place in the record, not by column type. A short record yields
        // an empty view here instead of an index past the end.
        auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
        page.pieces += LeadingInt(field(4));
        page.weight += LeadingReal(field(5));
        page.amount += LeadingReal(field(6));
        page.collect += LeadingReal(field(24));
        page.returned += LeadingReal(field(25));
        if (const auto business = DateOf(field(1))) {
            std::chrono::sys_days end = today;
            // Field 18 ends the count only if its year is 2001 or later; otherwise today does. A
            // business date of 2024.03.01 with delivery on 2024.03.05 gives 4.
            if (const auto delivered = DateOf(field(18)); delivered && std::chrono::year_month_day(*delivered).year() >= std::chrono::year(2001))
                end = *delivered;
            row.cells[kDayCountColumn] = NumberText((end - *business).count());
        }
        if (row.state > 0) {
            if (!page.trackingNumbers.empty())
                page.trackingNumbers += ',';
            page.trackingNumbers += std::to_string(row.key);
        }
        page.rows.push_back(std::move(row));
    }
    out.page = std::move(page);
    // A cut reply: its whole records stay on show, and the operator is told.
    if (head->cut || EndsInAPartRecord(head->records.substr(1)))
        out.message = std::u16string(kIncompleteReplyText);
    return out;
}

std::u16string RecordListCaption(const RecordListPage& page) {
    // The total and page count cover the whole query, while pieces, weight and amounts are sums
    // over this page's rows. Values meet their "{}" by order alone, so pattern and list must
    // change together.
    std::u16string caption =
        FormatText(u"●共 {} 票，{} 页。◇当前为第{}页：{}票{}件,重量{}公斤,运费{}元",
               {NumberText(page.total), NumberText(page.pageCount), NumberText(page.page),
                NumberText(static_cast<long long>(page.rows.size())), NumberText(page.pieces), FixedText(page.weight, 3),
                FixedText(page.amount, 2)});
    if (page.collect >= 0.01)
        caption += u",货款" + FixedText(page.collect, 2) + u"元";
    if (page.returned >= 0.01)
        caption += u",还货款" + FixedText(page.returned, 2) + u"元";
    return caption;
}

std::u16string PagingText(int page, int pageCount) {
    // Widened so that page + 1 cannot overflow. After page 3 of 3 the text is "1页", and a
    // pageCount of 0 gives 1 as well.
    long long next = static_cast<long long>(page) + 1;
    if (next > pageCount)
        next = 1;
    return NumberText(next) + u"页";
}

int MergeTrackingReply(std::string_view reply, std::vector<RecordRow>& rows) {
    if (LeadingInt(reply) < 1)
        return 0;
    // Maps keys to positions, which stay valid because rows is not resized here. If a key repeats,
    // emplace keeps its first row.
    std::unordered_map<int, std::size_t> byKey;
    for (std::size_t i = 0; i < rows.size(); ++i)
        byKey.emplace(rows[i].key, i);
    int filled = 0;
    for (std::string_view record : SplitRecords(reply)) {
        // Four fields are the key and three tracking values, which land in cells 48, 49 and 50;
        // the cap stops a longer record from writing past them.
        const std::vector<std::string_view> fields = SplitFields(record, 4);
        if (fields.empty())
            continue;
        const auto found = byKey.find(LeadingInt(fields[0]));
        if (found == byKey.end())
            continue;
        RecordRow& row = rows[found->second];
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const int type = 47 + static_cast<int>(i);
            row.cells[static_cast<std::size_t>(type)] = CellText(ColumnTypeOf(type).show, fields[i], nullptr);
        }
        ++filled;
    }
    return filled;
}

// std::less<> lets the maps be searched by string_view without building a string. An absent tag
// cannot be told from a stored 0.
int CRecordDetail::Int(std::string_view tag) const {
    const auto found = m_ints.find(tag);
    return found == m_ints.end() ? 0 : found->second;
}

double CRecordDetail::Real(std::string_view tag) const {
    const auto found = m_reals.find(tag);
    return found == m_reals.end() ? 0.0 : found->second;
}

// The view points into the map's own string, so it must not be used after this CRecordDetail is
// gone.
std::string_view CRecordDetail::Text(std::string_view tag) const {
    const auto found = m_texts.find(tag);
    return found == m_texts.end() ? std::string_view() : std::string_view(found->second);
}

RecordDetailReply ReadRecordDetailReply(int exchangeResult, std::string_view reply) {
    RecordDetailReply out;
    if (exchangeResult <= 0) {
        out.message = ExchangeFailedText(exchangeResult);
        return out;
    }
    // A reply of 99 bytes or fewer is taken as a result code rather than a record.
    if (reply.size() <= 99) {
        out.message = QueryFailedText(LeadingInt(reply));
        return out;
    }
    CRecordDetail detail;
    auto valueAt = [&](std::string_view tag) -> std::optional<std::string_view> {
        // With the BEL and both brackets in the marker, a search for NO cannot stop at RNO, nor at
        // a "<NO>" inside a value that has no BEL before it. Each search starts at the front of
        // the reply, so tags may come in any order and the first match wins.
        const std::string marker = "\a<" + std::string(tag) + ">";
        const std::size_t at = reply.find(marker);
        if (at == std::string_view::npos)
            return std::nullopt;
        return reply.substr(at + marker.size());
    };
    for (std::string_view tag : kIntTags)
        if (const auto value = valueAt(tag))
            detail.m_ints.emplace(tag, LeadingInt(*value));
    for (std::string_view tag : kRealTags)
        if (const auto value = valueAt(tag))
            detail.m_reals.emplace(tag, LeadingReal(*value));
    for (std::string_view tag : kTextTags) {
        if (const auto value = valueAt(tag)) {
            const std::string closing = "</" + std::string(tag) + ">\a";
            // Without a closing tag, find returns npos and the text runs to the end of the reply.
            // The copy lets the detail outlive the reply's buffer.
            detail.m_texts.emplace(tag, std::string(value->substr(0, value->find(closing))));
        }
    }
    out.detail = std::move(detail);
    return out;
}

// Missing tags show as their defaults: no RID gives ID 0, and no STATE reads as 0 and shows 未发.
std::u16string RecordDetailCaption(const CRecordDetail& detail) {
    return u"№ " + CodePage::GbkToUtf16(detail.Text("NUM")) + u" [ID:" + NumberText(detail.Int("RID")) + u"] - 状态:" +
           StateName(detail.Int("STATE"));
}

} // namespace orvik
