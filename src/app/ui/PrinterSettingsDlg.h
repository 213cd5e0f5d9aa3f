#pragma once
// The printers of the three kinds of print: labels, waybills and invoices,
// each the system's default or one of the queues the system lists. Saved in
// orvik.ini; the link settings in memory follow at once.

#include <QDialog>

#include <filesystem>

class QComboBox;

namespace orvik {

struct LinkSettings;
class Prompt;

class CPrinterSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // `printers`: the queues to offer (the system's list); a kind's stored
    // queue that is not among them is offered too, so that it is not lost
    // unseen. `folder` is where orvik.ini is written.
    CPrinterSettingsDlg(LinkSettings& link, QStringList printers, std::filesystem::path folder, Prompt& prompt,
                        QWidget* parent = nullptr);

    QComboBox* Choice(int kind) const { return m_choices[kind]; }

    // The queues the system lists.
    static QStringList SystemPrinters();

public slots:
    void accept() override;

private:
    LinkSettings& m_link;
    std::filesystem::path m_folder;
    Prompt& m_prompt;
    QComboBox* m_choices[3] = {};
};

} // namespace orvik
