/*
 * Lets the operator pick one of the store's templates of a kind and makes it the current one. The
 * dialog keeps the chosen name as text, starting from the current template's name and changed by
 * mouse clicks that an event filter catches on the table. The helper at the end lists the names,
 * runs the dialog and passes the result to the store. It returns true once the store has taken the
 * choice; a cancel or an empty choice changes nothing.
 */
#include "printing/ui/TemplateSelectDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "printing/TemplateStore.h"

namespace orvik {

namespace {

// The length is passed along because a string view need not end in a zero.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Starting m_chosen from the current name means that confirming without a click chooses the
// current template again.
CTemplateSelectDialog::CTemplateSelectDialog(TemplateKind kind, const QString& currentName, const QStringList& names,
                                             QWidget* parent)
    : QDialog(parent), m_chosen(currentName) {
    const QString kindName = Q(TemplateKindName(kind));
    setWindowTitle(QStringLiteral("选择当前启用的%1模版").arg(kindName));
    auto* caption = new QLabel(QStringLiteral("●程序读取到的可用模版："), this);

    m_list = new QTableWidget(static_cast<int>(names.size()), 1, this);
    m_list->setObjectName(QStringLiteral("1000"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("%1模版名称").arg(kindName)});
    m_list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setColumnWidth(0, 210);
    m_list->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < names.size(); ++row) {
        auto* item = new QTableWidgetItem(names[row]);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_list->setItem(row, 0, item);
    }
    // Mouse events of a table go to its viewport, so a filter on the table itself would miss them.
    m_list->viewport()->installEventFilter(this);

    m_choice = new QLabel(QStringLiteral("↑请选择"), this);
    m_choice->setObjectName(QStringLiteral("1139"));
    auto* ok = new QPushButton(QStringLiteral("确认选择"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("放弃退出"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_choice, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(360, 400);

    // No row stands out until one is the current template.
    m_list->setCurrentItem(nullptr);
    for (int row = 0; row < names.size(); ++row) {
        if (names[row] == currentName) {
            m_list->selectRow(row);
            m_list->setCurrentCell(row, 0);
            m_list->scrollToItem(m_list->item(row, 0));
            m_choice->setText(QStringLiteral("当前选择：%1").arg(currentName));
            break;
        }
    }
    m_list->setFocus();
}

// Records the name in the given row and shows it beside the buttons; a row without an item leaves
// the earlier choice standing.
void CTemplateSelectDialog::Choose(int row) {
    QTableWidgetItem* item = m_list->item(row, 0);
    if (item == nullptr)
        return;
    m_chosen = item->text();
    m_choice->setText(QStringLiteral("当前选择：%1").arg(m_chosen));
}

bool CTemplateSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The event's position is relative to the viewport, which is what itemAt expects.
            QTableWidgetItem* item = m_list->itemAt(mouse->position().toPoint());
            // A click on empty space gives no item and keeps the earlier choice.
            if (item != nullptr)
                Choose(item->row());
            // A double click confirms even on empty space.
            if (event->type() == QEvent::MouseButtonDblClick) {
                accept();
                // The double click ends here, since the dialog is closing. A single press goes on
                // to the base class, so the table still selects the row.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ChooseTemplate(QWidget* parent, CTemplateStore& store, TemplateKind kind, Prompt& prompt) {
    std::shared_ptr<const CPrintTemplate> current = store.Current(kind);
    QStringList names;
    for (const std::u16string& name : store.List(kind))
        names << Q(name);
    CTemplateSelectDialog dialog(kind, current ? Q(current->Name()) : QString(), names, parent);
    // Confirming with nothing chosen, possible when no template was current, counts as a cancel
    // and brings no message.
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty())
        return false;
    // The store can still refuse a name from the list; that is the one failure told to the
    // operator here.
    if (store.Choose(kind, dialog.Chosen().toStdU16String()))
        return true;
    prompt.Message(u"模版加载失败，选择未完成。");
    return false;
}

} // namespace orvik
