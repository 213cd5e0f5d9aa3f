#pragma once
// Work page 5: the pre-entries this client uploaded that wait on the server
// (not yet made shipment records), 1000 to a server page, with running
// totals. A row opens in the entry panel (server mode) to be changed or
// deleted there; selected rows are deleted on the server, and their labels,
// waybills and proforma invoices printed from the server's copy.
//
// The list and delete exchanges run off the window's thread (CQueryExchange).
// The list, its query text, its total and its page change together, only
// when a reply was read. A deletion too large for one statement goes as
// several after one question; the first that fails stops the rest.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "queries/QueryForms.h"
#include "queries/ui/QueryPage.h"

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class CQueryExchange;
class CShipmentPanel;
struct ShipmentRecord;
struct PreEntryRow;
struct PreEntryDeletion;

class CUploadedQueryPage : public CQueryPage {
    Q_OBJECT
public:
    CUploadedQueryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent = nullptr);
    ~CUploadedQueryPage() override;

    // Form 159 with the last values; the accepted values, nothing when cancelled.
    using FormRunner = std::function<std::optional<PreEntryQueryForm>(const PreEntryQueryForm& last)>;
    void SetFormRunner(FormRunner runner) { m_formRunner = std::move(runner); }

    void InitPage() override;
    void Query() override;
    void OpenItem(int row) override;
    void New() override;
    void Save() override;
    void Delete() override;
    void PrintLabels() override;
    void PrintWaybills() override;
    void PrintProforma(bool toFile) override;
    void OnMessage1129(qintptr wParam, qintptr lParam) override;
    // The entry panel changed (modified) or deleted uploaded pre-entry `id`;
    // `saved` is the record the server took.
    void OnUploadedChanged(int id, bool modified, const ShipmentRecord& saved);

    CShipmentPanel* Panel() const { return m_panel; }
    const std::vector<PreEntryRow>& Rows() const { return m_rows; }
    bool Deleting() const { return m_deleting; }
    const PreEntryQueryForm& Form() const { return m_form; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum ExchangeKind { kList = kListExchange, kDelete, kPanel };
    ListExchange ListQuery(const std::string& queryText, int total, int page) override;
    void ListShown() override;
    std::size_t RowsHeld() const override;
    int KeyAt(std::size_t index) const override;
    bool BuildRow(std::size_t index, ReportListModel::Row& row) const override;
    void DeleteFrom(std::shared_ptr<std::vector<PreEntryDeletion>> parts, std::size_t next, int deleted);
    void DeleteEnded(int deleted);
    std::optional<PreEntryQueryForm> RunForm();

    PreEntryQueryForm m_form;
    std::vector<PreEntryRow> m_rows;
    std::vector<bool> m_changed; // rows rewritten after a change through the panel
    bool m_deleting = false;
    CShipmentPanel* m_panel;
    FormRunner m_formRunner;
};

} // namespace orvik
