/*
 * Queries the account's settlement records page by page and, independently of that, fetches the
 * account's summary. The page hands the accepted form's condition to the inherited RunQuery; the
 * reader built in ListQuery moves the reply's rows into m_rows, from which BuildRow fills the
 * list. The summary has an exchange of its own and ends in a message, with good figures also going
 * to the clipboard function.
 */
#include "queries/ui/SettlementPage.h"

#include "app/ClientContext.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "queries/QueryConditions.h"
#include "queries/RecordQuery.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/QueryPageParts.h"
#include "queries/ui/SettlementQueryDlg.h"

namespace orvik {

namespace {

// The summary's reply is a few numbers.
constexpr int kSummaryReplyCapacity = 1024;

} // namespace

CSettlementPage::CSettlementPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CQueryPage(4, kSettlementListCaption, SettlementQueryColumns(), context, prompt, clock, parent),
      m_form(DefaultSettlementQueryForm(clock)) {}

void CSettlementPage::InitPage() {
    InitColumns();
    m_flags.canPrintReport = true;
    CWorkPage::InitPage();
}

bool CSettlementPage::BuildRow(std::size_t index, ReportListModel::Row& row) const {
    // Sets the cells only; the row's colours stay as the caller passed them.
    row.cells = CellsOf(m_rows[index].cells);
    return true;
}

void CSettlementPage::Query() {
    SettlementQueryForm form = m_form;
    // Doubles as the sign of an OK: it stays empty on a cancel, and then neither m_form nor the
    // list is touched.
    std::optional<QueryDates> dates;
    if (m_formRunner) {
        dates = m_formRunner(form);
    } else {
        CSettlementQueryDlg dialog(form, m_clock, m_prompt, this);
        if (std::optional<CSettlementQueryDlg::Accepted> accepted = dialog.Run()) {
            form = accepted->form;
            dates = accepted->dates;
        }
    }
    if (!dates)
        return;
    m_form = form;
    RunQuery(SettlementQueryCondition(m_form, *dates, m_context.Login()), 0, 1);
}

CQueryPage::ListExchange CSettlementPage::ListQuery(const std::string& queryText, int total, int page) {
    ListExchange list;
    list.request = ServerRequest(m_context, QueryRequest::Way::Post,
                                 SettlementListEnvelope(m_context.Login(), page, total, queryText),
                                 static_cast<int>(kSettlementReplyCapacity));
    list.read = [this](const QueryReply& reply) {
        // The reader also gets the filled value, and may return a page and a message together.
        SettlementListReply read = ReadSettlementListReply(reply.result, reply.body, reply.filled);
        ListRead shown;
        shown.message = read.message; // on a cut reply its whole rows stay on show, and the operator is told
        // Leaves before m_rows is replaced, so the former rows remain.
        if (!read.page)
            return shown;
        SettlementPage& page = *read.page;
        shown.ok = true;
        shown.total = page.total;
        shown.page = page.page;
        shown.pageCount = page.pageCount;
        shown.caption = Q(SettlementListCaption(page));
        shown.paging = Q(PagingText(page.page, page.pageCount));
        m_rows = std::move(page.rows);
        // Counted from m_rows, since page.rows has just been moved from.
        shown.rows = m_rows.size();
        return shown;
    };
    return list;
}

void CSettlementPage::Save() {
    SaveList(QStringLiteral("快件结算记录清单"));
}

// The window is the Qt parent and deletes this object with itself. Context, prompt and clock are
// kept as references and must outlive it; toClipboard may be empty.
CSettlementSummary::CSettlementSummary(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* window,
                                       std::function<void(const QString&)> toClipboard)
    : QObject(window),
      m_context(context),
      m_prompt(prompt),
      m_clock(clock),
      m_toClipboard(std::move(toClipboard)),
      m_exchange(new CQueryExchange(window)) {}

void CSettlementSummary::Run() {
    // One summary at a time: a second command while one is out waits for it.
    if (m_exchange->Busy())
        return;
    // Returns without waiting for the server; the reply arrives in Read.
    m_exchange->Start(1,
                      ServerRequest(m_context, QueryRequest::Way::Post, SettlementSummaryEnvelope(m_context.Login()),
                                    kSummaryReplyCapacity),
                      [this](const QueryReply& reply) { Read(reply); });
}

void CSettlementSummary::Read(const QueryReply& reply) {
    SettlementSummaryReply read = ReadSettlementSummaryReply(reply.result, reply.body);
    // A failed summary shows its message and leaves the clipboard as it was.
    if (!read.summary) {
        m_prompt.Message(read.message);
        return;
    }
    // Built once, so the message and the clipboard carry the same figures and the same time.
    const std::u16string text = SettlementSummaryText(*read.summary, ToLocal(m_clock.Now()));
    m_prompt.Message(text);
    if (m_toClipboard)
        m_toClipboard(Q(text));
}

} // namespace orvik
