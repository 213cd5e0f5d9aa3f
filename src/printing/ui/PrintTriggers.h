#pragma once
// The print commands of the query pages over their selection: waybills of
// shipment records held on the server (record query), waybills and labels of
// uploaded pre-entries (uploaded pre-entry query). Each asks what the page's
// command asks, then starts one run on the page's print job; the run's
// messages are shown on this thread while it waits.
//
// A trigger returns whether a run started. When it did, the page keeps its
// printing flag set until `ended` is called (on this thread, after the job's
// thread has finished); on every other way out the page clears it at once.

#include <functional>
#include <optional>
#include <vector>

#include <QString>

class QWidget;

namespace orvik {

class ClientContext;
class CPrintJob;
class OfficeService;
class Prompt;
enum class PrintConfirmKind;

struct PrintTrigger {
    ClientContext& context;
    Prompt& prompt;   // the page's message boxes (this thread)
    QWidget* parent;  // the page: dialogs sit on it, and the run's notices reach it
    OfficeService* office;
    CPrintJob& job;   // the page's job; it must outlive the run
    // Called on this thread: the end of a started run, with whether every
    // record printed; each record printed (optional); the progress (optional).
    std::function<void(bool allPrinted)> ended;
    std::function<void(int id)> printed;
    std::function<void(int done, int total)> progress;
    // Dialog 155: the copies code, nothing when cancelled. Unset: the dialog.
    std::function<std::optional<int>(PrintConfirmKind kind, const QString& message)> askCopies;
};

// Record query: the waybills of shipment records `irids` (operation 7).
bool PrintRecordWaybills(const std::vector<int>& irids, PrintTrigger& trigger);
// Uploaded pre-entry query: the waybills of pre-entries `ids` (operation 11);
// one record prints one copy without a question.
bool PrintUploadedWaybills(const std::vector<int>& ids, PrintTrigger& trigger);
// Uploaded pre-entry query: the labels of pre-entries `ids`, sheet by sheet.
bool PrintUploadedLabels(const std::vector<int>& ids, PrintTrigger& trigger);

} // namespace orvik
