/*
 * Shows the scans as a list of ids whose cells are built when a row is needed, and keeps that list
 * in step with the store. InitPage sets the row source and fills the list; afterwards saves,
 * deletes and upload notices change the single row found by the scan's id, while Refresh refills
 * everything. The upload works on the same file from its own thread, so the callbacks given to it
 * hold the store and not the page.
 */
#include "checkpoint/ui/CheckpointPage.h"

#include <QLabel>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "checkpoint/CheckpointScan.h"
#include "checkpoint/CheckpointUpload.h"
#include "checkpoint/ui/CheckpointScanForm.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

constexpr int kPageIndex = 2;
constexpr int kFormX = 5;
constexpr int kFormY = 3;
constexpr int kFormWidth = 350;
constexpr int kFormHeight = 640;
constexpr int kEntryFormWidth = 360;
// Place of "下一站" in InitPage's columns, counted from 0 with the running number first; BuildRow
// writes the refusal there, so the two must move together.
constexpr int kNextStationColumn = 2;
const QColor kRefusedText(220, 0, 0);

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
QString PageCaption() { return Q(kPages[kPageIndex].caption); }

} // namespace

CCheckpointPage::CCheckpointPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CWorkPage(kPageIndex, PageCaption(), parent), m_context(context), m_prompt(prompt),
      m_store(std::make_shared<CheckpointStore>(context.Checkpoints(), context.StoreMutex())) {
    // Before the first Fill, so that scans accepted in a previous run are out of the file when the
    // list is made.
    m_store->OpenJournal();
    m_flags.canExport = true;
    m_flags.uploadSource = true;
    m_form = new CCheckpointScanForm(*m_store, context.Login(), prompt, clock, this);
    m_form->setGeometry(kFormX, kFormY, kFormWidth, kFormHeight);
    m_form->hide();
    SetEntryForm(m_form, kEntryFormWidth);
    CaptionLabel()->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    connect(m_form, &CCheckpointScanForm::Saved, this, &CCheckpointPage::ScanSaved);
    connect(m_form, &CCheckpointScanForm::HideRequested, this, [this] { SetListOnly(true); });
}

// Takes out what was accepted since the last compaction; a scan accepted after this waits in the
// journal for the next open.
CCheckpointPage::~CCheckpointPage() { m_store->EndAcceptedBatch(); }

CTransferJob::Builder CCheckpointPage::UploadBuilder() {
    auto store = m_store;
    // Captured by reference only: the login must outlive the builder, the page need not.
    const LoginState& login = m_context.Login();
    return [store, &login](CTransferJob&, int id, std::string& envelope) {
        return BuildCheckpointEnvelope(*store, login, id, envelope);
    };
}

std::function<void(int id)> CCheckpointPage::UploadAccepted() {
    auto store = m_store;
    return [store](int id) { store->RemoveAccepted(id); };
}

void CCheckpointPage::InitPage() {
    const std::vector<Column> columns = {
        {QStringLiteral("序号"), 50, Qt::AlignLeft},      {QStringLiteral("运单号"), 100, Qt::AlignLeft},
        {QStringLiteral("下一站"), 80, Qt::AlignLeft},    {QStringLiteral("日期时间"), 110, Qt::AlignLeft},
        {QStringLiteral("服务地点"), 100, Qt::AlignLeft}, {QStringLiteral("详细信息"), 150, Qt::AlignLeft},
        {QStringLiteral("Place"), 100, Qt::AlignLeft},    {QStringLiteral("Detail"), 150, Qt::AlignLeft},
        {QStringLiteral("操作"), 40, Qt::AlignLeft},      {QStringLiteral("派件签收"), 70, Qt::AlignLeft},
        {QStringLiteral("签收日期时间"), 110, Qt::AlignLeft}, {QStringLiteral("业务日期"), 80, Qt::AlignLeft},
        {QStringLiteral("类别"), 40, Qt::AlignHCenter},   {QStringLiteral("件"), 25, Qt::AlignLeft},
        {QStringLiteral("重量"), 60, Qt::AlignRight},     {QStringLiteral("出发地"), 100, Qt::AlignLeft},
        {QStringLiteral("目的地"), 100, Qt::AlignLeft},   {QStringLiteral("标签"), 60, Qt::AlignLeft},
    };
    SetAlignedColumns(columns);
    List()->SetSortOnClick(false); // rows follow the file; the running number is the row's place
    List()->SetRunningNumbers(true);
    List()->SetCheckBoxes(true);
    List()->SetRowSource(
        [this](int id, ReportListModel::Row& row, bool mayWait) { return BuildRow(id, row, mayWait); });
    m_flags.created = true;
    m_flags.canSave = true;
    m_flags.canDelete = true;
    Fill();
    ApplyListOnlyFlags(m_flags, false);
    ApplyLayout();
    m_form->NewScan();
    emit FlagsChanged();
}

// False leaves the row for a later try, true settles it, even when it stays empty. With `mayWait`
// the call blocks for the store lock; without it a busy store costs one paint and the window does
// not hang.
bool CCheckpointPage::BuildRow(int id, ReportListModel::Row& row, bool mayWait) {
    std::unique_lock lock(m_context.StoreMutex(), std::defer_lock);
    if (mayWait)
        lock.lock();
    else
        (void)lock.try_lock();
    if (!lock.owns_lock())
        return false; // the upload holds the store for a moment: built on a later paint
    const CheckpointRecord* record = m_store->IsAccepted(id) ? nullptr : m_context.Checkpoints().RecordById(id);
    if (record == nullptr)
        return true; // gone meanwhile: an empty row until the list follows
    // These are copies, so the lock can go before the cells are filled; `record` points into the
    // file and must not be used after that.
    auto texts = CheckpointRowTexts(*record);
    lock.unlock();
    row.cells.clear();
    row.cells << QString(); // the running number
    for (const std::u16string& text : texts)
        row.cells << Q(text);
    // Only the page touches m_refused, so it needs no store lock. A refused scan 17 shows the
    // reason in cell 2 in place of its next station, in red text.
    if (auto it = m_refused.find(id); it != m_refused.end()) {
        row.cells[kNextStationColumn] = it->second;
        row.text = kRefusedText;
    }
    return true;
}

void CCheckpointPage::Fill() {
    m_refused.clear();
    List()->SetLazyRows(m_store->Ids());
    UpdateCaption();
}

void CCheckpointPage::UpdateCaption() {
    CaptionLabel()->setText(QStringLiteral("%1  共 %2 条记录").arg(PageCaption()).arg(List()->RowCount()));
    emit FlagsChanged();
}

int CCheckpointPage::RowOf(int id) const { return List()->FindRowByValue(id); }

void CCheckpointPage::Refresh() {
    Fill();
    m_form->NewScan();
}

int CCheckpointPage::CollectSelected(std::vector<int>& ids) {
    ids.clear();
    for (int row = 0; row < List()->RowCount(); ++row)
        if (List()->IsChecked(row))
            if (int id = List()->GetRowValue(row); id > 0)
                ids.push_back(id);
    return static_cast<int>(ids.size());
}

// One unticked row is enough to tick all: of three rows with two ticked, the first call ticks the
// third as well, the next one clears all three.
void CCheckpointPage::ToggleSelectAll() {
    bool all = true;
    for (int row = 0; row < List()->RowCount() && all; ++row)
        all = List()->IsChecked(row);
    for (int row = 0; row < List()->RowCount(); ++row)
        List()->SetChecked(row, !all);
}

void CCheckpointPage::Save() { m_form->SaveScan(); }

void CCheckpointPage::New() {
    if (Flags().listOnly)
        SetListOnly(false);
    m_form->NewScan();
}

// Acts on the scan open in the form, not on the ticked rows.
void CCheckpointPage::Delete() {
    const int id = m_form->CurrentId();
    // A new scan is not in the file: there is nothing to remove.
    if (id <= 0) {
        m_form->NewScan();
        return;
    }
    if (!m_prompt.AskYesNo(kCheckpointDeleteQuestion, kCheckpointDeleteCaption))
        return;
    // The result is not needed: if the upload removed the scan while the question stood open, its
    // row has to go all the same.
    m_store->Remove(id);
    ScanDeleted(id);
    m_form->NewScan();
}

void CCheckpointPage::OpenItem(int row) {
    const int id = List()->GetRowValue(row);
    // A copy, since the upload may remove the scan once the lock is released; a scan already gone
    // takes its row with it.
    std::optional<CheckpointRecord> record = id > 0 ? m_store->Copy(id) : std::nullopt;
    if (!record) {
        ScanDeleted(id);
        return;
    }
    if (Flags().listOnly)
        SetListOnly(false);
    m_form->LoadScan(*record);
}

// A new scan has no row yet and gets one at the end, where the file has it too. The old refusal is
// dropped because it was about the scan as it stood before this save.
void CCheckpointPage::ScanSaved(const CheckpointRecord& record) {
    m_refused.erase(record.id);
    int row = RowOf(record.id);
    if (row < 0) {
        row = List()->AddRow(QStringList{});
        List()->SetRowValue(row, record.id);
    }
    List()->ForgetRow(row); // built anew from the file
    List()->ShowRow(row);
    UpdateCaption();
}

void CCheckpointPage::ScanDeleted(int id) {
    m_refused.erase(id);
    if (int row = RowOf(id); row >= 0)
        List()->DeleteRow(row); // the running numbers follow by themselves
    UpdateCaption();
}

// `record` must point to a CheckpointRecord, as the cast cannot check it; for a delete only its id
// is read.
void CCheckpointPage::OnRecordChanged(bool saved, const void* record) {
    if (record == nullptr)
        return;
    const auto* scan = static_cast<const CheckpointRecord*>(record);
    if (saved)
        ScanSaved(*scan);
    else
        ScanDeleted(scan->id);
}

// A `recordId` of 0 marks the end of the job. Otherwise an `answer` above 0 is an acceptance and
// anything else a refusal, which leaves the scan in the file for another upload.
void CCheckpointPage::OnUploadNotice(int recordId, int answer) {
    if (recordId == 0) {
        // The job ended: the accepted scans leave the file in one pass, on
        // the journal's writer: the window does not wait for the disk.
        m_store->EndAcceptedBatchInBackground();
        return;
    }
    if (answer > 0) {
        // Accepted: it leaves the file by its id even when no row shows it,
        // so that it is never sent twice.
        m_store->RemoveAccepted(recordId);
        ScanDeleted(recordId);
        return;
    }
    const int row = RowOf(recordId);
    if (row < 0)
        return;
    m_refused[recordId] = Q(CheckpointResultText(answer));
    // Dropping the built row makes BuildRow run again at the next paint and pick the reason up
    // from m_refused.
    List()->ForgetRow(row);
    List()->viewport()->update();
}

} // namespace orvik
