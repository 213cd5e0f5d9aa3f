#pragma once
// A print run on its own thread: the waybills of a list of shipments, or
// their labels sheet by sheet, each fill on copies taken when its turn comes,
// all pages to one print target. The window stays free; the run reports each
// record printed, its progress, and its end (on every way out) with what
// became of every record, and stops between pages when asked. Nothing of a
// run asks the window anything while it goes on: what the operator must
// know is said once, at its end.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/PrintTarget.h"
#include "common/Worker.h"
#include "printing/InvoiceFill.h"
#include "printing/ShipmentFill.h"
#include "server/Http.h"
#include "server/LoginState.h"

namespace orvik {

class CTemplateStore;
class Prompt;


inline constexpr std::u16string_view kRecordGoneText = u"记录已不存在。";

// What became of a print run.
struct PrintRunReport {
    struct Skip {
        int id = 0;
        int position = 0;      // 1-based, in the order of the run's records
        std::u16string number; // the waybill number; empty when the record was not had
        std::u16string reason;
    };
    int records = 0;                // asked for
    int printed = 0;                // reached the printer (or the preview)
    std::vector<Skip> skipped;      // in the order met
    std::u16string error;           // the failure that ended the run early
    bool stopped = false;           // the operator stopped it
    std::filesystem::path preview;  // the joined PDF of a preview run
    bool previewShown = true;       // false: no viewer took it

    bool AllPrinted() const { return printed == records && error.empty() && !stopped; }
};

// What the operator reads at the end of a run; empty when every record
// printed and the preview (if any) opened.
std::u16string PrintRunReportText(const PrintRunReport& report);

struct PrintJobHooks {
    // A copy of a shipment and its goods lines (taken under the store lock by
    // the caller's function); nothing when it cannot be had, the reason
    // (a server's answer) told through `notes`.
    std::function<std::optional<ShipmentToPrint>(int id, Prompt& notes)> fetch;
    // Called on the run's thread: a record whose waybill (or every label)
    // reached the target (in a preview run: once the preview is whole), the
    // progress (done, total), the end. The caller posts them to its own
    // thread.
    std::function<void(int id)> printed;
    std::function<void(int done, int total)> progress;
    std::function<void(const PrintRunReport& report)> ended;
};

// Fetches uploaded pre-entry `id` with its goods lines (operation 11) over
// the run's copy of the link; failures are told through `prompt`. The
// express kind is the server's code.
using UploadedFetch = std::function<std::optional<ShipmentToPrint>(const LoginState& login,
                                                                   const ServerAddress& server, int id,
                                                                   Prompt& prompt)>;

class CPrintJob {
public:
    CPrintJob() = default;
    ~CPrintJob(); // asks the run to stop and waits for it
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    bool Running() const { return m_worker.Running(); }
    // The run stops before its next page.
    void RequestStop() { m_worker.RequestStop(); }
    // Waits for a run that is ending.
    void Join() { m_worker.Join(); }
    // The board's view of the runs, named for the leaving question.
    WorkEntry Entry(std::u16string name) { return m_worker.Entry(std::move(name)); }

    // Waybills of `ids` in order, each with its express kind's own waybill
    // template when it has one, else `current` (taken now). False when a run
    // is going on.
    bool StartWaybills(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                       const CTemplateStore* kindTemplates, FillServices services, PrintTargetSettings target,
                       PrintJobHooks hooks, std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    // Waybills of shipment records held on the server, by their irid: each
    // fetched with operation 7 and filled as a server record's waybill, with
    // the template of the kind whose code it carries, else `current`. The
    // login and the address are copied now: a new login or a redirect
    // meanwhile does not reach the run.
    bool StartServerWaybills(std::vector<int> irids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                             const CTemplateStore* kindTemplates, const LoginState& login,
                             const ServerAddress& server, FillServices services, PrintTargetSettings target,
                             PrintJobHooks hooks, std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    // Waybills of uploaded pre-entries, by their server id: each fetched by
    // `fetch` over copies of the login and address taken now, its template
    // found by the kind's code as above.
    bool StartUploadedWaybills(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                               const CTemplateStore* kindTemplates, const LoginState& login,
                               const ServerAddress& server, UploadedFetch fetch, FillServices services,
                               PrintTargetSettings target, PrintJobHooks hooks,
                               std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    // Proforma invoices of `ids`, each shipment (with its goods and piece
    // lines, its express kind by name) from `hooks.fetch`: printed to the
    // run's target, or saved to DATA_TEMP. `printed` tells each invoice
    // printed or saved.
    bool StartInvoices(std::vector<int> ids, InvoiceFillOptions options, std::shared_ptr<const CInvoiceLayout> layout,
                       FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    // Labels of `ids` on sheets of `layout`, one per piece when the template
    // places "分单序". The run ends at the first sheet that fails.
    bool StartLabels(std::vector<int> ids, int copiesCode, std::shared_ptr<const CLabelSheetLayout> layout,
                     FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(200));

private:
    // One waybill ready for its fill: the shipment, its kind's own template
    // when it has one, and what the fill prints differently.
    struct WaybillWork {
        ShipmentToPrint shipment;
        std::shared_ptr<const CPrintTemplate> kindTemplate; // null: the current one
        WaybillFillOptions options;
    };
    using WaybillFetch =
        std::function<std::optional<WaybillWork>(int id, const FillServices& services, Prompt& notes)>;
    bool StartWaybillRun(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                         WaybillFetch fetch, FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                         std::chrono::milliseconds pause);
    // Runs `run` on the worker; its report is told through `hooks.ended`
    // once the job is free again.
    bool Launch(PrintJobHooks hooks, std::function<PrintRunReport(const PrintJobHooks& hooks)> run);
    bool Stopping() const { return m_worker.StopRequested(); }
    void Pause(std::chrono::milliseconds pause) const;
    class Ledger;
    // The records of a run one after another: a stop asked for ends it, the
    // progress is told, `print` does the record (tells the ledger what became
    // of it, and answers whether it filled anything), a failure of the target
    // ends the run, and a pause follows each record filled but the last.
    void EachRecord(const std::vector<int>& ids, const PrintJobHooks& hooks, std::chrono::milliseconds pause,
                    Ledger& ledger, const std::function<bool(int id)>& print);

    // The sheets of a label run, until the queue is empty, a stop, or a
    // sheet that fails.
    void LabelSheets(const std::vector<int>& ids, int copiesCode, const std::shared_ptr<const CLabelSheetLayout>& layout,
                     const FillServices& services,
                     const PrintJobHooks& hooks, std::chrono::milliseconds pause, Ledger& ledger);

    CWorker m_worker;
};

} // namespace orvik
