#include "printing/PrintJob.h"

#include <map>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ServerWaybill.h"
#include "printing/TemplateStore.h"
#include "storage/RecordText.h"

namespace orvik {

CPrintJob::~CPrintJob() {
    RequestStop();
    Join();
}

void CPrintJob::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

bool CPrintJob::Begin() {
    if (m_running)
        return false;
    Join();
    m_stop = false;
    m_running = true;
    return true;
}

bool CPrintJob::EachRecord(const std::vector<int>& ids, const PrintJobHooks& hooks, std::chrono::milliseconds pause,
                           const std::function<RecordOutcome(int id)>& print) {
    bool all = true;
    const int total = static_cast<int>(ids.size());
    for (int i = 0; i < total; ++i) {
        if (m_stop)
            return false;
        if (hooks.progress)
            hooks.progress(i + 1, total);
        const int id = ids[static_cast<std::size_t>(i)];
        const RecordOutcome outcome = print(id);
        if (outcome == RecordOutcome::Printed) {
            if (hooks.printed)
                hooks.printed(id);
        } else {
            all = false;
        }
        if (outcome != RecordOutcome::Skipped && i + 1 < total)
            Pause(pause);
    }
    return all;
}

void CPrintJob::Pause(std::chrono::milliseconds pause) const {
    // In small steps, so that a stop does not wait for the whole pause.
    auto until = std::chrono::steady_clock::now() + pause;
    while (!m_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(20)));
}

namespace {

// The run's target, wired into the fill; at the end the PDF of a PDF run is
// joined and shown. A failure there is the run's failure.
bool FinishRun(CPrintRun& run, Prompt* prompt) {
    if (run.Finish())
        return true;
    if (prompt != nullptr)
        prompt->Message(run.ErrorText());
    return false;
}

} // namespace

bool CPrintJob::StartWaybills(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                              const CTemplateStore* kindTemplates, FillServices services,
                              PrintTargetSettings target, PrintJobHooks hooks, std::chrono::milliseconds pause) {
    auto fetch = hooks.fetch;
    WaybillFetch local = [fetch = std::move(fetch), kindTemplates](int id,
                                                                   const FillServices&) -> std::optional<WaybillWork> {
        std::optional<ShipmentToPrint> shipment = fetch ? fetch(id) : std::nullopt;
        if (!shipment)
            return std::nullopt;
        WaybillWork work;
        work.shipment = std::move(*shipment);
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
    WaybillFetch fetch = [login, server, kindTemplates](int irid,
                                                        const FillServices& s) -> std::optional<WaybillWork> {
        std::optional<ServerWaybillRecord> record = FetchServerWaybill(login, server, irid, *s.prompt);
        if (!record)
            return std::nullopt;
        WaybillWork work;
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
    WaybillFetch fetch = [login, server, kindTemplates, fetchUploaded = std::move(fetchUploaded)](
                             int id, const FillServices& s) -> std::optional<WaybillWork> {
        std::optional<ShipmentToPrint> shipment =
            fetchUploaded ? fetchUploaded(login, server, id, *s.prompt) : std::nullopt;
        if (!shipment)
            return std::nullopt;
        WaybillWork work;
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
    if (services.office == nullptr || services.prompt == nullptr || !Begin())
        return false;
    m_thread = std::thread([this, ids = std::move(ids), copiesCode, current = std::move(current),
                            fetch = std::move(fetch), services = std::move(services), target = std::move(target),
                            hooks = std::move(hooks), pause]() mutable {
        bool all = true;
        {
            CPrintRun run(*services.office, target, services.programFolder / "DATA_TEMP");
            services.print = [&run](CExcelAutomation& xl, int copies) { return run.Print(xl, copies); };
            all = EachRecord(ids, hooks, pause, [&](int id) {
                std::optional<WaybillWork> work = fetch(id, services);
                if (!work)
                    return RecordOutcome::Skipped; // gone meanwhile, or the server did not give it
                std::shared_ptr<const CPrintTemplate> waybill = work->kindTemplate ? work->kindTemplate : current;
                if (!waybill) {
                    services.prompt->Message(kNoWaybillTemplateText);
                    return RecordOutcome::Skipped;
                }
                return FillWaybill(work->shipment, waybill, services, copiesCode, work->options) ? RecordOutcome::Printed
                                                                                                 : RecordOutcome::Failed;
            });
            all = FinishRun(run, services.prompt) && all;
        }
        m_running = false;
        if (hooks.ended)
            hooks.ended(all);
    });
    return true;
}

bool CPrintJob::StartInvoices(std::vector<int> ids, InvoiceFillOptions options,
                              std::shared_ptr<const CInvoiceLayout> layout, FillServices services,
                              PrintTargetSettings target, PrintJobHooks hooks, std::chrono::milliseconds pause) {
    if (services.office == nullptr || services.prompt == nullptr || !Begin())
        return false;
    m_thread = std::thread([this, ids = std::move(ids), options, layout = std::move(layout),
                            services = std::move(services), target = std::move(target), hooks = std::move(hooks),
                            pause]() mutable {
        bool all = true;
        if (!layout || !layout->Usable()) {
            services.prompt->Message(kNoInvoiceTemplateText);
            all = false;
        } else {
            // Saves need no print target; prints share one.
            std::optional<CPrintRun> run;
            if (!options.toFile) {
                run.emplace(*services.office, target, services.programFolder / "DATA_TEMP");
                services.print = [&run](CExcelAutomation& xl, int copies) { return run->Print(xl, copies); };
            }
            all = EachRecord(ids, hooks, pause, [&](int id) {
                std::optional<ShipmentToPrint> shipment = hooks.fetch ? hooks.fetch(id) : std::nullopt;
                if (!shipment)
                    return RecordOutcome::Skipped; // gone meanwhile, or the server did not give it
                return FillInvoice(*shipment, layout, services, options) ? RecordOutcome::Printed
                                                                         : RecordOutcome::Failed;
            });
            if (run)
                all = FinishRun(*run, services.prompt) && all;
        }
        m_running = false;
        if (hooks.ended)
            hooks.ended(all);
    });
    return true;
}

bool CPrintJob::StartLabels(std::vector<int> ids, int copiesCode, std::shared_ptr<const CLabelSheetLayout> layout,
                            FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                            std::chrono::milliseconds pause) {
    if (services.office == nullptr || services.prompt == nullptr || !Begin())
        return false;
    m_thread = std::thread([this, ids = std::move(ids), copiesCode, layout = std::move(layout),
                            services = std::move(services), target = std::move(target), hooks = std::move(hooks),
                            pause]() mutable {
        bool all = true;
        if (!layout || !layout->IsBound()) {
            services.prompt->Message(kNoLabelTemplateText);
            all = false;
        } else {
            CPrintRun run(*services.office, target, services.programFolder / "DATA_TEMP");
            services.print = [&run](CExcelAutomation& xl, int copies) { return run.Print(xl, copies); };
            int column = 0;
            int row = 0;
            const bool pieces = layout->Template()->FindField(CodePage::Utf8ToGbk("分单序"), column, row);
            CLabelQueue queue(ids, layout->LabelsPerSheet(), pieces);
            const int sheets = CLabelQueue::PagesFor(static_cast<int>(ids.size()), layout->LabelsPerSheet());
            int sheet = 0;
            while (!queue.Empty()) {
                if (m_stop) {
                    all = false;
                    break;
                }
                // Copies of this sheet's shipments; their addresses stay put while it is filled.
                std::map<int, std::optional<ShipmentToPrint>> fetched;
                auto piecesOf = [&](int id) {
                    auto found = fetched.find(id);
                    if (found == fetched.end())
                        found = fetched.emplace(id, hooks.fetch ? hooks.fetch(id) : std::nullopt).first;
                    if (!found->second) {
                        all = false; // gone meanwhile: skipped
                        return -1;
                    }
                    return found->second->record.iitem;
                };
                std::vector<LabelSlot> slots = queue.NextSheet(piecesOf);
                if (slots.empty())
                    break; // only records that are gone: no empty sheet is printed
                if (hooks.progress)
                    hooks.progress(++sheet, std::max(sheet, sheets));
                std::vector<LabelToPrint> labels;
                for (const LabelSlot& slot : slots)
                    labels.push_back({&*fetched.at(slot.record), slot});
                if (!FillLabelSheet(labels, layout, services, copiesCode)) {
                    all = false;
                    break; // the next sheet would fail the same way
                }
                for (const LabelSlot& slot : slots)
                    if ((slot.piece == 0 || slot.piece == slot.pieces) && hooks.printed)
                        hooks.printed(slot.record);
                if (!queue.Empty())
                    Pause(pause);
            }
            all = FinishRun(run, services.prompt) && all;
        }
        m_running = false;
        if (hooks.ended)
            hooks.ended(all);
    });
    return true;
}

} // namespace orvik
