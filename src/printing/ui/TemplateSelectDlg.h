#pragma once
// Dialog 146: the templates of one kind found in DATA_MODEL, to choose the
// current one from; and the choice itself, which print commands call when
// they find no template of their kind.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QTableWidget;

namespace orvik {

class CTemplateStore;
class Prompt;
enum class TemplateKind;

class CTemplateSelectDialog : public QDialog {
    Q_OBJECT
public:
    CTemplateSelectDialog(TemplateKind kind, const QString& currentName, const QStringList& names,
                          QWidget* parent = nullptr);
    // The choice: the current name until an item is clicked.
    const QString& Chosen() const { return m_chosen; }
    QTableWidget* List() const { return m_list; }
    QLabel* ChoiceLabel() const { return m_choice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int row);

    QTableWidget* m_list;
    QLabel* m_choice;
    QString m_chosen;
};

// Runs dialog 146 for `kind` and loads the chosen template into its slot.
// True when a new template is current; a choice that does not load says
// "模版加载失败，选择未完成。" and keeps the old one.
bool ChooseTemplate(QWidget* parent, CTemplateStore& store, TemplateKind kind, Prompt& prompt);

} // namespace orvik
