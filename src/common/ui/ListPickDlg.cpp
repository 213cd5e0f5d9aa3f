/*
 * Shows a list of texts in a modal dialog and gives back the one picked. PickFromList() runs the
 * dialog; the OK button and a double-click both end in accept(), which stores the selected row and
 * its text before the dialog closes.
 */
#include "common/ui/ListPickDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvik {

CListPickDlg::CListPickDlg(const QString& title, const QStringList& items, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1000"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItems(items);
    auto* ok = new QPushButton(QStringLiteral("确认选取"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消关闭"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CListPickDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CListPickDlg::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // accept() reads the selection, so the double-clicked row is made current first.
        m_list->setCurrentItem(item);
        accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(320, 360);
}

void CListPickDlg::accept() {
    QList<QListWidgetItem*> selected = m_list->selectedItems();
    // With nothing selected the dialog still closes as accepted, with row -1 and an empty text;
    // PickFromList() then gives an empty string, not nullopt.
    m_index = selected.isEmpty() ? -1 : m_list->row(selected.first());
    m_chosen = selected.isEmpty() ? QString() : selected.first()->text();
    QDialog::accept();
}

std::optional<QString> PickFromList(const QString& title, const QStringList& items, QWidget* parent) {
    CListPickDlg dialog(title, items, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}

} // namespace orvik
