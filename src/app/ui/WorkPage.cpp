/*
 * Provides the common base of the work pages: a report list, a caption, an optional page-number
 * box and an optional entry form. Changes of size or of list-only mode go through ApplyLayout,
 * which takes its rectangles from ComputePageLayout. Messages posted or sent from other threads
 * end in HandlePageMessage on the page's own thread, which calls the handler for each number.
 * LockForRow lets row access skip a busy store and repaint later.
 */
#include "app/ui/WorkPage.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "common/ui/ReportList.h"

#include "app/AppConstants.h"

namespace orvik {

CWorkPage::CWorkPage(int pageIndex, const QString& caption, QWidget* parent) : QWidget(parent) {
    m_flags.pageIndex = pageIndex;
    m_list = new CReportList(this);
    m_list->setObjectName(QString::number(pagectl::List));
    m_list->SetHighlight(1);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QString::number(pagectl::Caption));
    m_pageLabel = new QLabel(QStringLiteral("翻页到第"), this);
    m_pageLabel->setObjectName(QString::number(pagectl::PageLabel));
    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QString::number(pagectl::PageEdit));
    m_pageLabel->hide();
    m_pageEdit->hide();
    connect(m_pageEdit, &QLineEdit::returnPressed, this, [this] { GoToPage(); });
    // A double click opens a row only if the row is valid and still selected.
    connect(m_list, &CReportList::RowDoubleClicked, this, [this](int row) {
        if (row >= 0 && m_list->SelectedRows().contains(row))
            OpenItem(row);
    });
}

CWorkPage::~CWorkPage() = default;

void CWorkPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void CWorkPage::SetColumns(const std::vector<std::pair<QString, int>>& columns) {
    std::vector<Column> aligned;
    for (const auto& [title, width] : columns)
        aligned.push_back({title, width, Qt::AlignLeft});
    SetAlignedColumns(aligned);
}

// Replaces the whole column set: old columns are removed from the front until none is left, then
// each new one is inserted at the current count, that is, at the end.
void CWorkPage::SetAlignedColumns(const std::vector<Column>& columns) {
    while (m_list->ColumnCount() > 0)
        m_list->model()->removeColumn(0);
    for (const Column& column : columns)
        m_list->InsertColumn(m_list->ColumnCount(), column.title, column.alignment, column.width);
}

// Only records the form and its width; the layout changes at the next ApplyLayout.
void CWorkPage::SetEntryForm(QWidget* form, int width) {
    m_entryForm = form;
    m_entryFormWidth = width;
}

// Any selection, even a single row, is cleared; only an empty selection becomes a full one.
void CWorkPage::ToggleSelectAll() {
    if (m_list->SelectedRows().isEmpty())
        m_list->selectAll();
    else
        m_list->clearSelection();
}

void CWorkPage::Export() {
    m_list->ExportList(m_caption->text(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void CWorkPage::InitPage() {
    SetListOnly(true);
    m_flags.created = true;
}

// The early return avoids a needless layout and signal. Flags change before the layout that reads
// them, and FlagsChanged comes last, so listeners see the finished state.
void CWorkPage::SetListOnly(bool listOnly) {
    if (listOnly == m_flags.listOnly)
        return;
    ApplyListOnlyFlags(m_flags, listOnly);
    ApplyLayout();
    emit FlagsChanged();
}

void CWorkPage::ApplyLayout() {
    PageLayout layout =
        ComputePageLayout(m_flags.listOnly, m_entryFormWidth, m_flags.paging, width(), height());
    auto place = [](QWidget* w, const Rect& r) { w->setGeometry(r.x, r.y, r.width, r.height); };
    place(m_list, layout.list);
    place(m_caption, layout.caption);
    m_pageLabel->setVisible(m_flags.paging);
    m_pageEdit->setVisible(m_flags.paging);
    if (m_flags.paging) {
        place(m_pageLabel, layout.pageLabel);
        place(m_pageEdit, layout.pageEdit);
    }
    // The form is only shown or hidden here, not positioned.
    if (m_entryForm != nullptr)
        m_entryForm->setVisible(layout.formVisible);
}

// Returns before the message is handled, even on the page's own thread. A pointer passed in lParam
// must therefore stay valid until the event loop gets to it.
void CWorkPage::PostPageMessage(int message, qintptr wParam, qintptr lParam) {
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { HandlePageMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

// Returns after the message is handled. On the page's own thread the handler is called directly,
// since a blocking queued call there would deadlock. A caller on another thread must not hold a
// lock that the page's thread may be waiting for.
void CWorkPage::SendPageMessage(int message, qintptr wParam, qintptr lParam) {
    if (QThread::currentThread() == thread())
        HandlePageMessage(message, wParam, lParam);
    else
        QMetaObject::invokeMethod(
            this, [this, message, wParam, lParam] { HandlePageMessage(message, wParam, lParam); },
            Qt::BlockingQueuedConnection);
}

void CWorkPage::HandlePageMessage(int message, qintptr wParam, qintptr lParam) {
    switch (message) {
    case msg::UploadNotice: OnUploadNotice(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    case msg::PageSpecific1132: OnMessage1132(wParam, lParam); break;
    case msg::PriceNotice: OnPriceNotice(wParam, lParam); break;
    case msg::PageSpecific1141: OnMessage1141(wParam, lParam); break;
    case msg::PageSpecific1127: OnMessage1127(wParam, lParam); break;
    // Here wParam is a yes/no flag and lParam carries a pointer.
    case msg::RecordChanged: OnRecordChanged(wParam != 0, reinterpret_cast<const void*>(lParam)); break;
    case msg::PageSpecific1129: OnMessage1129(wParam, lParam); break;
    case msg::PageSpecific1137: OnMessage1137(wParam, lParam); break;
    case msg::PrintNotice: OnMessage1134(wParam, lParam); break;
    case msg::ScaleWindowChanged: OnScaleWindowChanged(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    default: break;
    }
}

// With mayWait the lock is always held on return. Without it the lock may come back unowned, so
// the caller must test owns_lock before touching the store.
std::unique_lock<std::mutex> CWorkPage::LockForRow(std::mutex& store, bool mayWait) {
    std::unique_lock lock(store, std::defer_lock);
    if (mayWait)
        lock.lock();
    else
        (void)lock.try_lock();
    // A missed lock schedules one repaint 20 ms later to try again. The pending flag folds many
    // missed rows into a single timer: ten misses in one paint cause one update.
    if (!lock.owns_lock() && !m_repaintPending) {
        m_repaintPending = true;
        QTimer::singleShot(20, this, [this] {
            m_repaintPending = false;
            m_list->viewport()->update();
        });
    }
    return lock;
}

} // namespace orvik
