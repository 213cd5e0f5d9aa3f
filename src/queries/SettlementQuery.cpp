/*
 * Builds the requests for the settlement list and the settlement summary, and turns the GBK
 * replies into rows, sums and display text. For the list, ReadSettlementListReply checks the head,
 * cuts the body at each BEL and hands every piece to ReadRecord, which returns a row and adds its
 * amounts to the sums held in the page. SettlementListCaption then formats those sums together
 * with the head's counts. The summary takes a separate path: its reader picks numbers by position
 * after line feeds, and SettlementSummaryText derives the balances from them.
 */
#include "queries/SettlementQuery.h"

#include <charconv>
#include <cstdio>

#include "platform/CodePage.h"
#include "queries/QueryText.h"
#include "queries/RecordQuery.h"
#include "server/Envelope.h"

namespace orvik {

namespace {

constexpr auto L = ColumnAlign::Left;
constexpr auto R = ColumnAlign::Right;
constexpr auto C = ColumnAlign::Centre;

// Catalogue types the settlement cells are kept under.
constexpr int kNumberType = 0, kDateType = 1, kInvoiceType = 3, kKindType = 7, kSettledType = 10, kBilledType = 31,
              kCurrencyType = 32, kSourceType = 33, kHandlerType = 17, kInputType = 18, kRemarksType = 28;

// The order here is the order on the page, while the type says which cell of a row is shown.
// Entries without a title take the catalogue's own.
constexpr ColumnPlace kSettlementColumns[] = {
    {kNumberType, 50, L},
    {kDateType, 80, L, u"结算日期"},
    {kInvoiceType, 150, L, u"发票号"},
    {kKindType, 40, C},
    {kSettledType, 80, R, u"结算金额"},
    {kBilledType, 80, R, u"票单金额"},
    {kCurrencyType, 40, L},
    {kSourceType, 80, R, u"原币金额"},
    {kHandlerType, 100, L, u"经办人"},
    {kInputType, 100, L, u"录入"},
    {kRemarksType, 290, L},
};

// The fields before the remarks, each ended by a line feed; the remarks are
// the rest of the record.
constexpr std::size_t kFieldsBeforeRemarks = 10;

// The index is not checked. The largest type used here is 33, so kColumnSlots must be at least 34.
std::u16string& Cell(SettlementRow& row, int type) { return row.cells[static_cast<std::size_t>(type)]; }

// One record (without its BEL) into a row; nothing when a field before the
// remarks lacks its line feed.
std::optional<SettlementRow> ReadRecord(std::string_view record, double& settled, double& billed, double& source) {
    // Each round takes the text up to the next line feed and drops it from the record. After ten
    // rounds what is left is the remarks, which may therefore contain line feeds themselves. A
    // record starting with 12, a date, an invoice number and 1 gets key 12 and kind 1, a payment.
    std::array<std::string_view, kFieldsBeforeRemarks> fields;
    for (std::string_view& field : fields) {
        const std::size_t end = record.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        field = record.substr(0, end);
        record.remove_prefix(end + 1);
    }
    SettlementRow row;
    row.key = LeadingInt(fields[0]);
    row.kind = LeadingInt(fields[3]);
    const bool paid = row.kind == kSettlementKindPaid;
    const double settledAmount = LeadingReal(fields[4]);
    const double billedAmount = LeadingReal(fields[5]);
    const double sourceAmount = LeadingReal(fields[7]);
    Cell(row, kDateType) = CodePage::GbkToUtf16(fields[1]);
    Cell(row, kInvoiceType) = CodePage::GbkToUtf16(fields[2]);
    Cell(row, kKindType) = paid ? u"清缴" : u"核收";
    Cell(row, kSettledType) = FixedText(settledAmount, 2);
    // A payment carries no bill: its field is read and left out.
    if (!paid)
        Cell(row, kBilledType) = FixedText(billedAmount, 2);
    Cell(row, kCurrencyType) = CodePage::GbkToUtf16(fields[6]);
    Cell(row, kSourceType) = FixedText(sourceAmount, 2);
    Cell(row, kHandlerType) = CodePage::GbkToUtf16(fields[8]);
    Cell(row, kInputType) = CodePage::GbkToUtf16(fields[9]);
    Cell(row, kRemarksType) = CodePage::GbkToUtf16(record);
    // The sums are touched only here, after the last point where a record can be refused, so a
    // broken record adds nothing to them. They take the parsed values, not the two-decimal cell
    // texts. A payment's bill amount stays out of the sum just as it stays out of its cell.
    settled += settledAmount;
    if (!paid)
        billed += billedAmount;
    source += sourceAmount;
    return row;
}

// Line ends, tabs and NUL bytes count as blank, and an empty text does too, so padding after the
// last record is not taken for a cut one.
bool OnlySpaces(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0')
            return false;
    return true;
}

// Pads with a zero, so 7 becomes 07; a longer number is written whole. The buffer holds any 32-bit
// int with its sign and terminator.
std::u16string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return AsciiText(text);
}

} // namespace

std::string SettlementListEnvelope(const LoginState& login, int page, int total, std::string_view queryText) {
    return Envelope(login, 1, 6, page, total, queryText);
}

std::span<const ColumnPlace> SettlementQueryColumns() { return kSettlementColumns; }

SettlementListReply ReadSettlementListReply(int exchangeResult, std::string_view reply, bool filledBuffer) {
    SettlementListReply out;
    // Without a head there is no page at all, only the message, so the caller keeps the list it
    // already shows.
    const std::optional<ListHead> head = ReadListHead(exchangeResult, reply, kSettlementPageSize, out.message);
    if (!head)
        return out;
    SettlementPage page;
    page.total = head->total;
    page.page = head->page;
    page.pageCount = head->pageCount;

    // This starts false when the buffer was filled or the head was cut, and can only turn from
    // true to false below. The rows are read either way.
    bool whole = !filledBuffer && !head->cut;
    // The first character of the records is skipped before the first row begins. substr needs it
    // to be there: on an empty view it would throw.
    std::string_view rest = head->records.substr(1);
    while (!rest.empty()) {
        const std::size_t at = rest.find('\a');
        if (at == std::string_view::npos) {
            // Bytes after the last BEL are a record cut short.
            whole = whole && OnlySpaces(rest);
            break;
        }
        // The sums go in by reference, so they grow along with the rows and cover exactly the rows
        // kept.
        std::optional<SettlementRow> row = ReadRecord(rest.substr(0, at), page.settled, page.billed, page.source);
        if (!row) {
            whole = false;
            break;
        }
        // Numbers run on across pages, counted before the row is added. On page 3 the first row
        // gets 0 + 300 - 99 = 201 and the hundredth gets 300. The product is made in long long so
        // that a large page number does not overflow int.
        const long long number = static_cast<long long>(page.rows.size()) +
                                 static_cast<long long>(kSettlementPageSize) * page.page - (kSettlementPageSize - 1);
        Cell(*row, kNumberType) = NumberText(number);
        page.rows.push_back(std::move(*row));
        rest.remove_prefix(at + 1);
    }
    if (!whole)
        out.message = std::u16string(kIncompleteReplyText);
    out.page = std::move(page);
    return out;
}

std::u16string SettlementListCaption(const SettlementPage& page) {
    // The total and page count come from the reply's head and cover the whole query; the row count
    // and the three sums cover only this page.
    return FormatText(u"●共 {} 条，{} 页。◇当前为第{}页：{}条,结算{}元,票单{}元,原币计{}",
                  {NumberText(page.total), NumberText(page.pageCount), NumberText(page.page),
                   NumberText(static_cast<long long>(page.rows.size())), FixedText(page.settled, 2), FixedText(page.billed, 2),
                   FixedText(page.source, 2)});
}

std::string SettlementSummaryEnvelope(const LoginState& login) { return Envelope(login, 1, 5, 0, 1, ""); }

SettlementSummaryReply ReadSettlementSummaryReply(int exchangeResult, std::string_view reply) {
    SettlementSummaryReply out;
    // Two failures are told apart: an exchange that did not succeed, where the body is not looked
    // at, and a reply whose leading number is zero or less, which is turned into the server's
    // result text.
    if (exchangeResult <= 0) {
        out.message = std::u16string(kSummaryExchangeFailedText);
        return out;
    }
    if (const int lead = LeadingInt(reply); lead <= 0) {
        out.message = std::u16string(ServerResultText(lead));
        return out;
    }
    // Seven values, each after a line feed; those not sent count 0.
    std::array<std::string_view, 7> values;
    // Each view starts after a line feed and runs to the end of the reply, not to the next line
    // feed; the number readers take only the number at its start. With 1, 500, 20, 0, 80 and 3 on
    // separate lines, values[0] starts at 500 and values[4] at 3.
    for (std::string_view& value : values) {
        const std::size_t at = reply.find('\n');
        if (at == std::string_view::npos)
            break;
        reply.remove_prefix(at + 1);
        value = reply;
    }
    SettlementSummary summary;
    summary.credit = LeadingReal(values[0]);
    summary.balance = LeadingReal(values[1]);
    // The positions matter: values[2] and values[6] are found but not used, so the indexes skip
    // over them.
    summary.recordAmount = LeadingReal(values[3]);
    summary.recordCount = LeadingInt(values[4]);
    summary.waitingAmount = LeadingReal(values[5]);
    out.summary = summary;
    return out;
}

std::u16string SettlementSummaryText(const SettlementSummary& summary, const LocalDateTime& now) {
    // With credit 500, balance 200, record amount 80 and waiting amount 20, the unverified sum is
    // 100. The sending balance is then 200 + 500 - 100 = 600 and the actual balance, without
    // credit, 200 - 100 = 100.
    const double unverified = summary.Unverified();
    const std::u16string time = NumberText(now.year) + u"-" + TwoDigits(now.month) + u"-" + TwoDigits(now.day) + u" " +
                                TwoDigits(now.hour) + u":" + TwoDigits(now.minute) + u":" + TwoDigits(now.second);
    // The bills shown are the records not yet verified, N itself.
    return FormatText(u"业务结算情况\r\n────────────────────\r\n"
                  u"信用额度:{}\r\n结算余额:{}\r\n未核金额:{}[{}票]\r\n发货余额:{}[含信用{}]\r\n"
                  u"实际余额:{}[概算供参考]\r\n────────────────────\r\n查询时间:{}[本地]\r\n",
                  {FixedText(summary.credit, 2, 12), FixedText(summary.balance, 2, 12), FixedText(unverified, 2, 12),
                   NumberText(summary.recordCount), FixedText(summary.balance + summary.credit - unverified, 2, 12),
                   FixedText(summary.credit, 2), FixedText(summary.balance - unverified, 2, 12), time});
}

} // namespace orvik
