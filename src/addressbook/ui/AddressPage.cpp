/*
 * Shows the stored entries as a list beside the entry form and runs the page's commands. List rows
 * carry the record id; BuildRow fetches the texts under the store mutex when the list asks for
 * them, so after a change a row is forgotten or the list filled anew. Header export and import run
 * on workers, which hand their end to the GUI thread by a queued call to HeaderExported or
 * ImportFinished. During an import the worker leaves ids and progress behind m_importedLock, and a
 * timer moves them into the list and the progress dialog.
 */
#include "addressbook/ui/AddressPage.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include "addressbook/ui/AddressForm.h"
#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/ui/PostedPrompt.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"

namespace orvik {

namespace {

constexpr int kPageIndex = 3;
constexpr int kFormX = 5;
constexpr int kFormY = 3;
constexpr int kFormWidth = 340;
constexpr int kFormHeight = 500;
constexpr int kEntryFormWidth = 350;
// How often the rows written by an import join the list.
constexpr int kImportRowsMs = 200;

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

QString PageCaption() { return Q(kPages[kPageIndex].caption); }

} // namespace

CAddressPage::CAddressPage(ClientContext& context, Prompt& prompt, QWidget* parent)
    : CWorkPage(kPageIndex, PageCaption(), parent), m_context(context), m_prompt(prompt),
      m_store{context.Addresses(), context.StoreMutex()} {
    m_form = new CAddressForm(m_store, prompt, this);
    m_form->setGeometry(kFormX, kFormY, kFormWidth, kFormHeight);
    m_form->hide();
    SetEntryForm(m_form, kEntryFormWidth);
    CaptionLabel()->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    connect(m_form, &CAddressForm::Saved, this, &CAddressPage::EntrySaved);
    connect(m_form, &CAddressForm::Deleted, this, &CAddressPage::EntryDeleted);
    // "C" posts 1129: the list alone.
    connect(m_form, &CAddressForm::HideRequested, this, [this] { PostPageMessage(msg::PageSpecific1129, 0, 0); });
    connect(m_form, &CAddressForm::ExportHeaderRequested, this, &CAddressPage::ExportHeader);
    m_importTimer = new QTimer(this);
    m_importTimer->setInterval(kImportRowsMs);
    connect(m_importTimer, &QTimer::timeout, this, &CAddressPage::TakeImportedRows);
    // The workers ask and report through this prompt instead of m_prompt, which the page itself
    // uses on the GUI thread.
    m_workerPrompt = std::make_unique<CPostedPrompt>(prompt, &context.work);
    m_importWork = context.work.Add(m_importWorker.Entry(u"导入名录"));
    m_headerWork = context.work.Add(m_headerWorker.Entry(u"导出Excel表头"));
}

CAddressPage::~CAddressPage() {
    // Both workers use members of the page, so they have to end before it goes. A finish call
    // still queued by then is dropped by Qt, as its context object is the page.
    StopImport();
    m_headerWorker.Join();
}

void CAddressPage::StopImport() {
    // The request comes first: the import polls it between rows, whereas a bare join would last
    // until the import ended by itself.
    m_importWorker.RequestStop();
    m_importWorker.Join();
}

void CAddressPage::InitPage() {
    std::vector<Column> columns;
    for (const AddressListColumn& c : AddressListColumns())
        columns.push_back({Q(c.title), c.width, Qt::AlignLeft});
    // The running number is sized for six digits: the book may hold tens of thousands of entries.
    columns[0].width = std::max(columns[0].width, List()->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 12);
    SetAlignedColumns(columns);
    List()->SetSortOnClick(false); // rows follow the file; the running number is the row's place
    List()->SetRunningNumbers(true);
    List()->SetRowSource(
        [this](int id, ReportListModel::Row& row, bool mayWait) { return BuildRow(id, row, mayWait); });
    m_flags.created = true;
    m_flags.canExport = true;
    m_flags.canSave = true;
    Fill();
    // The page starts in entry mode with a new entry.
    ApplyListOnlyFlags(m_flags, false);
    ApplyLayout();
    New();
    emit FlagsChanged();
}

void CAddressPage::resizeEvent(QResizeEvent* event) {
    CWorkPage::resizeEvent(event);
    // The height follows the page within 200 to 500: a page 400 high gives 400 - 6 = 394, one of
    // 900 gives 500, one of 150 gives 200.
    m_form->setGeometry(kFormX, kFormY, kFormWidth, std::min(kFormHeight, std::max(200, height() - 2 * kFormY)));
}

// ---- the list ----

bool CAddressPage::BuildRow(int id, ReportListModel::Row& row, bool mayWait) {
    // An import holds the store for a moment per entry: a row being painted
    // may find it busy and is built on the next paint.
    std::unique_lock lock = LockForRow(m_context.StoreMutex(), mayWait);
    if (!lock.owns_lock())
        return false;
    const AddressRecord* record = m_context.Addresses().RecordById(id);
    if (record == nullptr)
        return true; // gone meanwhile: an empty row until the list follows
    row.cells.clear();
    for (const std::u16string& cell : AddressRowTexts(*record, 0))
        row.cells << Q(cell);
    return true;
}

void CAddressPage::Fill() {
    // The ids are gathered under the lock and given to the list after its release, since the
    // list's row source, BuildRow, takes the same mutex.
    std::vector<int> ids;
    {
        std::lock_guard lock(m_context.StoreMutex());
        const CAddressFile& file = m_context.Addresses();
        ids.reserve(static_cast<std::size_t>(file.GetCount()));
        for (int i = 0; i < file.GetCount(); ++i)
            ids.push_back(file.RecordAt(i)->id);
    }
    List()->SetLazyRows(ids);
    UpdateCaption();
}

void CAddressPage::UpdateCaption() {
    CaptionLabel()->setText(QStringLiteral("%1  共 %2 条记录").arg(PageCaption()).arg(List()->RowCount()));
    emit FlagsChanged();
}

void CAddressPage::SetCanDelete(bool on) {
    if (m_flags.canDelete == on)
        return;
    m_flags.canDelete = on;
    emit FlagsChanged();
}

// An entry already listed keeps its row, and one not yet listed gets a new row. The record passed
// in serves for its id alone; the texts come from the file through BuildRow.
void CAddressPage::EntrySaved(const AddressRecord& record) {
    int row = List()->FindRowByValue(record.id);
    if (row < 0) {
        row = List()->AddRow(QStringList{});
        List()->SetRowValue(row, record.id);
    }
    List()->ForgetRow(row); // built anew from the file
    List()->ShowRow(row);
    SetCanDelete(false);
    UpdateCaption();
}

void CAddressPage::EntryDeleted(int id) {
    int row = List()->FindRowByValue(id);
    if (row >= 0)
        List()->DeleteRow(row); // the running numbers follow by themselves
    SetCanDelete(false);
    UpdateCaption();
}

// The untyped pointer must lead to an AddressRecord, as it is cast without a check; null is
// ignored.
void CAddressPage::OnRecordChanged(bool saved, const void* record) {
    if (record == nullptr)
        return;
    const auto* entry = static_cast<const AddressRecord*>(record);
    if (saved)
        EntrySaved(*entry);
    else
        EntryDeleted(entry->id);
}

// The selection is sorted by row, so picking rows 7, 2 and 5 gives the ids of 2, 5 and 7. Rows
// with a negative value are left out, so the count returned can be below the number selected.
int CAddressPage::CollectSelected(std::vector<int>& ids) {
    ids.clear();
    QList<int> rows = List()->SelectedRows();
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (int id = List()->GetRowValue(row); id >= 0)
            ids.push_back(id);
    return static_cast<int>(ids.size());
}

// ---- operations ----

void CAddressPage::New() {
    SetCanDelete(false);
    m_form->NewEntry();
}

void CAddressPage::Save() { m_form->SaveEntry(); }

void CAddressPage::Copy() {
    m_form->CopyTexts();
    m_flags.hasCopy = true;
    emit FlagsChanged();
}

void CAddressPage::Paste() { m_form->PasteTexts(); }

void CAddressPage::OpenItem(int row) {
    int id = List()->GetRowValue(row);
    if (id < 0)
        return;
    // The form is brought up before it is loaded. Deletion is allowed after a successful load
    // alone: an entry gone in the meantime leaves the form's texts and the flag as they were.
    SetListOnly(false);
    if (m_form->LoadEntry(id))
        SetCanDelete(true);
}

void CAddressPage::Delete() {
    // With the form shown, deletion means its entry, and the form checks for a running import and
    // asks by itself. In list-only mode it means the selected rows, so both steps are done here.
    if (!m_flags.listOnly) {
        m_form->DeleteEntry();
        return;
    }
    if (ImportRunning()) {
        m_prompt.Message(kImportRunningText, {}, PromptIcon::Information);
        return;
    }
    std::vector<int> ids;
    if (CollectSelected(ids) == 0) {
        m_prompt.Message(kNothingSelectedText);
        return;
    }
    if (!m_prompt.AskYesNo(DeleteRowsQuestion(static_cast<int>(ids.size())), kDeleteRowsCaption,
                           PromptIcon::Question))
        return;
    RemoveAddresses(m_store, ids);
    Fill();
    m_form->NewEntry();
    SetCanDelete(false);
}

// m_desktop, when set, takes the place of the system's desktop folder. A folder that is not there
// gives way to DATA_TEMP under the program folder; the error_code overload turns a failed check
// into false instead of an exception.
std::filesystem::path CAddressPage::HeaderFile() const {
    std::filesystem::path folder = m_desktop;
    if (folder.empty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdU16String();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        folder = m_context.ProgramFolder() / "DATA_TEMP";
    return folder / std::u16string(kHeaderFileName);
}

void CAddressPage::ExportHeader() {
    OfficeService* office = List()->Office();
    if (office == nullptr || m_headerRunning)
        return; // a second request while one runs is ignored
    std::filesystem::path file = HeaderFile();
    m_headerRunning = true;
    // Only the form's button waits; the list and the other pages stay usable.
    m_form->setCursor(Qt::BusyCursor);
    List()->ShowStatus(QStringLiteral("当前操作：-----导出Excel表头……"));
    m_headerWorker.Start([this, office, file](CWorker::StopToken) {
        std::optional<std::u16string> error;
        // A start (or a restart after the office died) happens here too.
        if (!office->Start())
            error = std::u16string(kOfficeStartFailed);
        else
            error = ExportAddressHeader(*office, *m_workerPrompt, file);
        QMetaObject::invokeMethod(this, [this, file, error] { HeaderExported(file, error); }, Qt::QueuedConnection);
    });
}

void CAddressPage::HeaderExported(const std::filesystem::path& file, const std::optional<std::u16string>& error) {
    // The worker queues this call as its last step, so the join is short. The flag falls after it,
    // and the next export then starts on a worker that has ended.
    m_headerWorker.Join();
    m_headerRunning = false;
    m_form->unsetCursor();
    List()->ShowStatus(QString());
    if (error)
        m_prompt.Message(*error, {}, PromptIcon::Warning);
    else
        m_prompt.Message(HeaderSavedText(file.u16string()), {}, PromptIcon::Information);
}

// ---- import ----

void CAddressPage::Import() {
    if (ImportRunning()) {
        m_prompt.Message(kImportRunningText, {}, PromptIcon::Information);
        return;
    }
    OfficeService* office = List()->Office();
    if (office == nullptr)
        return;
    std::optional<std::filesystem::path> file;
    if (m_chooser) {
        file = m_chooser();
    } else {
        QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("导入名录"), QString(),
                                                      QStringLiteral("Excel文件 (*.xls *.xlsx *.ods)"));
        if (!chosen.isEmpty())
            file = std::filesystem::path(chosen.toStdU16String());
    }
    if (!file || file->empty())
        return;

    m_importing = true;
    m_importRow = 0;
    m_importLastRow = 0;
    m_form->SetImportRunning(true);
    m_progress = new QProgressDialog(QStringLiteral("正在导入名录……"), QStringLiteral("停止"), 0, 0, this);
    m_progress->setWindowTitle(QStringLiteral("导入名录"));
    m_progress->setMinimumDuration(0);
    // With auto close and auto reset on, a value that reaches the maximum would reset and hide the
    // dialog while the import may still be writing the file through and rebuilding its indexes.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_importWorker.RequestStop(); });
    m_progress->show();
    List()->ShowStatus(QStringLiteral("当前操作：-----导入名录……"));
    m_importTimer->start();

    m_importWorker.Start([this, office, path = *file](CWorker::StopToken stop) {
        // These callbacks run off the GUI thread, so they touch no widget: ids and row numbers
        // wait behind m_importedLock for TakeImportedRows. stop can be captured by reference
        // because the import returns before the enclosing lambda does.
        ImportObserver observer;
        observer.written = [this](const AddressRecord& record) {
            std::lock_guard lock(m_importedLock);
            m_imported.push_back(record.id);
        };
        observer.progress = [this](int row, int lastRow) {
            std::lock_guard lock(m_importedLock);
            m_importRow = row;
            m_importLastRow = lastRow;
        };
        observer.stopRequested = [&stop] { return stop.load(); };
        WorkbookImport run = ImportAddressWorkbook(*office, *m_workerPrompt, path, m_store, observer);
        QMetaObject::invokeMethod(this, [this, run] { ImportFinished(run); }, Qt::QueuedConnection);
    });
}

void CAddressPage::TakeImportedRows() {
    std::vector<int> ids;
    int row = 0, lastRow = 0;
    {
        // The swap empties m_imported in one step, so the lock is held briefly and an id is taken
        // once; the list is filled after the lock is gone.
        std::lock_guard lock(m_importedLock);
        ids.swap(m_imported);
        row = m_importRow;
        lastRow = m_importLastRow;
    }
    for (int id : ids) {
        int at = List()->AddRow(QStringList{});
        List()->SetRowValue(at, id);
        List()->ForgetRow(at);
    }
    if (!ids.empty())
        UpdateCaption();
    // Until a last row is known the range stays 0 to 0, which Qt shows as a busy bar. The first
    // progress report gives it a real range: row 3000 of 12000 stands at a quarter.
    if (m_progress && lastRow > 0) {
        m_progress->setMaximum(lastRow);
        m_progress->setValue(std::min(row, lastRow));
        m_progress->setLabelText(QStringLiteral("正在导入名录……第 %1 / %2 行").arg(row).arg(lastRow));
    }
}

void CAddressPage::ImportFinished(const WorkbookImport& run) {
    m_importWorker.Join();
    m_importing = false;
    m_importTimer->stop();
    // Takes the ids left since the last tick. If they stayed in m_imported, the next import's
    // first tick would add them a second time, beside the rows Fill lists.
    TakeImportedRows();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    List()->ShowStatus(QString());
    m_form->SetImportRunning(false);
    // The list shows the file as it is now.
    Fill();
    // Four outcomes: the workbook did not open; it lacks required titles; reading failed before
    // the import got started, and the failure text tells why; or rows were read, and the report
    // also covers a run that was stopped or broke off.
    if (!run.opened)
        m_prompt.Message(run.openError, {}, PromptIcon::Warning);
    else if (!run.result.started && run.result.failure.empty())
        m_prompt.Message(kMissingTitlesText, {}, PromptIcon::Warning);
    else if (!run.result.started)
        m_prompt.Message(run.result.failure, {}, PromptIcon::Warning);
    else
        m_prompt.Message(ImportReport(run.result), {}, PromptIcon::Information);
    emit ImportEnded();
}

} // namespace orvik
