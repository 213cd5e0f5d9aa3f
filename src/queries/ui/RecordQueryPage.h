#pragma once
// Work page 1: the shipment records the server holds for this client, one
// server page (500 records) at a time, with running totals; a record opened
// shows its full report beside the list. Every exchange runs off the
// window's thread (CQueryExchange); the list, its query text, its total and
// its page change together, only when a reply was read, so a failed query
// leaves the list and its paging as they were.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "queries/QueryForms.h"
#include "queries/RecordQuery.h"
#include "queries/ui/QueryPage.h"

class QLabel;
class QPushButton;

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class CQueryExchange;
class CReportView;

class CRecordQueryPage : public CQueryPage {
    Q_OBJECT
public:
    CRecordQueryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent = nullptr);
    ~CRecordQueryPage() override;

    // Form 143 with the last values; the dates its check passed on, nothing when cancelled.
    using FormRunner = std::function<std::optional<QueryDates>(RecordQueryForm& form)>;
    void SetFormRunner(FormRunner runner) { m_formRunner = std::move(runner); }
    // Opens a link or a file in the desktop's browser.
    void SetLinkOpener(std::function<void(const QUrl&)> opener) { m_openLink = std::move(opener); }

    void InitPage() override;
    void Query() override;
    void OpenItem(int row) override;
    void Save() override;
    void PrintWaybills() override;
    void PrintReport() override;
    void OnMessage1129(qintptr wParam, qintptr lParam) override;

    CReportView* Report() const { return m_report; }
    QLabel* DetailCaption() const { return m_detailCaption; }
    const std::vector<RecordRow>& Rows() const { return m_rows; }
    // The record shown in the report, 0 before one is.
    int DetailRecord() const { return m_detailRecord; }
    // The picture pages written in this run (removed when the page goes).
    const std::vector<std::string>& PicturePages() const { return m_picturePages; }
    const RecordQueryForm& Form() const { return m_form; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum ExchangeKind { kList = kListExchange, kTracking, kDetail };
    ListExchange ListQuery(const std::string& queryText, int total, int page) override;
    void ListShown() override;
    std::size_t RowsHeld() const override { return m_rows.size(); }
    int KeyAt(std::size_t index) const override { return m_rows[index].key; }
    bool BuildRow(std::size_t index, ReportListModel::Row& row) const override;
    void RunTracking(int page, int total, const std::string& numbers, int generation);
    void RunDetail(int key, bool picture);
    void DetailRead(int key, bool picture, int exchangeResult, const std::string& body);
    void OpenPicture();
    void ShowLink(const QUrl& url);
    std::optional<QueryDates> RunForm(RecordQueryForm& form);

    RecordQueryForm m_form;
    std::vector<RecordRow> m_rows;
    // Counts the lists shown: a tracking reply fills only the list it was asked for.
    int m_generation = 0;
    std::string m_trackingNumbers; // of the list shown
    int m_detailRecord = 0;
    bool m_detailPicture = false;
    std::vector<std::string> m_picturePages;
    QWidget* m_detail;
    QLabel* m_detailCaption;
    QPushButton* m_close;
    CReportView* m_report;
    FormRunner m_formRunner;
    std::function<void(const QUrl&)> m_openLink;
};

} // namespace orvik
