#pragma once
// The print commands over a page's selection: waybills of shipment records
// held on the server (record query), waybills and labels of uploaded
// pre-entries (uploaded pre-entry query), and the proforma invoices of local
// shipments (pre-entry list) or of uploaded pre-entries. Each asks what the page's
// command asks, then starts one run on the page's print job; the run's
// messages are shown on this thread while it waits.
//
// A trigger returns whether a run started. When it did, the page keeps its
// printing flag set until `ended` is called (on this thread, after the job's
// thread has finished); on every other way out the page clears it at once.

#include <functional>
#include <optional>
#include <vector>

#include "printing/PrintJob.h"

#include <QString>

class QWidget;

namespace orvik {

class ClientContext;
class Clock;
class OfficeService;
class Prompt;
enum class PrintConfirmKind;

struct PrintTrigger {
    ClientContext& context;
    Prompt& prompt;   // the page's message boxes (this thread)
    QWidget* parent;  // the page: dialogs sit on it, and the run's notices reach it
    OfficeService* office;
    CPrintJob& job;   // the page's job; it must outlive the run
    // Called on this thread: the end of a started run, with its report; each
    // record printed (optional); the progress (optional).
    std::function<void(const PrintRunReport& report)> ended;
    std::function<void(int id)> printed;
    std::function<void(int done, int total)> progress;
    // Dialog 155: the copies code, nothing when cancelled. Unset: the dialog.
    std::function<std::optional<int>(PrintConfirmKind kind, const QString& message)> askCopies;
    // Local shipments: a copy of shipment `id` with its goods and piece lines
    // (taken under the store lock), called on the run's thread. Unset: the
    // ids are uploaded pre-entries, fetched from the server.
    std::function<std::optional<ShipmentToPrint>(int id, Prompt& notes)> fetchLocal;
    // The invoice date; unset: the system's clock.
    const Clock* clock = nullptr;
    // Pause between two records of a run.
    int pauseMs = 200;
};

// The pre-entry list's shipments (`fetchLocal`): the waybills of `ids`
// (checked by the page), each with its express kind's own template when it
// has one; a run of more than one asks first. Their labels sheet by sheet:
// `selection` gives the page's checked selection (nothing: it told why)
// once a label template is there.
bool PrintLocalWaybills(const std::vector<int>& ids, PrintTrigger& trigger);
bool PrintLocalLabels(const std::function<std::optional<std::vector<int>>()>& selection, PrintTrigger& trigger);

// Record query: the waybills of shipment records `irids` (operation 7).
bool PrintRecordWaybills(const std::vector<int>& irids, PrintTrigger& trigger);
// Uploaded pre-entry query: the waybills of pre-entries `ids` (operation 11);
// one record prints one copy without a question.
bool PrintUploadedWaybills(const std::vector<int>& ids, PrintTrigger& trigger);
// Uploaded pre-entry query: the labels of pre-entries `ids`, sheet by sheet.
bool PrintUploadedLabels(const std::vector<int>& ids, PrintTrigger& trigger);
// The proforma invoices of `ids` (a page of `rows` rows): saved to DATA_TEMP
// (`toFile`), or printed after dialog 155. Without a current invoice template
// the operator chooses one first. A save run ends with the count of invoices
// written and their folder.
bool PrintInvoices(const std::vector<int>& ids, int rows, bool toFile, PrintTrigger& trigger);

} // namespace orvik
