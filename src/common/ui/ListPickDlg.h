#pragma once
// Dialog 139: a list of texts to pick one from, by double-click or
// "确认选取". Serves the prompt phrases and the express kind lists.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QListWidget;

namespace orvik {

class CListPickDlg : public QDialog {
    Q_OBJECT
public:
    CListPickDlg(const QString& title, const QStringList& items, QWidget* parent = nullptr);
    // The selected row's text after OK; empty when no row was selected.
    const QString& Chosen() const { return m_chosen; }
    int ChosenIndex() const { return m_index; }
    QListWidget* List() const { return m_list; }
    void accept() override;

private:
    QListWidget* m_list;
    QString m_chosen;
    int m_index = -1;
};

// Runs the picker; the chosen text (possibly empty) on OK, nothing on cancel.
std::optional<QString> PickFromList(const QString& title, const QStringList& items, QWidget* parent);

} // namespace orvik
