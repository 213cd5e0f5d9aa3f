#pragma once
// Base of the three server query pages: a list of one page of the server's
// list at a time, its query text, total and page, the paging edit, and the
// exchanges run off the window's thread. The list, its query text, its total
// and its page change together, only when a reply was read (ShowPage), so a
// failed query leaves the list and its paging as they were. Rows are held by
// the page and built into the list only when shown.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/WorkPage.h"
#include "common/Worker.h"
#include "common/ui/ReportList.h"
#include "queries/QueryColumns.h"
#include "queries/ui/QueryExchange.h"

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class CQueryExchange;
class CPrintJob;
class OfficeService;
enum class PrintConfirmKind;
struct PrintTrigger;

class CQueryPage : public CWorkPage {
    Q_OBJECT
public:
    CQueryExchange& Exchange() const { return *m_exchange; }
    const std::string& QueryText() const { return m_queryText; }
    int Total() const { return m_total; }
    int Page() const { return m_page; }
    int PageCount() const { return m_pageCount; }
    // The list position of column type `type`, -1 when not shown.
    int ColumnOf(int type) const { return m_layout.Position(type); }

    // Runs page `page` of the stored query.
    void RunPage(int page) { RunQuery(m_queryText, m_total, page); }
    // The exchange kind of the list requests.
    static constexpr int kListExchange = 1;
    void GoToPage() override;
    // The keys of the selected rows, in row order.
    int CollectSelected(std::vector<int>& ids) override;

    // Print runs over the selection. Dialog 155; unset: the dialog.
    using ConfirmCopies = std::function<std::optional<int>(PrintConfirmKind kind, const QString& message)>;
    void SetConfirmCopies(ConfirmCopies confirm) { m_confirmCopies = std::move(confirm); }
    void SetPrintPause(int milliseconds) { m_printPause = milliseconds; }
    void SetOffice(OfficeService* office) { m_office = office; }
    bool Printing() const { return m_printing; }
    // Print notices: a record number for one printed, 0 for the run's end.
    void OnMessage1134(qintptr wParam, qintptr lParam) override;

protected:
    CQueryPage(int pageIndex, std::u16string_view caption, std::span<const ColumnPlace> columns,
               ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent);
    ~CQueryPage() override;

    // The columns and the row source; paging on, query, save and export offered.
    void InitColumns();
    // What a list reply gave, as the page's reader read it.
    struct ListRead {
        bool ok = false;         // a list to show; otherwise `message` says why not
        std::u16string message;  // the failure, or a note shown after the rows
        int total = 0;
        int page = 1;
        int pageCount = 0;
        std::size_t rows = 0;    // the rows the page now holds
        QString caption;
        QString paging;
    };
    // The request for page `page` of `queryText` (`total` the total of the
    // list it pages), and the reader of its reply, which takes the reply's
    // rows into the page.
    struct ListExchange {
        QueryRequest request;
        std::function<ListRead(const QueryReply& reply)> read;
    };
    virtual ListExchange ListQuery(const std::string& queryText, int total, int page) = 0;
    // After a list was shown (and its note said).
    virtual void ListShown() {}
    // Runs page `page` of `queryText` through the page's exchange: the reply
    // is read, shown, its note said; a failure is said and the list stays.
    void RunQuery(std::string queryText, int total, int page);
    virtual std::size_t RowsHeld() const = 0;
    virtual int KeyAt(std::size_t index) const = 0;
    // A list row's texts and colours from the held row `index`.
    virtual bool BuildRow(std::size_t index, ReportListModel::Row& row) const = 0;

    // The held row shown in list row `row`, -1 when none.
    int IndexOf(int row) const;
    // The texts of a held row's cells, in the list's column order.
    QStringList CellsOf(std::span<const std::u16string> cells) const;
    // A reply was read: its query, total and page become the page's, and
    // `rows` held rows are shown under `caption`, `paging` in the paging edit.
    void ShowPage(const std::string& queryText, int total, int page, int pageCount, std::size_t rows,
                  const QString& caption, const QString& paging);
    // The list as a report file under `title`, with the time as subtitle.
    void SaveList(const QString& title);
    // Runs a print trigger over the selected rows' keys, `doing` the progress
    // text ("%1/%2"); the printing flag stays set until the run's end.
    using PrintRun = std::function<bool(const std::vector<int>& ids, PrintTrigger& trigger)>;
    void StartPrint(const PrintRun& run, const QString& doing);

    ClientContext& m_context;
    Prompt& m_prompt;
    const Clock& m_clock;
    CColumnLayout m_layout;
    std::string m_queryText;
    int m_total = 0;
    int m_page = 1;
    int m_pageCount = 0;
    CQueryExchange* m_exchange;
    ConfirmCopies m_confirmCopies;
    int m_printPause = 200;
    bool m_printing = false;
    OfficeService* m_office = nullptr;
    std::unique_ptr<CPrintJob> m_printJob;
    CWorkBoard::Registration m_printWork; // listed while the job lives
    CWorkBoard::Registration m_queryWork;
};

} // namespace orvik
