#pragma once
// Dialog 150: the program number and the default sender of new shipments.

#include <QDialog>

#include <filesystem>
#include <map>

class QLineEdit;
class QPlainTextEdit;

namespace orvik {

struct ProgramSettings;
class Prompt;

class CProgramSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Edits `settings` in place; `folder` is where prgset.dat is written.
    CProgramSettingsDlg(ProgramSettings& settings, std::filesystem::path folder, Prompt& prompt,
                        QWidget* parent = nullptr);

    QLineEdit* Field(int control) const;
    QPlainTextEdit* AddressField() const { return m_address; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Fill();

    ProgramSettings& m_settings;
    std::filesystem::path m_folder;
    Prompt& m_prompt;
    std::map<int, QLineEdit*> m_fields;
    QPlainTextEdit* m_address = nullptr;
    bool m_closing = false;
};

} // namespace orvik
