#include "app/ui/WorkPage.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <QTreeWidget>

#include "app/AppConstants.h"

namespace orvik {

CWorkPage::CWorkPage(int pageIndex, const QString& caption, QWidget* parent) : QWidget(parent) {
    m_flags.pageIndex = pageIndex;
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(pagectl::List));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAlternatingRowColors(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderHidden(true); // until the page gives its columns
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QString::number(pagectl::Caption));
    m_pageLabel = new QLabel(QStringLiteral("翻页到第"), this);
    m_pageLabel->setObjectName(QString::number(pagectl::PageLabel));
    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QString::number(pagectl::PageEdit));
    m_pageLabel->hide();
    m_pageEdit->hide();
    connect(m_pageEdit, &QLineEdit::returnPressed, this, [this] { GoToPage(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item->isSelected())
            OpenItem(m_list->indexOfTopLevelItem(item));
    });
}

CWorkPage::~CWorkPage() = default;

void CWorkPage::SetScreenSize(int width, int height) {
    m_screenWidth = width;
    m_screenHeight = height;
    ApplyLayout();
}

void CWorkPage::SetColumns(const std::vector<std::pair<QString, int>>& columns) {
    QStringList titles;
    for (const auto& column : columns)
        titles << column.first;
    m_list->setColumnCount(static_cast<int>(columns.size()));
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        m_list->setColumnWidth(i, columns[static_cast<std::size_t>(i)].second);
    m_list->setHeaderHidden(false);
}

void CWorkPage::SetEntryForm(QWidget* form, int width) {
    m_entryForm = form;
    m_entryFormWidth = width;
}

void CWorkPage::ToggleSelectAll() {
    bool anySelected = !m_list->selectedItems().isEmpty();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setSelected(!anySelected);
}

void CWorkPage::InitPage() {
    SetListOnly(true);
    m_flags.created = true;
}

void CWorkPage::SetListOnly(bool listOnly) {
    if (listOnly == m_flags.listOnly)
        return;
    ApplyListOnlyFlags(m_flags, listOnly);
    ApplyLayout();
    emit FlagsChanged();
}

void CWorkPage::ApplyLayout() {
    PageLayout layout =
        ComputePageLayout(m_flags.listOnly, m_entryFormWidth, m_flags.paging, m_screenWidth, m_screenHeight);
    auto place = [](QWidget* w, const Rect& r) { w->setGeometry(r.x, r.y, r.width, r.height); };
    place(m_list, layout.list);
    place(m_caption, layout.caption);
    m_pageLabel->setVisible(m_flags.paging);
    m_pageEdit->setVisible(m_flags.paging);
    if (m_flags.paging) {
        place(m_pageLabel, layout.pageLabel);
        place(m_pageEdit, layout.pageEdit);
    }
    if (m_entryForm != nullptr)
        m_entryForm->setVisible(layout.formVisible);
}

void CWorkPage::PostPageMessage(int message, qintptr wParam, qintptr lParam) {
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { HandlePageMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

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
    case msg::RecordChanged: OnRecordChanged(wParam != 0, reinterpret_cast<const void*>(lParam)); break;
    case msg::PageSpecific1129: OnMessage1129(wParam, lParam); break;
    case msg::PageSpecific1137: OnMessage1137(wParam, lParam); break;
    case msg::PrintNotice: OnMessage1134(wParam, lParam); break;
    case msg::ScaleWindowChanged: OnScaleWindowChanged(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    default: break;
    }
}

} // namespace orvik
