/*
 * Builds the envelopes that list and delete uploaded pre-entries, and turns the server's replies
 * into rows, totals or messages. A list reply is a head (total, line feed, page number) closed by
 * a bell character, then records that each end with a bell and hold fields ended by line feeds.
 * ReadPreEntryListReply takes the head apart, has RecordFields split each record, and puts the
 * shown fields into the cells of their column types. A deletion goes in order through
 * PreEntryDeleteStatements, which splits the keys, PreEntryDeleteEnvelope, which wraps one
 * statement, and ReadPreEntryDeleteReply, which reads its answer.
 */
#include "queries/PreEntryQuery.h"

#include <charconv>

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "queries/QueryText.h"
#include "queries/RecordQuery.h"
#include "server/BaseData.h"
#include "server/Envelope.h"

namespace orvik {

namespace {

constexpr auto L = ColumnAlign::Left;
constexpr auto R = ColumnAlign::Right;
constexpr auto C = ColumnAlign::Centre;

// Display order only: cells are filled by column type, so columns can be moved here without
// touching the reader.
constexpr ColumnPlace kPreEntryColumns[] = {
    {0, 50, L},   {1, 80, L},   {3, 110, L},  {7, 40, C},   {8, 40, R},   {9, 60, R},   {12, 100, L},
    {13, 80, L},  {14, 40, L},  {17, 60, L},  {18, 70, L},  {19, 60, L},  {21, 200, L}, {22, 60, L},
    {23, 100, L}, {29, 200, L}, {36, 100, L}, {44, 110, L, u"上传日期时间"}, {27, 80, L}, {28, 200, L},
};

// The column type of each field of a list record of operation 8 (field 0 is
// the key).
constexpr int kPreEntryFieldTypes[] = {-1, 1,  3,  7,  8,  9,  12, 13, 14, 17, 19, 23, 29, 44, 27,
                                       28, 4,  5,  6,  38, 21, 22, 36, 35, 18, 24, 25, 26, 20};
constexpr std::size_t kPreEntryFieldCount = std::size(kPreEntryFieldTypes);
// Fields 0 to 12 (up to the goods) each end with a line feed in a whole
// record; the rest may be missing.
constexpr std::size_t kRequiredFields = 13;
// Indexes into a record's fields, not column types: fields 4 and 5 carry types 8 and 9. Both lie
// below kRequiredFields, so a record that RecordFields accepts has them.
constexpr std::size_t kPiecesField = 4;
constexpr std::size_t kWeightField = 5;

constexpr std::string_view kDeletePrefix = "DELETE orvik.dbo.rec_pre_input WHERE iid IN(";

const CColumnLayout& Layout() {
    static const CColumnLayout layout(kPreEntryColumns);
    return layout;
}

// The fields of one record, or none when it is short of a field up to the
// goods. The last field may end with the record instead of a line feed.
std::optional<std::vector<std::string_view>> RecordFields(std::string_view record) {
    std::vector<std::string_view> fields;
    while (fields.size() < kPreEntryFieldCount) {
        const std::size_t end = record.find('\n');
        if (end == std::string_view::npos) {
            // A tail without a line feed counts as a field only once 13 fields stand before it.
            // After just 12, the tail is the goods field, perhaps cut short, and the record is
            // refused.
            if (!record.empty() && fields.size() >= kRequiredFields)
                fields.push_back(record);
            break;
        }
        fields.push_back(record.substr(0, end));
        record.remove_prefix(end + 1);
    }
    if (fields.size() < kRequiredFields)
        return std::nullopt;
    return fields;
}

} // namespace

std::span<const ColumnPlace> PreEntryQueryColumns() { return kPreEntryColumns; }

bool PreEntryConditionFits(std::string_view queryText) { return queryText.size() <= kPreEntryQueryTextMost; }

std::string PreEntryListEnvelope(const LoginState& login, int page, int total, std::string_view queryText) {
    return Envelope(login, 4, 8, page, total, queryText);
}

PreEntryListReply ReadPreEntryListReply(int exchangeResult, std::string_view reply, const CBaseData* baseData) {
    PreEntryListReply out;
    if (exchangeResult < 1) {
        out.message = ExchangeFailedText(exchangeResult);
        return out;
    }
    // Done before any search, so that no separator is looked for behind the break.
    bool incomplete = CutAtFirstZero(reply);
    const int total = LeadingInt(reply);
    if (total < 0) {
        out.message = QueryFailedText(total);
        return out;
    }
    const std::size_t lineEnd = reply.find('\n');
    std::size_t at = reply.find('\a');
    const bool hasHead = lineEnd != std::string_view::npos && at != std::string_view::npos;
    // A total of 0 is an empty list only if the head is there or nothing was cut; otherwise it
    // falls through to the failure below.
    if (total == 0 && (hasHead || !incomplete)) {
        out.page.emplace();
        out.message = std::u16string(kNoRecordsText);
        return out;
    }
    if (!hasHead) {
        // A total without its page is a broken reply, not an empty list.
        out.message = ExchangeFailedText(-1);
        return out;
    }

    PreEntryListPage page;
    page.total = total;
    page.page = LeadingInt(reply.substr(lineEnd + 1));
    // Rounds up: a total of 2001 gives 3000 / 1000 = 3 pages. The sum is widened first, since
    // adding 999 to a large int could overflow.
    page.pageCount = static_cast<int>((static_cast<long long>(total) + kPreEntryPageSize - 1) / kPreEntryPageSize);
    const CColumnLayout& layout = Layout();
    reply.remove_prefix(at + 1);
    while (!reply.empty()) {
        at = reply.find('\a');
        if (at == std::string_view::npos) {
            // A record without its end; white space after the last one is none.
            if (reply.find_first_not_of(" \t\r\n") != std::string_view::npos)
                incomplete = true;
            break;
        }
        const auto fields = RecordFields(reply.substr(0, at));
        reply.remove_prefix(at + 1);
        // The first short record ends the reading. Later ones are dropped even if whole, because
        // row numbers follow from position and a gap would shift them.
        if (!fields) {
            incomplete = true;
            break;
        }
        PreEntryRow row;
        row.key = LeadingInt((*fields)[0]);
        // The first row of page 2 gets 0 + 2000 - 999 = 1001.
        row.cells[0] = NumberText(static_cast<long long>(page.rows.size()) +
                              static_cast<long long>(kPreEntryPageSize) * page.page - (kPreEntryPageSize - 1));
        // Starts at 1 because field 0 is the key. Fields whose type the page does not show, such
        // as field 16 with type 4, are skipped.
        for (std::size_t i = 1; i < fields->size(); ++i) {
            const int type = kPreEntryFieldTypes[i];
            if (layout.Shows(type))
                row.cells[static_cast<std::size_t>(type)] =
                    CellText(ColumnTypeOf(type).show, (*fields)[i], baseData, UnknownKind::Empty);
        }
        // Summed from the raw fields rather than the formatted cells, and over the kept rows only.
        page.pieces += LeadingInt((*fields)[kPiecesField]);
        page.weight += LeadingReal((*fields)[kWeightField]);
        page.rows.push_back(std::move(row));
    }
    out.page = std::move(page);
    if (incomplete)
        out.message = std::u16string(kIncompleteReplyText);
    return out;
}

std::u16string PreEntryListCaption(const PreEntryListPage& page) {
    return u"●未处理预录单共 " + NumberText(page.total) + u" 票，" + NumberText(page.pageCount) + u" 页。◇当前为第" +
           NumberText(page.page) + u"页：" + NumberText(static_cast<long long>(page.rows.size())) + u"票" +
           NumberText(page.pieces) + u"件,重量" + FixedText(page.weight, 3) + u"公斤";
}

std::vector<PreEntryDeletion> PreEntryDeleteStatements(std::span<const int> keys) {
    std::vector<PreEntryDeletion> out;
    PreEntryDeletion current;
    const auto finish = [&] {
        // Without this, an empty key list would yield a statement that is nothing but a
        // parenthesis.
        if (current.count == 0)
            return;
        current.statement += ')';
        out.push_back(std::move(current));
        current = {};
    };
    for (const int key : keys) {
        // With the 44-byte prefix and seven-digit keys, 506 keys make 4092 bytes; a 507th would
        // make 4100, so it opens the next statement.
        const std::string number = std::to_string(key);
        // The closing parenthesis must still fit after this key.
        if (current.count > 0 && current.statement.size() + 1 + number.size() + 1 > kPreEntryDeleteStatementMost)
            finish();
        if (current.count == 0)
            current.statement = kDeletePrefix;
        else
            current.statement += ',';
        current.statement += number;
        ++current.count;
    }
    finish();
    return out;
}

std::string PreEntryDeleteEnvelope(const LoginState& login, const PreEntryDeletion& deletion) {
    return Envelope(login, 1, 10, deletion.count, deletion.count, deletion.statement);
}

PreEntryDeleteReply ReadPreEntryDeleteReply(int exchangeResult, std::string_view reply) {
    PreEntryDeleteReply out;
    if (exchangeResult <= 0) {
        out.message = ExchangeFailedText(exchangeResult);
        return out;
    }
    const int code = LeadingInt(reply);
    // A leading 0 is not an error: it reports success with nothing deleted.
    if (code < 0) {
        out.message = u"操作失败。返回值：" + NumberText(code);
        return out;
    }
    out.ok = true;
    out.deleted = code;
    return out;
}

} // namespace orvik
