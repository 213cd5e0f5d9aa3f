/*
 * Takes a list page from query to shown rows, and from selection to print run. RunQuery gets a
 * request and a reader from the derived page; when the reply comes, the reader stores the rows in
 * the page and ShowPage gives the list the indexes of those rows. The list later asks the row
 * source set by InitColumns to build a row from its index. A print run is separate: StartPrint
 * raises the printing flag and OnMessage1134 lowers it at the run's end.
 */
#include "queries/ui/QueryPage.h"

#include "app/ClientContext.h"
#include "platform/Prompt.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <numeric>

#include "printing/PrintJob.h"
#include "printing/ui/PrintTriggers.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/QueryPageParts.h"

namespace orvik {

CQueryPage::CQueryPage(int pageIndex, std::u16string_view caption, std::span<const ColumnPlace> columns,
                       ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CWorkPage(pageIndex, Q(caption), parent),
      m_context(context),
      m_prompt(prompt),
      m_clock(clock),
      m_layout(columns),
      m_exchange(new CQueryExchange(this)) {
    // A query's thread owns its copies and its reply is dropped when the page
    // goes: leaving only drops what waits in line, it never waits for a reply.
    CQueryExchange* exchange = m_exchange;
    // The entry holds a plain pointer to the exchange, which is a child of the page. The
    // registration is a member, so it is destroyed before QObject deletes the children, while that
    // pointer is still valid.
    m_queryWork = context.work.Add(
        {u"查询", [exchange] { return exchange->Busy(); }, [exchange] { exchange->DropAllWaiting(); }, [] { return true; }});
}

CQueryPage::~CQueryPage() = default;

void CQueryPage::RunQuery(std::string queryText, int total, int page) {
    ListExchange list = ListQuery(queryText, total, page);
    m_exchange->Start(kListExchange, std::move(list.request),
                      [this, queryText = std::move(queryText), read = std::move(list.read)](const QueryReply& reply) {
                          const ListRead shown = read(reply);
                          // Returning before ShowPage keeps the stored query text, total and page,
                          // so paging goes on from the list still on screen. ListShown is skipped
                          // too.
                          if (!shown.ok) {
                              m_prompt.Message(shown.message);
                              return;
                          }
                          ShowPage(queryText, shown.total, shown.page, shown.pageCount, shown.rows, shown.caption,
                                   shown.paging);
                          // The rows stand before a note about them (cut, or all there is).
                          if (!shown.message.empty())
                              m_prompt.Message(shown.message);
                          ListShown();
                      });
}

void CQueryPage::InitColumns() {
    SetAlignedColumns(PageColumns(m_layout));
    // The index is checked on each request because the reader replaces the held rows before
    // ShowPage gives the list its new values. An old value may then lie past the end, and false is
    // returned for it.
    List()->SetRowSource([this](int value, ReportListModel::Row& row, bool /*mayWait*/) {
        return value >= 0 && static_cast<std::size_t>(value) < RowsHeld() &&
               BuildRow(static_cast<std::size_t>(value), row);
    });
    m_flags.canQuery = true;
    m_flags.canSave = true;
    m_flags.canExport = true;
    m_flags.canCreate = false;
    m_flags.paging = true;
}

void CQueryPage::GoToPage() {
    // A target of 0 means there is nothing to fetch, so no request is sent and the edit keeps its
    // text.
    if (const int page = PagingTarget(PageEdit()->text(), m_page, m_pageCount); page > 0)
        RunPage(page);
}

int CQueryPage::IndexOf(int row) const {
    const int index = List()->GetRowValue(row);
    return index >= 0 && static_cast<std::size_t>(index) < RowsHeld() ? index : -1;
}

// The result is sorted by list row, whatever order the selection was made in. `ids` is emptied
// first, so with no selection it comes back empty and the count is 0. Rows without a held record
// are left out.
int CQueryPage::CollectSelected(std::vector<int>& ids) {
    ids.clear();
    QList<int> rows = List()->SelectedRows();
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (const int index = IndexOf(row); index >= 0)
            ids.push_back(KeyAt(static_cast<std::size_t>(index)));
    return static_cast<int>(ids.size());
}

QStringList CQueryPage::CellsOf(std::span<const std::u16string> cells) const {
    QStringList texts;
    // `cells` is indexed by column type, not by list position: if the first column has type 5, its
    // text is cells[5]. The span must therefore reach the highest type in the layout.
    for (const ColumnPlace& place : m_layout.Columns())
        texts.append(Q(cells[static_cast<std::size_t>(place.type)]));
    return texts;
}

void CQueryPage::ShowPage(const std::string& queryText, int total, int page, int pageCount, std::size_t rows,
                          const QString& caption, const QString& paging) {
    m_queryText = queryText;
    m_total = total;
    m_page = page;
    m_pageCount = pageCount;
    // The list values are positions in the held rows: 3 rows give 0, 1, 2. IndexOf and the row
    // source depend on this.
    std::vector<int> values(rows);
    std::iota(values.begin(), values.end(), 0);
    List()->SetLazyRows(values);
    CaptionLabel()->setText(caption);
    PageEdit()->setText(paging);
    emit FlagsChanged();
}

void CQueryPage::SaveList(const QString& title) {
    List()->ExportList(title, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void CQueryPage::StartPrint(const PrintRun& run, const QString& doing) {
    // One run at a time, and none on an empty list. With rows but no selection `ids` is empty and
    // `run` is still called, so it has to cope with that.
    if (m_printing || List()->RowCount() == 0)
        return;
    std::vector<int> ids;
    CollectSelected(ids);
    // An office given through SetOffice wins; otherwise the list's own is taken once and kept.
    if (m_office == nullptr)
        m_office = List()->Office();
    // The job is made at the first print and reused afterwards, so it is registered on the work
    // board only once.
    if (!m_printJob) {
        m_printJob = std::make_unique<CPrintJob>();
        m_printWork = m_context.work.Add(m_printJob->Entry(u"打印"));
    }
    PrintTrigger trigger{m_context, m_prompt, this, m_office, *m_printJob, {}, {}, {}, {}, {}};
    trigger.clock = &m_clock;
    trigger.pauseMs = m_printPause;
    trigger.askCopies = m_confirmCopies;
    trigger.printed = [this](int id) { OnMessage1134(id, 0); };
    trigger.ended = [this](const PrintRunReport&) { OnMessage1134(0, 0); };
    trigger.progress = [this, doing](int done, int total) { List()->ShowStatus(doing.arg(done).arg(total)); };
    // Set before the trigger: its questions run the event loop, and a second
    // command meanwhile must do nothing.
    m_printing = true;
    // A false from `run` lowers the flag again at once; after a true it stays up until the end
    // notice.
    m_printing = run(ids, trigger);
    emit FlagsChanged();
}

void CQueryPage::OnMessage1134(qintptr wParam, qintptr /*lParam*/) {
    // A record number says one was printed; 0 that the run ended, however it ended.
    if (wParam != 0)
        return;
    m_printing = false;
    List()->ShowStatus(QString());
    emit FlagsChanged();
}

} // namespace orvik
