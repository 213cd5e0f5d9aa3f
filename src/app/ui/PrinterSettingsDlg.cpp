/*
 * Lets the operator pick a print queue for each of three kinds of print, and writes the picks to
 * disk and to the shared link settings. The constructor builds one combo box per row of kRows,
 * with the queue name as item data and an empty string for the default. Pressing OK runs accept,
 * which reads that data back, saves it, and only then changes the settings in memory.
 */
#include "app/ui/PrinterSettingsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/DialogKeys.h"
#include "platform/Prompt.h"
#include "server/LinkSettings.h"

namespace orvik {

namespace {

// The member pointer lets the constructor read and accept write the same LinkSettings field
// without a branch per kind.
struct KindRow {
    const char* label;
    const char* key;
    std::string LinkSettings::*value;
};

// The row index is the kind: it indexes m_choices and sets the argument order of SaveKindPrinters,
// so rows cannot be reordered alone.
const KindRow kRows[] = {
    {"标签打印机:", "printer_label", &LinkSettings::printerLabel},
    {"面单打印机:", "printer_waybill", &LinkSettings::printerWaybill},
    {"形式发票打印机:", "printer_invoice", &LinkSettings::printerInvoice},
};

} // namespace

QStringList CPrinterSettingsDlg::SystemPrinters() { return QPrinterInfo::availablePrinterNames(); }

CPrinterSettingsDlg::CPrinterSettingsDlg(LinkSettings& link, QStringList printers, std::filesystem::path folder,
                                         Prompt& prompt, QWidget* parent)
    : QDialog(parent), m_link(link), m_folder(std::move(folder)), m_prompt(prompt) {
    setObjectName(QStringLiteral("printers"));
    setWindowTitle(QStringLiteral("设置打印机"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (int kind = 0; kind < 3; ++kind) {
        const KindRow& row = kRows[kind];
        auto* choice = new QComboBox(this);
        choice->setObjectName(QString::fromLatin1(row.key));
        // Unset, a kind prints where every print goes: `printer`, else the system's default.
        choice->addItem(m_link.printer.empty()
                            ? QStringLiteral("系统默认打印机")
                            : QStringLiteral("默认打印机 (%1)").arg(QString::fromStdString(m_link.printer)),
                        QString());
        for (const QString& name : printers)
            choice->addItem(name, name);
        const QString stored = QString::fromStdString(m_link.*row.value);
        // A stored queue the system no longer lists gets its own entry, so pressing OK keeps it
        // instead of resetting the kind to the default.
        if (!stored.isEmpty() && choice->findData(stored) < 0)
            choice->addItem(stored + QStringLiteral(" (未找到)"), stored);
        // findData gives -1 when nothing matches; the clamp then selects entry 0, the default.
        choice->setCurrentIndex(std::max(0, choice->findData(stored)));
        form->addRow(QString::fromUtf8(row.label), choice);
        m_choices[kind] = choice;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认设置"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("关   闭"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrinterSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrinterSettingsDlg::reject);
    new DialogKeys(this);
}

void CPrinterSettingsDlg::accept() {
    std::string chosen[3];
    for (int kind = 0; kind < 3; ++kind)
        chosen[kind] = m_choices[kind]->currentData().toString().toStdString();
    // Saving comes first: if it fails, the dialog stays open with the choices intact and m_link
    // unchanged.
    if (!SaveKindPrinters(m_folder, chosen[0], chosen[1], chosen[2])) {
        m_prompt.Message(u"打印机设置未能保存: " + (m_folder / kLinkSettingsFile).u16string(), {},
                         PromptIcon::Warning);
        return;
    }
    for (int kind = 0; kind < 3; ++kind)
        m_link.*kRows[kind].value = chosen[kind];
    QDialog::accept();
}

} // namespace orvik
