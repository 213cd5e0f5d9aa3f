/*
 * Turns a page's print command into one run on its print job. A command checks that the job is
 * idle and records are selected, asks its questions, and gets a copies code; any refusal or cancel
 * returns false before a run begins. Waybills and labels then pass through a common start
 * function, while invoices set up their own run. Data the run needs is held in a shared keep
 * object, because the run goes on after the command has returned. Notices from the run are posted
 * back to the page's thread, where the job is joined before the page hears of the end.
 */
#include "printing/ui/PrintTriggers.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>

#include "app/ClientContext.h"
#include "common/ui/PostedPrompt.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/PrintJob.h"
#include "printing/ServerWaybill.h"
#include "printing/ui/PrintConfirmDlg.h"
#include "printing/ui/TemplateSelectDlg.h"
#include "shipment/Upload.h"

namespace orvik {

namespace {

// Tells the start function where the records come from and what is printed; the label kinds also
// take the label printer instead of the waybill printer.
enum class RunKind { LocalWaybills, LocalLabels, RecordWaybills, UploadedWaybills, UploadedLabels };

// What a run keeps for itself: its own copy of the base data (a download may
// reload the context's meanwhile) and the message box its office work is
// given (the fills ask nothing: their failures come back in the run's
// report).
struct RunKeep {
    RunKeep(const CBaseData& base, Prompt& target, const CWorkBoard& board) : baseData(base), prompt(target, &board) {}
    CBaseData baseData;
    CPostedPrompt prompt;
};

std::optional<ShipmentToPrint> FetchUploadedForPrint(const LoginState& login, const ServerAddress& server, int id,
                                                     Prompt& prompt) {
    FetchedShipment fetched;
    // Success means getting back the very id that was asked for; another value gives no shipment.
    // Piece lines are not carried over here, unlike in the invoice fetch further down.
    if (FetchUploaded(login, server, id, fetched, 1, prompt) != id)
        return std::nullopt;
    ShipmentToPrint shipment;
    shipment.record = fetched.record;
    shipment.goods = std::move(fetched.goods);
    return shipment;
}

// Shared by waybills and labels. An empty result means the operator cancelled, and the callers
// then start nothing. When t.askCopies is set it takes the dialog's place and is given the same
// message.
std::optional<int> AskCopies(PrintTrigger& t, PrintConfirmKind kind, int count) {
    const QString message = QStringLiteral("共选中 %1 条记录\r\n").arg(count);
    if (t.askCopies)
        return t.askCopies(kind, message);
    CPrintConfirmDialog dialog(kind, message, t.parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.CopiesCode();
}

// Gathers what the run needs for filling its sheets. The prompt and base data pointers lead into
// keep, not into the trigger or the context.
FillServices RunServices(PrintTrigger& t, const std::shared_ptr<RunKeep>& keep) {
    ClientContext& c = t.context;
    FillServices services;
    services.office = t.office;
    services.prompt = &keep->prompt;
    services.programFolder = c.ProgramFolder();
    services.baseData = &keep->baseData;
    // The goods dictionary is the context's own object and not a copy, so the context has to
    // outlive the run.
    services.goods = &c.goodsDictionary;
    services.account = CodePage::GbkToUtf16(c.Login().account);
    // Sharing ownership here keeps the raw pointers above valid for as long as a copy of services
    // exists, also after the starting function has returned.
    services.owned = keep;
    return services;
}

// The run's notices come on its thread; the page hears them on its own. Its
// end is said once, in the page's message box, before the page is told.
PrintJobHooks RunHooks(PrintTrigger& t, std::function<void(int)> printed,
                       std::function<void(const PrintRunReport&)> ended) {
    QWidget* page = t.parent;
    CPrintJob* job = &t.job;
    Prompt* prompt = &t.prompt;
    PrintJobHooks hooks;
    // An unset callback leaves its hook unset too, so nothing is posted for it.
    if (printed) {
        hooks.printed = [page, printed = std::move(printed)](int id) {
            // The page serves as context object: the call is queued to the page's thread, and Qt
            // drops it if the page is destroyed before it is delivered.
            QMetaObject::invokeMethod(page, [printed, id] { printed(id); }, Qt::QueuedConnection);
        };
    }
    if (t.progress) {
        hooks.progress = [page, progress = t.progress](int done, int total) {
            QMetaObject::invokeMethod(page, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
        };
    }
    // The report arrives by reference and is copied into the posted call, which runs after this
    // hook may have returned.
    hooks.ended = [page, job, prompt, ended = std::move(ended)](const PrintRunReport& report) {
        QMetaObject::invokeMethod(
            page,
            [job, prompt, ended, report] {
                // Joining happens on the page's thread, since a run's thread cannot wait for
                // itself. It comes before the callback so that the page may start another run on
                // the same job from there.
                job->Join();
                // An empty report text shows no box; otherwise the icon tells whether all records
                // were printed.
                if (const std::u16string text = PrintRunReportText(report); !text.empty())
                    prompt->Message(text, u"打印", report.AllPrinted() ? PromptIcon::Information : PromptIcon::Warning);
                if (ended)
                    ended(report);
            },
            Qt::QueuedConnection);
    };
    return hooks;
}

// Common start of the waybill and label runs, called once the questions are answered. It returns
// what the job returns, so false also covers a job that refused to start.
bool StartRun(RunKind kind, const std::vector<int>& ids, int copiesCode, PrintTrigger& t) {
    if (t.office == nullptr) {
        t.prompt.Message(u"打印需要的表格程序没有准备好。");
        return false;
    }
    ClientContext& c = t.context;
    // Base data is copied at this moment, so the run keeps working with the values it started
    // with.
    auto keep = std::make_shared<RunKeep>(c.baseData, t.prompt, c.work);
    FillServices services = RunServices(t, keep);
    const bool labels = kind == RunKind::LocalLabels || kind == RunKind::UploadedLabels;
    PrintTargetSettings target{PrinterFor(c.link, labels ? PrinterUse::Label : PrinterUse::Waybill),
                               c.link.printPreview};
    CPrintJob* job = &t.job;
    PrintJobHooks hooks = RunHooks(t, t.printed, t.ended);

    // The shared pointer keeps this template alive for the run even if another one is made current
    // meanwhile. The label runs do not use it and take the label layout instead.
    const std::shared_ptr<const CPrintTemplate> current = c.templates.Current(TemplateKind::Waybill);
    const std::chrono::milliseconds pause(t.pauseMs);
    switch (kind) {
    case RunKind::LocalWaybills:
        hooks.fetch = t.fetchLocal;
        return job->StartWaybills(ids, copiesCode, current, &c.templates, services, target, hooks, pause);
    case RunKind::LocalLabels:
        hooks.fetch = t.fetchLocal;
        return job->StartLabels(ids, copiesCode, c.templates.LabelLayout(), services, target, hooks, pause);
    case RunKind::RecordWaybills:
        return job->StartServerWaybills(ids, copiesCode, current, &c.templates, c.Login(), c.server, services, target,
                                        hooks, pause);
    case RunKind::UploadedWaybills:
        // Waybills of uploaded pre-entries get the fetch function as an argument of its own; the
        // label run below puts its fetch in the hooks.
        return job->StartUploadedWaybills(ids, copiesCode, current, &c.templates, c.Login(), c.server,
                                          FetchUploadedForPrint, services, target, hooks, pause);
    case RunKind::UploadedLabels:
        // The link is copied now, as the waybill runs copy it.
        hooks.fetch = [keep, login = c.Login(), server = c.server](int id, Prompt& notes) {
            std::optional<ShipmentToPrint> shipment = FetchUploadedForPrint(login, server, id, notes);
            // The kind's name is filled in from the run's own base data, which the captured keep
            // holds alive.
            if (shipment)
                NameKindOfCode(shipment->record, &keep->baseData);
            return shipment;
        };
        return job->StartLabels(ids, copiesCode, c.templates.LabelLayout(), services, target, hooks, pause);
    }
    return false;
}

} // namespace

bool PrintRecordWaybills(const std::vector<int>& irids, PrintTrigger& t) {
    // A command given during a run ends without a message, before any question is asked; an empty
    // selection, in contrast, is explained to the operator.
    if (t.job.Running())
        return false;
    if (irids.empty()) {
        t.prompt.Message(u"没有在列表中选中要打印面单的记录。");
        return false;
    }
    const int count = static_cast<int>(irids.size());
    // Asked for one record too: each is a fetch from the server.
    if (!t.prompt.AskYesNo(
            QStringLiteral("共选中 %1 条记录，\r\n要批量打印面单吗? \r\n请确认！").arg(count).toStdU16String(),
            u"确认提示"))
        return false;
    // Two answers are needed: the yes above and then the copies. Cancelling the second one also
    // leaves nothing started.
    std::optional<int> code = AskCopies(t, PrintConfirmKind::Waybill, count);
    if (!code)
        return false;
    return StartRun(RunKind::RecordWaybills, irids, *code, t);
}

namespace {

// A run of more than one waybill asks first (with the template's name when
// it is given) and then for the copies; one waybill prints one copy unasked.
std::optional<int> WaybillCopies(PrintTrigger& t, int count, const std::u16string* templateName) {
    // A count of 0 would pass here as well, but both callers turn an empty list away first.
    if (count <= 1)
        return 1;
    // A null name leaves the brackets out of the question, while an empty name shows them empty.
    const QString question =
        templateName == nullptr
            ? QStringLiteral("共选中 %1 条记录，\r\n要批量打印面单吗? \r\n请确认！").arg(count)
            : QStringLiteral("共选中 %1 条记录，\r\n要批量打印[%2]面单吗? \r\n请确认！")
                  .arg(count)
                  .arg(QString::fromStdU16String(*templateName));
    if (!t.prompt.AskYesNo(question.toStdU16String(), u"确认提示"))
        return std::nullopt;
    return AskCopies(t, PrintConfirmKind::Waybill, count);
}

// Labels: a template first (the operator chooses one when none is current),
// then the selection, the question with the sheets it takes, the copies.
bool LabelRun(RunKind kind, const std::function<std::optional<std::vector<int>>()>& selection, PrintTrigger& t) {
    // The order matters: the template is settled before the selection is read, and the selection
    // before the sheets can be counted. Cancelling at a later question does not undo a template
    // chosen here.
    if (t.job.Running())
        return false;
    CTemplateStore& templates = t.context.templates;
    std::shared_ptr<const CLabelSheetLayout> layout = templates.LabelLayout();
    if (!layout->IsBound()) {
        if (!ChooseTemplate(t.parent, templates, TemplateKind::Label, t.prompt))
            return false;
        // The pointer in hand still leads to the layout taken before the choice, so the store is
        // asked again. A layout that is still unbound ends the command.
        layout = templates.LabelLayout();
        if (!layout->IsBound())
            return false;
    }
    const std::optional<std::vector<int>> ids = selection();
    // No value means the selection function has already told the operator why; an empty list is
    // explained here instead.
    if (!ids)
        return false;
    if (ids->empty()) {
        t.prompt.Message(u"没有在列表中选中要打印标签的记录。");
        return false;
    }
    const int count = static_cast<int>(ids->size());
    int column = 0;
    int row = 0;
    // The found flag is what counts; column and row are there because the call needs somewhere to
    // write. A template with this field makes the question say that extra labels of multi-piece
    // shipments are not in the page count.
    const bool pieces = layout->Template()->FindField(CodePage::Utf8ToGbk("分单序"), column, row);
    const int pages = CLabelQueue::PagesFor(count, layout->LabelsPerSheet());
    // The template's name goes in last: arg fills the lowest marker left, so a "%1" inside the
    // name would otherwise be taken by a later value.
    const QString question = QStringLiteral("共选中 %1 条记录，\r\n共需要打印 %2 页%3\r\n─────────────────\r\n"
                                            "要打印[%4]快件标签吗? \r\n请确认！")
                                 .arg(count)
                                 .arg(pages)
                                 .arg(pieces ? QStringLiteral("[未计多件票额外]") : QString())
                                 .arg(QString::fromStdU16String(layout->Template()->Name()));
    if (!t.prompt.AskYesNo(question.toStdU16String(), u"确认提示", PromptIcon::Question))
        return false;
    std::optional<int> code = AskCopies(t, PrintConfirmKind::Label, count);
    if (!code)
        return false;
    // The start function asks the store for the layout itself; the one held here serves the checks
    // and the question.
    return StartRun(kind, *ids, *code, t);
}

} // namespace

bool PrintLocalWaybills(const std::vector<int>& ids, PrintTrigger& t) {
    if (t.job.Running() || ids.empty())
        return false;
    const std::optional<int> code = WaybillCopies(t, static_cast<int>(ids.size()), nullptr);
    // A cancelled question gives no code, and the && then keeps the run from starting.
    return code && StartRun(RunKind::LocalWaybills, ids, *code, t);
}

bool PrintLocalLabels(const std::function<std::optional<std::vector<int>>()>& selection, PrintTrigger& t) {
    // The run reads its records through t.fetchLocal, which the start function hands on as it is.
    return LabelRun(RunKind::LocalLabels, selection, t);
}

bool PrintUploadedWaybills(const std::vector<int>& ids, PrintTrigger& t) {
    if (t.job.Running())
        return false;
    if (ids.empty()) {
        t.prompt.Message(u"没有在列表中选中要打印面单的记录。");
        return false;
    }
    std::shared_ptr<const CPrintTemplate> current = t.context.templates.Current(TemplateKind::Waybill);
    // Without a current template the name is empty and the run is still offered.
    const std::u16string name = current ? current->Name() : std::u16string();
    const std::optional<int> code = WaybillCopies(t, static_cast<int>(ids.size()), &name);
    return code && StartRun(RunKind::UploadedWaybills, ids, *code, t);
}

bool PrintInvoices(const std::vector<int>& ids, int rows, bool toFile, PrintTrigger& t) {
    ClientContext& c = t.context;
    std::shared_ptr<const CPrintTemplate> invoice = c.templates.Current(TemplateKind::Invoice);
    // The template comes before the other checks, so the operator may be asked to choose one even
    // if the page turns out to be empty or the job busy. The choice then stays although nothing is
    // printed.
    if (!invoice) {
        if (!ChooseTemplate(t.parent, c.templates, TemplateKind::Invoice, t.prompt))
            return false;
        invoice = c.templates.Current(TemplateKind::Invoice);
        if (!invoice)
            return false;
    }
    // A page with no rows ends silently; rows without a selection get the message below.
    if (rows == 0 || t.job.Running())
        return false;
    if (ids.empty()) {
        t.prompt.Message(u"没有在列表中选中要打印形式发票的记录。");
        return false;
    }
    const int count = static_cast<int>(ids.size());
    const QString name = QString::fromStdU16String(invoice->Name());
    // This value stands for a save run, which does not ask for copies.
    int copiesCode = 1;
    if (toFile) {
        // Saving a single invoice goes ahead unasked. Printing asks for the copies even for one.
        if (count > 1 &&
            !t.prompt.AskYesNo(QStringLiteral("共选中 %1 条记录，\r\n─────────────────\r\n要保存形式发票[%2]吗? \r\n请确认！")
                                   .arg(count)
                                   .arg(name)
                                   .toStdU16String(),
                               u"确认提示"))
            return false;
    } else {
        // The text is built here and not by AskCopies, because it names the template and has its
        // own wording for a single record.
        const QString message =
            count == 1 ? QStringLiteral("仅选中一票。")
                       : QStringLiteral("共选中 %1 条记录，\r\n────────────────\r\n要打印形式发票[%2]吗? \r\n请确认！")
                             .arg(count)
                             .arg(name);
        std::optional<int> code;
        if (t.askCopies) {
            code = t.askCopies(PrintConfirmKind::Invoice, message);
        } else {
            CPrintConfirmDialog dialog(PrintConfirmKind::Invoice, message, t.parent);
            if (dialog.exec() == QDialog::Accepted)
                code = dialog.CopiesCode();
        }
        if (!code)
            return false;
        copiesCode = *code;
    }
    if (t.office == nullptr) {
        t.prompt.Message(u"打印需要的表格程序没有准备好。");
        return false;
    }

    auto keep = std::make_shared<RunKeep>(c.baseData, t.prompt, c.work);
    FillServices services = RunServices(t, keep);
    PrintTargetSettings target{PrinterFor(c.link, PrinterUse::Invoice), c.link.printPreview};
    InvoiceFillOptions options;
    options.toFile = toFile;
    options.copiesCode = copiesCode;
    const SystemClock systemClock;
    // The date is taken once, before the run starts, so invoices finished after midnight carry the
    // same date as the first. A clock given in the trigger replaces the system's.
    const LocalDateTime now = ToLocal((t.clock != nullptr ? *t.clock : static_cast<const Clock&>(systemClock)).Now());
    options.today = {static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.month),
                     static_cast<std::uint8_t>(now.day)};

    // A save run ends with the count of invoices written and where they are.
    auto written = std::make_shared<int>(0);
    // The count is shared with the closing message. Both callbacks are posted to the page, and
    // queued calls to one object arrive in order, so the count needs no lock and is complete when
    // the end is told.
    std::function<void(int)> printed = [written, printed = t.printed](int id) {
        ++*written;
        if (printed)
            printed(id);
    };
    std::function<void(const PrintRunReport&)> ended = t.ended;
    if (toFile) {
        Prompt* prompt = &t.prompt;
        const QString folder = QString::fromStdU16String((c.ProgramFolder() / "DATA_TEMP").u16string()) + u'/';
        // The page is told first: its run is over while the operator reads the message.
        ended = [written, prompt, folder, ended = t.ended](const PrintRunReport& report) {
            if (ended)
                ended(report);
            prompt->Message(QStringLiteral("共处理 %1 条记录，\r\n─────────────────\r\n保存形式发票位置: \r\n%2")
                                .arg(*written)
                                .arg(folder)
                                .toStdU16String());
        };
    }
    // For a save run the operator sees the report text first, if there is any, then the page is
    // told, and the folder message comes last.
    PrintJobHooks hooks = RunHooks(t, std::move(printed), std::move(ended));
    // Setting fetchLocal is what marks the ids as local shipments; otherwise they are fetched from
    // the server with copies of the login and address taken now.
    if (t.fetchLocal) {
        hooks.fetch = t.fetchLocal;
    } else {
        hooks.fetch = [keep, login = c.Login(), server = c.server](int id,
                                                                   Prompt& notes) -> std::optional<ShipmentToPrint> {
            FetchedShipment fetched;
            if (FetchUploaded(login, server, id, fetched, 11, notes) != id)
                return std::nullopt;
            ShipmentToPrint shipment;
            shipment.record = fetched.record;
            shipment.goods = std::move(fetched.goods);
            // Invoices carry the piece lines as well as the goods.
            shipment.pieces = std::move(fetched.pieces);
            // The kind's copies are looked up by its name.
            NameKindOfCode(shipment.record, &keep->baseData);
            return shipment;
        };
    }
    return t.job.StartInvoices(ids, options, c.templates.InvoiceLayout(), services, target, hooks,
                               std::chrono::milliseconds(t.pauseMs));
}

bool PrintUploadedLabels(const std::vector<int>& ids, PrintTrigger& t) {
    // The ids are known already, so this selection has a value in each case. Capturing by
    // reference is enough because LabelRun calls it before returning.
    return LabelRun(RunKind::UploadedLabels, [&ids] { return std::optional<std::vector<int>>(ids); }, t);
}

} // namespace orvik
