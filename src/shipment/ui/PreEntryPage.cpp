/*
 * Shows the locally stored shipments as a list beside an entry panel that edits one of them. Rows
 * are built from the shipment file on demand, with print and refusal results from m_printed and
 * m_refused laid over them. Saves, uploads, prices and prints report back by record id, which is
 * looked up again each time because row positions shift. An accepted upload is put in the removal
 * journal at once, while its row and the file compaction follow in batches on two timers. Fill
 * settles both before it reads the files.
 */
#include "shipment/ui/PreEntryPage.h"

#include <QLabel>
#include <QResizeEvent>

#include <chrono>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/QtPrompt.h"
#include "app/ui/QtTransferNotices.h"
#include "common/ui/ListPickDlg.h"
#include "common/ui/ReportList.h"
#include "platform/CodePage.h"
#include "platform/Beeper.h"
#include "platform/Prompt.h"
#include "printing/PrintJob.h"
#include "printing/ui/PrintConfirmDlg.h"
#include "printing/ui/PrintTriggers.h"
#include "shipment/PreEntryList.h"
#include "shipment/WaybillService.h"
#include "shipment/ui/GoodsPopup.h"
#include "shipment/ui/ShipmentPanel.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kPanelX = 5;
constexpr int kPanelY = 3;
constexpr int kPanelWidth = 350;
constexpr int kPanelHeight = 660;
constexpr int kFormWidth = 360;
// Rows of accepted shipments leave the list together, at most this long after the first.
constexpr int kRowRemovalMs = 200;

const QColor kHighlightText(0, 0, 255);
const QColor kRefusedText(220, 0, 0);
const QColor kDoneText(0, 140, 0);
const QColor kWhite(255, 255, 255);
const QColor kDefaultText(0, 0, 0);

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// Used for the panel, the upload source and the tidy command alike, so all three number waybills
// from the same login, server, program number and shipment file.
WaybillNumbering NumberingOf(ClientContext& context, const Clock& clock) {
    return WaybillNumbering{context.Login(), context.server, static_cast<unsigned>(context.Program().programNumber),
                            context.Shipments(), clock};
}

Qt::Alignment AlignmentOf(ListAlign align) {
    switch (align) {
    case ListAlign::Centre: return Qt::AlignHCenter;
    case ListAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

} // namespace

// Gathers what a panel needs from the context. The callback keeps a reference to the context,
// which therefore has to outlive the panel.
CShipmentPanel::Services ShipmentPanelServices(ClientContext& context, Prompt& prompt, const Clock& clock) {
    // The dates are converted once, here, whereas the sender defaults are read from the program
    // settings each time the callback runs.
    std::array<std::u16string, 3> dates;
    for (std::size_t i = 0; i < dates.size(); ++i)
        dates[i] = CodePage::Utf8ToUtf16(context.businessDates[i]);
    return CShipmentPanel::Services{
        ShipmentStore{context.Shipments(), context.Goods(), context.Pieces(), context.StoreMutex()},
        context.baseData,
        context.goodsDictionary,
        context.Login(),
        context.server,
        NumberingOf(context, clock),
        prompt,
        clock,
        [&context] { return SenderDefaults(context.Program()); },
        dates,
    };
}

// Sets up the panel, the signal routes and the removal timers. The list gets its columns and
// contents later, in InitPage.
CPreEntryPage::CPreEntryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CWorkPage(0, ToQString(kPages[0].caption), parent), m_context(context), m_prompt(prompt), m_clock(clock),
      m_store{context.Shipments(), context.Goods(), context.Pieces(), context.StoreMutex()},
      m_upload{context.Login(),     context.server, context.baseData,    context.Shipments(),
               context.Goods(),     context.Pieces(), context.StoreMutex(), NumberingOf(context, clock)} {
    m_flags.canExport = true;
    m_flags.canPrintReport = true;
    m_flags.saveFollowsMode = true;
    m_flags.uploadSource = true;
    m_panel = new CShipmentPanel(CShipmentPanel::Mode::Local, ShipmentPanelServices(context, prompt, clock), this);
    m_panel->setGeometry(kPanelX, kPanelY, kPanelWidth, kPanelHeight);
    m_panel->hide();
    SetEntryForm(m_panel, kFormWidth);
    CaptionLabel()->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));

    connect(m_panel, &CShipmentPanel::ShipmentSaved, this, &CPreEntryPage::ShipmentSaved);
    connect(m_panel, &CShipmentPanel::ShipmentDeleted, this, &CPreEntryPage::ShipmentDeleted);
    // The panel cannot hide itself alone, since the page's layout and flags change with it.
    connect(m_panel, &CShipmentPanel::HideRequested, this, [this] { SetListOnly(true); });
    connect(m_panel, &CShipmentPanel::FilterChanged, this, &CPreEntryPage::SetFilter);
    connect(m_panel, &CShipmentPanel::BatchKindChosen, this, &CPreEntryPage::ChangeKind);
    connect(List(), &CReportList::MenuChosen, this, [this](int item, int) { ContextAction(item); });
    // Accepted shipments wait in the journal beside the files for the batch's compaction.
    m_upload.journal = OpenRemovalJournal(context.Shipments());
    m_removalSync = new QTimer(this);
    m_removalSync->setSingleShot(true);
    // OnUploadNotice starts this again for each accepted shipment, so it fires once results have
    // paused for 250 ms. Results arriving every 100 ms keep putting it off until the job ends.
    m_removalSync->setInterval(250);
    connect(m_removalSync, &QTimer::timeout, this, [this] { EndRemovalBatch(m_upload, true); });
    m_rowRemoval = new QTimer(this);
    m_rowRemoval->setSingleShot(true);
    // Unlike the other timer this one is not restarted while it runs, so rows keep leaving during
    // a steady stream of results.
    m_rowRemoval->setInterval(kRowRemovalMs);
    connect(m_rowRemoval, &QTimer::timeout, this, &CPreEntryPage::FlushAcceptedRows);
}

// The print job's callbacks capture this page, so its thread has to be joined while the members
// still exist.
CPreEntryPage::~CPreEntryPage() {
    // A print run reads the store through this page: it ends first.
    if (m_printJob) {
        m_printJob->RequestStop();
        m_printJob->Join();
    }
    // Shipments accepted since the last batch are settled before the page goes away.
    EndRemovalBatch(m_upload);
}

CTransferJob::Builder CPreEntryPage::UploadBuilder() {
    // The job's thread may outlive the page at exit: the builder keeps its own copy.
    auto source = std::make_shared<UploadSource>(m_upload);
    // The shared pointer keeps the source alive for as long as a copy of the returned function
    // exists.
    return [source](CTransferJob&, int id, std::string& envelope) { return BuildUploadEnvelope(*source, id, envelope); };
}

// Like UploadBuilder this copies m_upload, including the journal the constructor put there. The
// returned function works without the page and touches no list rows.
std::function<void(int id)> CPreEntryPage::UploadAccepted() {
    auto source = std::make_shared<UploadSource>(m_upload);
    return [source](int id) { RemoveAcceptedShipment(*source, id, true); };
}

// The columns and the row source have to be in place before Fill, which hands the list nothing but
// ids.
void CPreEntryPage::InitPage() {
    std::vector<Column> columns;
    for (const ListColumn& c : PreEntryColumns())
        columns.push_back({Q(c.title), c.width, AlignmentOf(c.align)});
    SetAlignedColumns(columns);
    List()->SetSortOnClick(false); // rows follow the file; the running number is the row's place
    List()->SetRunningNumbers(true);
    // Rows are built from the mapped file when they are shown, not copied at the fill.
    List()->SetRowSource(
        [this](int id, ReportListModel::Row& row, bool mayWait) { return BuildRow(id, row, mayWait); });
    // The order matters: ContextAction receives the position in this list, 0 for the kind change
    // up to 4 for tidying the numbers.
    for (const char16_t* item : {u"批量更改快递类别", u"设置所选记录标记", u"清除所选记录标记", u"检查记录字段中的问号?",
                                 u"整理所选记录运单号"})
        List()->AddMenuItem(Q(item));
    m_flags.created = true;
    Fill();
    m_panel->InitPanel();
    // The page starts in entry mode: the flags that follow the mode are set here.
    ApplyListOnlyFlags(m_flags, false);
    ApplyLayout();
    emit FlagsChanged();
}

void CPreEntryPage::resizeEvent(QResizeEvent* event) {
    CWorkPage::resizeEvent(event);
    // The panel follows the page between 200 and 660 pixels: a page 500 high gives it 494, one 900
    // high gives 660.
    m_panel->setGeometry(kPanelX, kPanelY, kPanelWidth, std::min(kPanelHeight, std::max(200, height() - 2 * kPanelY)));
}

// ---- the list ----

void CPreEntryPage::WriteRow(int row, const ShipmentRecord& shipment) {
    // Column 0 is skipped below, as the list supplies the running number itself.
    std::vector<std::u16string> cells = PreEntryRow(shipment, m_context.baseData, row + 1);
    CReportList* list = List();
    for (int column = 1; column < kPreEntryColumnCount; ++column)
        list->SetItemText(row, column, Q(cells[static_cast<std::size_t>(column)]));
    list->SetRowValue(row, shipment.iid);
    if (shipment.bhighlight == 1)
        list->SetRowColours(row, kHighlightText, kWhite);
    else
        list->SetRowColours(row, kDefaultText, kWhite);
}

// Returns false when the store was busy and the row could not be built, true when the row is
// final, even if it stays empty.
bool CPreEntryPage::BuildRow(int id, ReportListModel::Row& row, bool mayWait) {
    // A compaction on the journal's writer thread may hold the store for a
    // moment (a row about to change waits for it).
    std::unique_lock lock = LockForRow(m_context.StoreMutex(), mayWait);
    if (!lock.owns_lock())
        return false;
    const ShipmentRecord* s = m_context.Shipments().RecordById(id);
    if (s == nullptr)
        return true; // gone meanwhile: an empty row until the list follows
    row.cells.clear();
    for (const std::u16string& cell : PreEntryRow(*s, m_context.baseData, 0))
        row.cells << Q(cell);
    if (s->bhighlight == 1) {
        row.text = kHighlightText;
        row.background = kWhite;
    }
    // The order of these overlays sets their rank: a printed mark replaces the highlight colour,
    // and a refusal replaces both, so its reason stays readable.
    if (m_printed.count(id) > 0) {
        row.cells[kStatusColumn] = QStringLiteral("ok");
        row.text = kDoneText;
        row.background = kWhite;
    }
    if (auto refused = m_refused.find(id); refused != m_refused.end()) {
        row.cells[kStatusColumn] = refused->second;
        row.text = kRefusedText;
        row.background = kWhite;
    }
    return true;
}

void CPreEntryPage::Fill() {
    // The list is read from the files: accepted shipments leave them first.
    FlushAcceptedRows();
    EndRemovalBatch(m_upload);
    std::vector<int> ids;
    {
        // Only the ids are gathered under the lock. It is released before the list is touched,
        // because BuildRow locks the same mutex.
        std::lock_guard lock(m_context.StoreMutex());
        CShipmentFile& file = m_context.Shipments();
        ids.reserve(static_cast<std::size_t>(file.GetCount()));
        for (int i = 0; i < file.GetCount(); ++i) {
            const ShipmentRecord* s = file.RecordAt(i);
            // Filter 2 takes every record without asking PassesFilter.
            if (m_filter == 2 || PassesFilter(*s, m_filter))
                ids.push_back(s->iid);
        }
    }
    m_refused.clear(); // a refill shows the files as they are
    m_printed.clear();
    List()->SetLazyRows(ids);
    UpdateCaption();
}

void CPreEntryPage::UpdateCaption() {
    CaptionLabel()->setText(QStringLiteral("%1  共 %2 条记录").arg(ToQString(kPages[0].caption)).arg(List()->RowCount()));
    emit FlagsChanged();
}

// Takes the collected rows out in one go. The timer is stopped first, so a direct call from Fill
// or at the end of a job leaves no second run pending.
void CPreEntryPage::FlushAcceptedRows() {
    m_rowRemoval->stop();
    if (m_acceptedRows.empty())
        return;
    List()->DeleteRowsByValue(m_acceptedRows);
    m_acceptedRows.clear();
    UpdateCaption();
}

// Negative when the id is not listed, for instance because the filter left it out. Callers then
// skip the display part.
int CPreEntryPage::RowOf(int id) const { return List()->FindRowByValue(id); }

std::vector<int> CPreEntryPage::SelectedIds() const {
    std::vector<int> ids;
    QList<int> rows = List()->SelectedRows();
    // The selection may come in the order of the clicks; sorting puts the ids in list order for
    // the operations that use them.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (int id = List()->GetRowValue(row); id >= 0)
            ids.push_back(id);
    return ids;
}

// A shipment without a row is appended at the end. The filter is not asked, so what was just saved
// stays in view until the next Fill.
void CPreEntryPage::ShipmentSaved(const ShipmentRecord& shipment) {
    int row = RowOf(shipment.iid);
    if (row < 0) {
        row = List()->AddRow(QStringList{QString::number(List()->RowCount() + 1)});
        List()->SetRowValue(row, shipment.iid);
    }
    WriteRow(row, shipment);
    List()->ShowRow(row);
    UpdateCaption();
}

void CPreEntryPage::ShipmentDeleted(int id) {
    int row = RowOf(id);
    if (row >= 0)
        List()->DeleteRow(row); // the running numbers follow by themselves
    UpdateCaption();
}

void CPreEntryPage::SetFilter(int filter) {
    m_filter = filter;
    Fill();
}

// ---- operations ----

void CPreEntryPage::OpenItem(int row) {
    int id = List()->GetRowValue(row);
    if (id < 0)
        return;
    // Leaves list-only mode first so that the panel is in view. The id is compared after loading,
    // so the delete command is enabled only if the panel really holds this shipment.
    SetListOnly(false);
    m_panel->LoadShipment(id);
    // The opened shipment can be deleted from the panel with the delete command.
    if (m_panel->CurrentId() == id && !m_flags.canDelete) {
        m_flags.canDelete = true;
        emit FlagsChanged();
    }
}

void CPreEntryPage::New() { m_panel->NewShipment(); }

void CPreEntryPage::Save() { m_panel->SaveShipment(); }

void CPreEntryPage::Copy() {
    m_panel->BackupFields();
    m_flags.hasCopy = true;
    emit FlagsChanged();
}

void CPreEntryPage::Paste() { m_panel->RestoreFields(); }

// Works on two targets: in entry mode the panel deletes its own shipment, in list-only mode the
// selected records go after a confirmation.
void CPreEntryPage::Delete() {
    if (!m_flags.listOnly) {
        m_panel->DeleteShipment();
        return;
    }
    // A print run or a transfer fetches its records by id while it works, so nothing is deleted
    // under it.
    if (m_printing || m_context.TransferJob().busy)
        return;
    std::vector<int> ids = SelectedIds();
    if (ids.empty()) {
        m_prompt.Message(u"没有选择需要删除的记录。");
        return;
    }
    std::u16string question = u"选中的 " + QString::number(ids.size()).toStdU16String() +
                              u" 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n想好了要删除记录吗？请确认！";
    if (!m_prompt.AskYesNo(question, u"删除记录确认提示", PromptIcon::Question))
        return;
    RemoveShipments(m_store, ids);
    Fill();
    // The panel may still show one of the removed shipments, so it is reset to a new one.
    m_panel->NewShipment();
}

void CPreEntryPage::Refresh() {
    Fill();
    m_panel->NewShipment();
}

int CPreEntryPage::CollectSelected(std::vector<int>& ids) {
    ids = SelectedIds();
    return static_cast<int>(ids.size());
}

void CPreEntryPage::PriceSelected() {
    CTransferJob& job = m_context.TransferJob();
    if (job.busy || !m_context.Login().IsLoggedIn())
        return;
    // Claimed before the message box below, which runs the event loop and would otherwise let
    // another transfer start. An empty selection has to give it back.
    job.busy = true;
    std::vector<int> ids = SelectedIds();
    if (ids.empty()) {
        job.busy = false;
        m_prompt.Message(u"没有选择需要计价的记录！");
        return;
    }
    // The job gets a reference and goes on after this function returns, so the object is held in a
    // member. It is replaced only here, after the check that no job is running.
    m_priceNotices = std::make_unique<QtTransferNotices>(nullptr, this);
    job.StartPricing(std::move(ids), m_context.server, MakePriceBuilder(m_store, m_context.Login(), m_context.baseData),
                     *m_priceNotices);
}

// Works on all listed shipments in list order, not on the selection.
void CPreEntryPage::TidyWaybillNumbers() {
    std::vector<int> ids;
    for (int row = 0; row < List()->RowCount(); ++row)
        ids.push_back(List()->GetRowValue(row));
    // The ids come from every row in turn, so the index passed to the callback is also the row
    // number.
    orvik::TidyWaybillNumbers(NumberingOf(m_context, m_clock), m_context.Shipments(), m_context.StoreMutex(), ids,
                              m_ensureLogin, [this](std::size_t row, const ShipmentRecord& shipment) {
                                  // The list may have become shorter since the ids were taken.
                                  if (static_cast<int>(row) < List()->RowCount())
                                      WriteRow(static_cast<int>(row), shipment);
                              });
}

void CPreEntryPage::ContextAction(int item) {
    switch (item) {
    case 0: {
        QStringList names;
        for (const std::u16string& name : m_context.baseData.KindNames())
            names << Q(name);
        std::optional<QString> chosen =
            PickFromList(QStringLiteral("批量更改快递类别(列表中选中的),双击选择！"), names, this);
        if (chosen && !chosen->isEmpty())
            ChangeKind(*chosen);
        break;
    }
    case 1: SetMarks(true); break;
    case 2: SetMarks(false); break;
    case 3: CheckQuestionMarks(); break;
    case 4: TidyWaybillNumbers(); break;
    default: break;
    }
}

void CPreEntryPage::ChangeKind(const QString& kindName) {
    // No value means the name was refused, and the message says so. Otherwise only the records
    // reported as changed get the new text, in that one cell.
    std::optional<std::vector<int>> changed = ChangeShipmentKind(m_store, SelectedIds(), ToGbk(kindName));
    if (!changed) {
        m_prompt.Message(u"[快递类别]长度不得超过 15 字符。", u"数据错误", PromptIcon::Error);
        return;
    }
    for (int id : *changed)
        if (int row = RowOf(id); row >= 0)
            List()->SetItemText(row, kKindColumn, kindName);
}

void CPreEntryPage::SetMarks(bool marked) {
    // Only rows whose record was reported back are redrawn, so the list does not show a mark the
    // file lacks.
    for (int id : SetShipmentMarks(m_store, SelectedIds(), marked))
        if (int row = RowOf(id); row >= 0)
            List()->SetItemText(row, kMarkColumn, marked ? QStringLiteral("√") : QString());
}

void CPreEntryPage::CheckQuestionMarks() {
    CReportList* list = List();
    // Found under the store lock, shown after it: a row built for its text reads the file itself.
    std::vector<std::pair<int, std::u16string_view>> found;
    {
        std::lock_guard lock(m_context.StoreMutex());
        for (int row = 0; row < list->RowCount(); ++row) {
            // Rows whose record is gone by now are left as they are.
            const ShipmentRecord* s = m_context.Shipments().RecordById(list->GetRowValue(row));
            if (s != nullptr)
                found.emplace_back(row, QuestionMarkField(*s));
        }
    }
    for (const auto& [row, text] : found)
        list->SetItemText(row, kStatusColumn, Q(text));
}

// Record id 0 announces the end of the job. For other ids a positive answer means accepted, and
// anything else is the reason for a refusal.
void CPreEntryPage::OnUploadNotice(int recordId, int answer) {
    if (recordId == 0) {
        // The job ended: the rows and the files follow what it accepted now.
        FlushAcceptedRows();
        // The batch is ended right here, so the pending timer has nothing left to do.
        m_removalSync->stop();
        EndRemovalBatch(m_upload, true);
        return;
    }
    if (answer > 0) {
        // Removed by id whatever the list shows: left behind, it would be sent twice.
        // The id goes to the journal now; the files are compacted once the
        // results pause or the job ends, and the rows leave in batches.
        RemoveAcceptedShipment(m_upload, recordId, true);
        // Starting a running timer restarts it, which pushes the compaction back while results
        // keep coming.
        m_removalSync->start();
        m_acceptedRows.push_back(recordId);
        if (!m_rowRemoval->isActive())
            m_rowRemoval->start();
        return;
    }
    int row = RowOf(recordId);
    if (row < 0)
        return;
    // Red with the reason; the row is built again from the file (the number
    // may have been completed before the shipment was sent) when it is next
    // shown, so the result never waits for the store.
    m_refused[recordId] = Q(UploadResultText(answer));
    // Drops the built cells, so the next display goes through BuildRow and picks up the reason
    // stored above.
    List()->ForgetRow(row);
}

void CPreEntryPage::OnBaseDataChanged() {
    m_panel->BaseDataChanged();
    // The check column names kinds the base data did not know: it is checked again.
    List()->RefreshColumn(kStatusColumn);
}

// The price counts hundredths, so 1250 shows as 12.50. The file is updated first, and the row
// turns green only if that succeeded; zero and negative prices are ignored.
void CPreEntryPage::OnPriceNotice(qintptr recordId, qintptr price) {
    if (price <= 0 || !ApplyShipmentPrice(m_store, static_cast<int>(recordId), static_cast<int>(price)))
        return;
    if (int row = RowOf(static_cast<int>(recordId)); row >= 0) {
        List()->SetItemText(row, kAmountColumn, QString::asprintf("%.2f", static_cast<double>(price) * 0.01));
        List()->SetRowColours(row, kDoneText, kWhite);
    }
}

std::optional<std::vector<int>> CPreEntryPage::WaybillPrintIds() {
    QList<int> rows = List()->SelectedRows();
    std::sort(rows.begin(), rows.end());
    // The two lists run in parallel: the number at a position belongs to the id at the same
    // position.
    std::vector<int> ids;
    std::vector<std::u16string> numbers;
    for (int row : rows) {
        ids.push_back(List()->GetRowValue(row));
        numbers.push_back(List()->ItemText(row, kNumberColumn).toStdU16String());
    }
    std::u16string message;
    // No value means the selection cannot be printed, and message then holds the reason for the
    // operator.
    std::optional<std::vector<int>> chosen = WaybillPrintSelection(ids, numbers, message);
    if (!chosen)
        m_prompt.Message(message);
    return chosen;
}

std::optional<ShipmentToPrint> CPreEntryPage::CopyForPrint(int id) {
    // Copied under the store lock: the window may save and the upload remove
    // shipments while the run goes on.
    auto lock = m_context.LockStore();
    const ShipmentRecord* shipment = m_context.Shipments().RecordById(id);
    // A shipment waiting in the journal has already been accepted by the server and is merely not
    // compacted away yet, so it counts as gone.
    if (shipment == nullptr || (m_upload.journal && m_upload.journal->IsPending(id)))
        return std::nullopt;
    ShipmentToPrint copy;
    copy.record = *shipment;
    CGoodsFile& goods = m_context.Goods();
    // Lines of one shipment lie next to each other. With owners 5, 7, 7, 9 and id 7 the loop
    // starts at index 1, copies two lines and stops at the 9. A negative start index means there
    // are none.
    for (int i = goods.IndexOfOwner(id); i >= 0 && i < goods.GetCount(); ++i) {
        const GoodsRecord* line = goods.RecordAt(i);
        if (line->ownerId != id)
            break;
        copy.goods.push_back(*line);
    }
    CPieceFile& pieces = m_context.Pieces();
    // The same walk as for the goods lines, over the piece file.
    for (int i = pieces.IndexOfOwner(id); i >= 0 && i < pieces.GetCount(); ++i) {
        const PieceRecord* line = pieces.RecordAt(i);
        if (line->ownerId != id)
            break;
        copy.pieces.push_back(*line);
    }
    return copy;
}

PrintTrigger CPreEntryPage::MakePrintTrigger() {
    if (m_office == nullptr)
        m_office = List()->Office();
    // The job is created with the first print command and reused afterwards, so it is registered
    // with the context only once.
    if (!m_printJob) {
        m_printJob = std::make_unique<CPrintJob>();
        m_printWork = m_context.work.Add(m_printJob->Entry(u"打印"));
    }
    PrintTrigger trigger{m_context, m_prompt, this, m_office, *m_printJob, {}, {}, {}, {}, {}};
    trigger.clock = &m_clock;
    trigger.pauseMs = m_printPause;
    // The callbacks use this page; the destructor joins the job before the page goes.
    trigger.fetchLocal = [this](int id, Prompt&) { return CopyForPrint(id); };
    trigger.ended = [this](const PrintRunReport& report) { OnPrintEnded(report); };
    if (m_confirmCopies) {
        trigger.askCopies = [this](PrintConfirmKind kind, const QString& message) {
            // The hook receives plain numbers: 0 for an invoice, 1 for a label, 2 for the
            // remaining kind. Without a hook askCopies stays empty.
            return m_confirmCopies(kind == PrintConfirmKind::Invoice ? 0 : kind == PrintConfirmKind::Label ? 1 : 2,
                                   message);
        };
    }
    return trigger;
}

void CPreEntryPage::OnRecordPrinted(int id) {
    // Remembered by id so that a row built again later still shows the mark, until Fill clears the
    // set.
    m_printed.insert(id);
    int row = RowOf(id);
    if (row < 0)
        return;
    List()->SetItemText(row, kStatusColumn, QStringLiteral("ok"));
    List()->SetRowColours(row, kDoneText, kWhite);
}

void CPreEntryPage::OnPrintEnded(const PrintRunReport& report) {
    // Joined before m_printing is cleared, so the next command finds the previous run completely
    // finished.
    if (m_printJob)
        m_printJob->Join();
    m_printing = false;
    List()->ShowStatus(QString());
    // The "done" sound only when something reached the printer.
    if (report.printed > 0) {
        Beep(400, 300);
        Beep(600, 200);
    }
    emit FlagsChanged();
}

void CPreEntryPage::PrintWaybills() {
    if (m_printing || List()->RowCount() == 0)
        return;
    std::optional<std::vector<int>> ids = WaybillPrintIds();
    if (!ids || ids->empty())
        return;
    PrintTrigger trigger = MakePrintTrigger();
    // Only waybill printing reports single records back; labels and invoices leave the status
    // column alone.
    trigger.printed = [this](int id) { OnRecordPrinted(id); };
    trigger.progress = [this](int done, int total) {
        List()->ShowStatus(QStringLiteral("正在打印快件面单 %1/%2").arg(done).arg(total));
    };
    // Set before the questions: they run the event loop, and a second command meanwhile must do nothing.
    m_printing = true;
    // The result says whether a run is under way. If it was refused or cancelled the flag drops
    // again at once; otherwise OnPrintEnded clears it.
    m_printing = PrintLocalWaybills(*ids, trigger);
    emit FlagsChanged();
}

void CPreEntryPage::PrintLabels() {
    if (m_printing || List()->RowCount() == 0)
        return;
    PrintTrigger trigger = MakePrintTrigger();
    trigger.progress = [this](int done, int total) {
        List()->ShowStatus(QStringLiteral("正在打印快件标签 %1/%2页").arg(done).arg(total));
    };
    m_printing = true;
    // The selection is passed as a callback, so it is read and checked when PrintLocalLabels asks
    // for it, not before.
    m_printing = PrintLocalLabels([this] { return WaybillPrintIds(); }, trigger);
    emit FlagsChanged();
}

void CPreEntryPage::PrintProforma(bool toFile) {
    if (m_printing)
        return;
    PrintTrigger trigger = MakePrintTrigger();
    // Captured by value below, because the progress callback is still used after this function has
    // returned.
    const QString doing = toFile ? QStringLiteral("正在保存形式发票 %1/%2") : QStringLiteral("正在打印形式发票 %1/%2");
    trigger.progress = [this, doing](int done, int total) { List()->ShowStatus(doing.arg(done).arg(total)); };
    if (PrintInvoices(SelectedIds(), List()->RowCount(), toFile, trigger)) {
        m_printing = true;
        emit FlagsChanged();
    }
}

} // namespace orvik
