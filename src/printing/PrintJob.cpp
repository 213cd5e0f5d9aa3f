/*
 * Runs waybill, invoice and label prints on a worker thread and sums up what became of their
 * records. The Start functions check the services, then hand Launch a task that sets up a Ledger
 * and, where needed, the print target. Waybills and invoices go record by record through
 * EachRecord, labels sheet by sheet through LabelSheets, and the outcomes land in the Ledger. Its
 * Finish closes the target and yields the report, which Launch passes to the ended hook. Fetches
 * and fills run on the worker, so what they borrow has to stay valid until the run ends.
 */
#include "printing/PrintJob.h"

#include <map>
#include <utility>

#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ServerWaybill.h"
#include "printing/TemplateStore.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// Keeps what a fetch would have shown: the run tells it at its end instead
// of stopping on a message box. A question gets the answer that does nothing.
class NotingPrompt : public Prompt {
public:
    // Answers at once without showing anything, so the worker thread is not held up. Only the last
    // text is kept: a fetch that tells two messages leaves the second as the reason.
    PromptAnswer Show(std::u16string_view text, std::u16string_view, PromptIcon, PromptButtons buttons) override {
        m_last = text;
        switch (buttons) {
        case PromptButtons::Ok: return PromptAnswer::Ok;
        case PromptButtons::OkCancel: return PromptAnswer::Cancel;
        default: return PromptAnswer::No;
        }
    }
    // Empties the note as it hands it over, so that one record's reason is not told again for the
    // next.
    std::u16string Take() { return std::exchange(m_last, {}); }

private:
    std::u16string m_last;
};

constexpr std::u16string_view kPrintFailedText = u"打印失败。";

// The fills of a run print through the run's one target.
void PrintTo(FillServices& services, CPrintRun& run) {
    // Captures the run by reference, so the run has to outlive the fills that use these services.
    services.print = [&run](CExcelAutomation& xl, int copies, int lastPage) { return run.Print(xl, copies, lastPage); };
}
// Caps the skipped records that the report text lists one by one; the rest are just counted.
constexpr std::size_t kListedSkips = 10;

} // namespace

// Builds the text from lines joined by CR LF, with none at the end. A stop is named in place of an
// error when the report has both. A run that printed everything adds a line just when its preview
// was not opened.
std::u16string PrintRunReportText(const PrintRunReport& report) {
    std::u16string text;
    auto line = [&text](const std::u16string& part) {
        if (!text.empty())
            text += u"\r\n";
        text += part;
    };
    if (!report.AllPrinted()) {
        if (report.stopped)
            line(u"打印已停止。");
        else if (!report.error.empty())
            line(report.error);
        line(u"已打印 " + NumberText(report.printed) + u" 条，未打印 " +
             NumberText(std::max(0, report.records - report.printed)) + u" 条。");
        for (std::size_t i = 0; i < report.skipped.size() && i < kListedSkips; ++i) {
            const PrintRunReport::Skip& skip = report.skipped[i];
            // A record that could not be fetched has no waybill number, so its 1-based place in
            // the run stands in.
            line((skip.number.empty() ? u"第 " + NumberText(skip.position) + u" 条记录" : skip.number) + u": " +
                 skip.reason);
        }
        // With 13 skipped records, 10 are listed and this line tells of 3 more. The test also
        // keeps the unsigned subtraction from wrapping.
        if (report.skipped.size() > kListedSkips)
            line(u"……另有 " + NumberText(static_cast<long long>(report.skipped.size() - kListedSkips)) + u" 条未打印。");
    }
    if (!report.previewShown && !report.preview.empty())
        line(u"打印预览已保存到: " + report.preview.u16string());
    return text;
}

// What became of each record of a run, gathered on the run's thread and
// handed over once at its end.
class CPrintJob::Ledger {
public:
    // Asks the run once whether it goes to a PDF; with a null run, as when invoices are saved,
    // printed records are told at once. For an id listed twice, emplace keeps the first place: in
    // 7, 9, 7 the id 7 has position 1.
    Ledger(const PrintJobHooks& hooks, CPrintRun* run, const std::vector<int>& ids)
        : m_hooks(hooks), m_run(run), m_deferPrinted(run != nullptr && run->ToPdf()) {
        m_report.records = static_cast<int>(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            m_positions.emplace(ids[i], static_cast<int>(i) + 1);
    }

    void Printed(int id) {
        ++m_report.printed;
        // A preview's pages reach the operator only once they are joined.
        if (m_deferPrinted)
            m_pending.push_back(id);
        else if (m_hooks.printed)
            m_hooks.printed(id);
    }
    void Skipped(int id, const ShipmentRecord* record, std::u16string_view reason) {
        PrintRunReport::Skip skip;
        skip.id = id;
        auto found = m_positions.find(id);
        skip.position = found != m_positions.end() ? found->second : 0;
        if (record != nullptr)
            skip.number = CodePage::GbkToUtf16(FieldText(record->cnum));
        // An empty reason means that the fetch told nothing, which is reported as a record that is
        // gone.
        skip.reason = reason.empty() ? std::u16string(kRecordGoneText) : std::u16string(reason);
        m_report.skipped.push_back(std::move(skip));
    }
    // A fill's result: printed, skipped with its reason, or the end of the run.
    void Record(int id, const ShipmentRecord* record, const FillResult& result) {
        // Failed costs one record and the run goes on, while Stopped and TargetFailed make Ended
        // true, which ends the loop in EachRecord.
        switch (result.status) {
        case FillResult::Status::Done: Printed(id); return;
        case FillResult::Status::Failed: Skipped(id, record, result.error.empty() ? kPrintFailedText : result.error); return;
        case FillResult::Status::Stopped: Stop(); return;
        case FillResult::Status::TargetFailed: EndWith(result.error); return;
        }
    }
    // The run cannot go on: the target (or the office) failed.
    void EndWith(std::u16string error) {
        // The caller's text comes first, then the target's, then the general one. The error must
        // not stay empty, since Ended and AllPrinted read an empty error as no failure.
        if (error.empty() && m_run != nullptr)
            error = m_run->ErrorText();
        if (error.empty())
            error = kPrintFailedText;
        // The first failure is kept: Finish may bring another one from the same target, which
        // would hide the cause.
        if (m_report.error.empty())
            m_report.error = std::move(error);
    }
    void Stop() { m_report.stopped = true; }
    bool Ended() const { return m_report.stopped || !m_report.error.empty(); }

    // Finishes the target and tells the records printed; the report.
    PrintRunReport Finish() {
        if (m_run != nullptr) {
            if (!m_run->Finish()) {
                EndWith(m_run->ErrorText());
                if (m_deferPrinted) {
                    m_report.printed = 0; // no page of them reached the preview
                    m_pending.clear();
                }
            } else {
                m_report.preview = m_run->Output();
                // An empty path means that the run made no preview, so there is nothing a viewer
                // could have refused.
                m_report.previewShown = m_report.preview.empty() || m_run->Shown();
            }
        }
        // Ids are left here just after a preview run whose target finished well. In other runs
        // they were told as they were printed, so none is told twice.
        if (m_hooks.printed)
            for (int id : m_pending)
                m_hooks.printed(id);
        return m_report;
    }

private:
    // Refers to the hooks that Launch keeps alive, so a Ledger must not outlast the run's task.
    const PrintJobHooks& m_hooks;
    CPrintRun* m_run;
    bool m_deferPrinted;
    std::map<int, int> m_positions;
    // Ids filled in a preview run, held back until Finish has closed the target.
    std::vector<int> m_pending;
    PrintRunReport m_report;
};

CPrintJob::~CPrintJob() {
    // The tasks hold a pointer to this object, so it must not go before the worker is done. Asking
    // for the stop first lets Join wait for the record or sheet at hand instead of the whole list.
    RequestStop();
    Join();
}

bool CPrintJob::Launch(PrintJobHooks hooks, std::function<PrintRunReport(const PrintJobHooks& hooks)> run) {
    // The report is shared by the two callbacks: the first writes it on the worker, the second
    // reads it afterwards. The hooks are shared too, so that the reference given to the run stays
    // valid until the end is told.
    auto report = std::make_shared<PrintRunReport>();
    auto shared = std::make_shared<PrintJobHooks>(std::move(hooks));
    return m_worker.Start([report, shared, run = std::move(run)](CWorker::StopToken) { *report = run(*shared); },
                         [report, shared] {
                             if (shared->ended)
                                 shared->ended(*report);
                         });
}

void CPrintJob::EachRecord(const std::vector<int>& ids, const PrintJobHooks& hooks, std::chrono::milliseconds pause,
                           Ledger& ledger, const std::function<bool(int id)>& print) {
    const int total = static_cast<int>(ids.size());
    for (int i = 0; i < total; ++i) {
        // Checked before the record is fetched. A stop therefore leaves this record and the later
        // ones out of the skipped list; they show just in the count of those not printed.
        if (Stopping()) {
            ledger.Stop();
            return;
        }
        if (hooks.progress)
            hooks.progress(i + 1, total);
        // False means that no fill was tried, so nothing went to the target and the next record
        // follows without a pause.
        const bool filled = print(ids[static_cast<std::size_t>(i)]);
        if (ledger.Ended())
            return;
        if (filled && i + 1 < total)
            Pause(pause);
    }
}

void CPrintJob::Pause(std::chrono::milliseconds pause) const {
    // In small steps, so that a stop does not wait for the whole pause.
    auto until = std::chrono::steady_clock::now() + pause;
    // A pause of 200 ms is slept in steps of 20 ms, so a stop is noticed after about 20 ms. A
    // pause of zero ends before the first sleep.
    while (!Stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(20)));
}

bool CPrintJob::StartWaybills(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                              const CTemplateStore* kindTemplates, FillServices services,
                              PrintTargetSettings target, PrintJobHooks hooks, std::chrono::milliseconds pause) {
    // Copied out here because hooks itself is moved into StartWaybillRun below.
    auto fetch = hooks.fetch;
    WaybillFetch local = [fetch = std::move(fetch), kindTemplates](int id, const FillServices&,
                                                                   Prompt& notes) -> std::optional<WaybillWork> {
        std::optional<ShipmentToPrint> shipment = fetch ? fetch(id, notes) : std::nullopt;
        if (!shipment)
            return std::nullopt;
        WaybillWork work;
        work.shipment = std::move(*shipment);
        // The lookup happens on the worker at the record's turn, and the store is held by bare
        // pointer, so it must outlive the run. Without a store the kind's template stays null and
        // the current one is used.
        if (kindTemplates != nullptr)
            work.kindTemplate = kindTemplates->KindTemplate(std::string(FieldText(work.shipment.record.czefkind)));
        return work;
    };
    return StartWaybillRun(std::move(ids), copiesCode, std::move(current), std::move(local), std::move(services),
                           std::move(target), std::move(hooks), pause);
}

bool CPrintJob::StartServerWaybills(std::vector<int> irids, int copiesCode,
                                    std::shared_ptr<const CPrintTemplate> current,
                                    const CTemplateStore* kindTemplates, const LoginState& login,
                                    const ServerAddress& server, FillServices services, PrintTargetSettings target,
                                    PrintJobHooks hooks, std::chrono::milliseconds pause) {
    WaybillFetch fetch = [login, server, kindTemplates](int irid, const FillServices& s,
                                                        Prompt& notes) -> std::optional<WaybillWork> {
        std::optional<ServerWaybillRecord> record = FetchServerWaybill(login, server, irid, notes);
        if (!record)
            return std::nullopt;
        WaybillWork work;
        // The template is looked up while the record still holds the kind's code. The move out of
        // the fetched record and NameKindOfCode both have to come after it.
        work.kindTemplate =
            WaybillTemplateForKindCode(FieldText(record->shipment.record.czefkind), s.baseData, kindTemplates, nullptr);
        work.shipment = std::move(record->shipment);
        NameKindOfCode(work.shipment.record, s.baseData);
        work.options = ServerWaybillOptions(record->date);
        return work;
    };
    return StartWaybillRun(std::move(irids), copiesCode, std::move(current), std::move(fetch), std::move(services),
                           std::move(target), std::move(hooks), pause);
}

bool CPrintJob::StartUploadedWaybills(std::vector<int> ids, int copiesCode,
                                      std::shared_ptr<const CPrintTemplate> current,
                                      const CTemplateStore* kindTemplates, const LoginState& login,
                                      const ServerAddress& server, UploadedFetch fetchUploaded,
                                      FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                                      std::chrono::milliseconds pause) {
    // Works like the server fetch above, except that the caller's function gets the record and the
    // fill options keep their defaults.
    WaybillFetch fetch = [login, server, kindTemplates, fetchUploaded = std::move(fetchUploaded)](
                             int id, const FillServices& s, Prompt& notes) -> std::optional<WaybillWork> {
        // A missing function counts as a failed fetch: the record is skipped and the run goes on.
        std::optional<ShipmentToPrint> shipment = fetchUploaded ? fetchUploaded(login, server, id, notes) : std::nullopt;
        if (!shipment)
            return std::nullopt;
        WaybillWork work;
        // The order matters here too: the code is read before the shipment is moved away and its
        // kind is named.
        work.kindTemplate =
            WaybillTemplateForKindCode(FieldText(shipment->record.czefkind), s.baseData, kindTemplates, nullptr);
        work.shipment = std::move(*shipment);
        NameKindOfCode(work.shipment.record, s.baseData);
        return work;
    };
    return StartWaybillRun(std::move(ids), copiesCode, std::move(current), std::move(fetch), std::move(services),
                           std::move(target), std::move(hooks), pause);
}

bool CPrintJob::StartWaybillRun(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                                WaybillFetch fetch, FillServices services, PrintTargetSettings target,
                                PrintJobHooks hooks, std::chrono::milliseconds pause) {
    // The task dereferences the office, so a null one is refused before launch. No run starts then
    // and the ended hook is not called: the caller has just the false result.
    if (services.office == nullptr || services.prompt == nullptr)
        return false;
    return Launch(std::move(hooks), [this, ids = std::move(ids), copiesCode, current = std::move(current),
                                     fetch = std::move(fetch), services = std::move(services),
                                     target = std::move(target), pause](const PrintJobHooks& hooks) mutable {
        // Made on the worker and shared by all fills of the run, so that their pages go to one
        // target. It is declared before the Ledger, which keeps a pointer to it.
        CPrintRun run(*services.office, target, services.programFolder / "DATA_TEMP");
        PrintTo(services, run);
        // Gives the fills a way to see a stop request; a fill that answers Stopped ends the run
        // through the Ledger.
        services.stopRequested = [this] { return Stopping(); };
        Ledger ledger(hooks, &run, ids);
        NotingPrompt notes;
        EachRecord(ids, hooks, pause, ledger, [&](int id) {
            std::optional<WaybillWork> work = fetch(id, services, notes);
            if (!work) {
                ledger.Skipped(id, nullptr, notes.Take()); // gone meanwhile, or the server did not give it
                return false;
            }
            // The kind's own template wins, and current serves the kinds without one. With
            // neither, just this record is skipped, as a later one may have a template.
            std::shared_ptr<const CPrintTemplate> waybill = work->kindTemplate ? work->kindTemplate : current;
            if (!waybill) {
                ledger.Skipped(id, &work->shipment.record, kNoWaybillTemplateText);
                return false;
            }
            // The result is recorded before EachRecord asks Ended. True is returned for a failed
            // fill as well, so the pause follows it too unless the run has ended.
            ledger.Record(id, &work->shipment.record,
                          FillWaybill(work->shipment, waybill, services, copiesCode, work->options));
            return true;
        });
        return ledger.Finish();
    });
}

bool CPrintJob::StartInvoices(std::vector<int> ids, InvoiceFillOptions options,
                              std::shared_ptr<const CInvoiceLayout> layout, FillServices services,
                              PrintTargetSettings target, PrintJobHooks hooks, std::chrono::milliseconds pause) {
    if (services.office == nullptr || services.prompt == nullptr)
        return false;
    return Launch(std::move(hooks), [this, ids = std::move(ids), options, layout = std::move(layout),
                                     services = std::move(services), target = std::move(target),
                                     pause](const PrintJobHooks& hooks) mutable {
        // Saves need no print target; prints share one.
        std::optional<CPrintRun> run;
        // Saving leaves run empty, so the Ledger gets a null target: invoices are told as they are
        // saved, and Finish has nothing to close.
        if (!options.toFile) {
            run.emplace(*services.office, target, services.programFolder / "DATA_TEMP");
            PrintTo(services, *run);
        }
        Ledger ledger(hooks, run ? &*run : nullptr, ids);
        // An unusable layout ends the run before a record is fetched. Finish is still reached, so
        // the target is closed and the report carries the reason to the ended hook.
        if (!layout || !layout->Usable()) {
            ledger.EndWith(std::u16string(kNoInvoiceTemplateText));
        } else {
            NotingPrompt notes;
            EachRecord(ids, hooks, pause, ledger, [&](int id) {
                std::optional<ShipmentToPrint> shipment = hooks.fetch ? hooks.fetch(id, notes) : std::nullopt;
                if (!shipment) {
                    ledger.Skipped(id, nullptr, notes.Take());
                    return false;
                }
                ledger.Record(id, &shipment->record, FillInvoice(*shipment, layout, services, options));
                return true;
            });
        }
        return ledger.Finish();
    });
}

bool CPrintJob::StartLabels(std::vector<int> ids, int copiesCode, std::shared_ptr<const CLabelSheetLayout> layout,
                            FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                            std::chrono::milliseconds pause) {
    if (services.office == nullptr || services.prompt == nullptr)
        return false;
    return Launch(std::move(hooks), [this, ids = std::move(ids), copiesCode, layout = std::move(layout),
                                     services = std::move(services), target = std::move(target),
                                     pause](const PrintJobHooks& hooks) mutable {
        CPrintRun run(*services.office, target, services.programFolder / "DATA_TEMP");
        PrintTo(services, run);
        Ledger ledger(hooks, &run, ids);
        // Tested here because LabelSheets uses the layout's template without asking again whether
        // there is one.
        if (!layout || !layout->IsBound())
            ledger.EndWith(std::u16string(kNoLabelTemplateText));
        else
            LabelSheets(ids, copiesCode, layout, services, hooks, pause, ledger);
        return ledger.Finish();
    });
}

void CPrintJob::LabelSheets(const std::vector<int>& ids, int copiesCode,
                            const std::shared_ptr<const CLabelSheetLayout>& layout, const FillServices& services,
                            const PrintJobHooks& hooks, std::chrono::milliseconds pause, Ledger& ledger) {
    int column = 0;
    int row = 0;
    // The column and row are just places for FindField to write to. What counts is whether the
    // field is placed, which decides between one label per piece and one per record.
    const bool pieces = layout->Template()->FindField(CodePage::Utf8ToGbk("分单序"), column, row);
    const int perSheet = std::max(1, layout->LabelsPerSheet());
    CLabelQueue queue(ids, perSheet, pieces);
    // Labels of the run as far as known: one per record until its piece count is read.
    int labels = static_cast<int>(ids.size());
    int sheetsDone = 0;
    NotingPrompt notes;
    // Copies of the run's shipments, each taken when its first label comes.
    std::map<int, std::optional<ShipmentToPrint>> fetched;
    // Gives the queue its piece counts and fetches a record at the first question about it. The
    // empty result of a failed fetch is stored too, so asking again neither fetches nor skips the
    // record a second time; -1 stands for a record that is gone.
    auto piecesOf = [&](int id) {
        auto found = fetched.find(id);
        if (found == fetched.end()) {
            found = fetched.emplace(id, hooks.fetch ? hooks.fetch(id, notes) : std::nullopt).first;
            if (!found->second) {
                ledger.Skipped(id, nullptr, notes.Take());
                --labels;
            } else if (pieces) {
                // The record already counts as one label, so just the others are added: 5 pieces
                // add 4, and a count of 0 or less adds none.
                labels += std::max(1, found->second->record.iitem) - 1;
            }
        }
        return found->second ? found->second->record.iitem : -1;
    };
    while (!queue.Empty()) {
        if (Stopping()) {
            ledger.Stop();
            return;
        }
        std::vector<LabelSlot> slots = queue.NextSheet(piecesOf);
        if (slots.empty())
            return; // only records that are gone: no empty sheet is printed
        ++sheetsDone;
        // Rounds up to whole sheets: 14 labels at 4 a sheet give (14 + 3) / 4 = 4. The estimate
        // can lag while piece counts are unread, and the max keeps the total from falling below
        // the sheet at hand.
        if (hooks.progress)
            hooks.progress(sheetsDone, std::max(sheetsDone, (labels + perSheet - 1) / perSheet));
        // The labels point into fetched, whose map nodes stay in place as others are added.
        // Records are erased after the fill has used them, further down.
        std::vector<LabelToPrint> onSheet;
        for (const LabelSlot& slot : slots)
            onSheet.push_back({&*fetched.at(slot.record), slot});
        const FillResult result = FillLabelSheet(onSheet, layout, services, copiesCode);
        if (!result) {
            // The next sheet would fail the same way.
            ledger.EndWith(result.error);
            return;
        }
        // A record is told once its last label is out: at piece 0, or at the last of its pieces.
        // One with 7 pieces that starts a sheet of 4 is told after the second sheet, so a run
        // stopped between the two does not count it.
        for (const LabelSlot& slot : slots)
            if (slot.piece == 0 || slot.piece == slot.pieces)
                ledger.Printed(slot.record);
        // Freed once its last label is out: a long run keeps only its current records.
        for (const LabelSlot& slot : slots)
            if (slot.piece == 0 || slot.piece == slot.pieces)
                fetched.erase(slot.record);
        // The last sheet is followed by no pause. The records still queued may all turn out to be
        // gone, and then the next round ends without printing.
        if (!queue.Empty())
            Pause(pause);
    }
}

} // namespace orvik
