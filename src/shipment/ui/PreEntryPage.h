#pragma once
// Work page 0: the shipments kept locally and not yet accepted by the
// server, with the entry panel at the left. From here shipments are opened,
// saved, marked, checked, re-kinded, deleted, priced and uploaded.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include <QTimer>

#include "app/ui/WorkPage.h"
#include "common/Worker.h"
#include "common/ui/ReportList.h"
#include "server/TransferJob.h"
#include "shipment/EntryForm.h"
#include "shipment/Upload.h"
#include "shipment/ui/ShipmentPanel.h"

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class QtTransferNotices;
class OfficeService;
class CPrintJob;
struct PrintRunReport;
struct PrintTrigger;
struct ShipmentToPrint;

// What an entry panel works with, from the program's context: the local
// record files, base data, login, numbering and settings. The pre-entry list
// (local mode) and the uploaded pre-entry query (server mode) build their
// panels with it.
CShipmentPanel::Services ShipmentPanelServices(ClientContext& context, Prompt& prompt, const Clock& clock);

class CPreEntryPage : public CWorkPage {
    Q_OBJECT
public:
    CPreEntryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent = nullptr);
    ~CPreEntryPage() override;

    CShipmentPanel* Panel() const { return m_panel; }
    // The login dialog, for the actions that need a login (tidy).
    void SetLoginPrompt(std::function<bool()> login) { m_ensureLogin = std::move(login); }
    // The builder the upload job calls for each shipment of this page.
    CTransferJob::Builder UploadBuilder();
    // Journals a shipment the server accepted; callable on any thread, after the page went too.
    std::function<void(int id)> UploadAccepted();
    int Filter() const { return m_filter; }
    // The office the label and waybill prints fill their templates in.
    void SetOffice(OfficeService* office) { m_office = office; }
    // The copies a print asks for (dialog 155): the copies code, or nothing
    // when the operator gave up. `kind` 0 invoices, 1 labels, 2 waybills.
    using ConfirmCopies = std::function<std::optional<int>(int kind, const QString& message)>;
    void SetConfirmCopies(ConfirmCopies confirm) { m_confirmCopies = std::move(confirm); }
    // Pause between two records of a run (a parameter for the tests).
    void SetPrintPause(int milliseconds) { m_printPause = milliseconds; }
    bool Printing() const { return m_printing; }

    void InitPage() override;
    void OpenItem(int row) override;
    void New() override;
    void Save() override;
    void Copy() override;
    void Paste() override;
    void Delete() override;
    void Refresh() override;
    int CollectSelected(std::vector<int>& ids) override;
    void PriceSelected() override;
    void PrintLabels() override;
    void PrintWaybills() override;
    void PrintProforma(bool toFile) override;
    void TidyWaybillNumbers() override;

    // The list's context actions, by menu item.
    void ContextAction(int item);
    // The server's answer for an uploaded shipment.
    void OnUploadNotice(int recordId, int answer) override;
    void OnPriceNotice(qintptr recordId, qintptr price) override;
    void OnBaseDataChanged() override;
    // Selected shipments for waybill printing, last selected first; empty after a message.
    std::optional<std::vector<int>> WaybillPrintIds();
    // Row of a shipment, or -1.
    int RowOf(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void UpdateCaption();
    void WriteRow(int row, const ShipmentRecord& shipment);
    // The list's row source: a row's texts and colours from the mapped file.
    bool BuildRow(int id, ReportListModel::Row& row, bool mayWait);
    // Deletes the rows of the shipments accepted since the last time, at once.
    void FlushAcceptedRows();
    void ShipmentSaved(const ShipmentRecord& shipment);
    void ShipmentDeleted(int id);
    void SetFilter(int filter);
    void ChangeKind(const QString& kindName);
    void SetMarks(bool marked);
    void CheckQuestionMarks();
    std::vector<int> SelectedIds() const;
    // A copy of a shipment with its goods and piece lines, taken under the store lock.
    std::optional<ShipmentToPrint> CopyForPrint(int id);
    // The page's print runs: its job, its office, its store's copies, its end.
    PrintTrigger MakePrintTrigger();
    void OnRecordPrinted(int id);
    void OnPrintEnded(const PrintRunReport& report);

    ClientContext& m_context;
    Prompt& m_prompt;
    const Clock& m_clock;
    CShipmentPanel* m_panel;
    ShipmentStore m_store;
    UploadSource m_upload;
    std::function<bool()> m_ensureLogin;
    std::unique_ptr<QtTransferNotices> m_priceNotices;
    // Writes the removals of accepted shipments through once the results pause.
    QTimer* m_removalSync;
    // Accepted shipments whose rows still show, and the timer that removes them.
    std::vector<int> m_acceptedRows;
    QTimer* m_rowRemoval;
    // Upload refusals by shipment, shown in the rows until the next refill.
    std::unordered_map<int, QString> m_refused;
    int m_filter = 2;
    OfficeService* m_office = nullptr;
    ConfirmCopies m_confirmCopies;
    int m_printPause = 200;
    // Set from a print command until its run ends.
    bool m_printing = false;
    // Shipments whose waybill was printed: "ok" in green until the next refill.
    std::set<int> m_printed;
    // Last: its run reads the store through this page, so it ends first.
    std::unique_ptr<CPrintJob> m_printJob;
    CWorkBoard::Registration m_printWork; // listed while the job lives
};

} // namespace orvik
