/*
 * Edits the program number and the default sender data directly in the settings block it was
 * given. The constructor builds the input rows, mostly from kFields, and ends with Fill, which
 * copies the block into the inputs; accept copies them back and saves. Inputs are found by control
 * number through m_fields, except the multi-line address, which has its own member. The m_closing
 * flag decides whether reject may close the window.
 */
#include "app/ui/ProgramSettingsDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/Settings.h"
#include "common/ui/DialogKeys.h"
#include "app/ui/QtPrompt.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

// Control, label, entry limit, field of the block.
struct FieldSpec {
    // Serves as the key in m_fields and, written as text, as the input's object name.
    int control;
    const char* label;
    // Longest entry in UTF-16 units, enforced by the line edit.
    int limit;
};

// Table order is the order of the rows on screen. Fill and accept look these numbers up without a
// check, so removing one here means removing its use there too.
const FieldSpec kFields[] = {
    {1022, "[默认]出发地:", 63}, {1002, "姓名:", 30}, {1059, "部门:", 30}, {1005, "电话:", 63},
    {1009, "邮编:", 15},         {1003, "单位:", 127}, {1006, "国家:", 63}, {1007, "省州:", 30},
    {1008, "城市:", 30},         {1010, "电邮:", 63},  {1011, "短信:", 22},
};
constexpr int kProgramNumber = 1169;
constexpr int kAddress = 1004;
constexpr int kAddressLimit = 127;

// The array length is deduced from the argument, so one template serves fields of different sizes.
template <std::size_t N>
QString Text(const char16_t (&field)[N]) {
    return ToQString(WideFieldText(field));
}

template <std::size_t N>
void Store(char16_t (&field)[N], const QString& text) {
    SetWideFieldText(field, text.toStdU16String());
}

} // namespace

CProgramSettingsDlg::CProgramSettingsDlg(ProgramSettings& settings, std::filesystem::path folder, Prompt& prompt,
                                         QWidget* parent)
    : QDialog(parent), m_settings(settings), m_folder(std::move(folder)), m_prompt(prompt) {
    setObjectName(QStringLiteral("150"));
    setWindowTitle(QStringLiteral("设置本程序运行默认数据"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Captures row by reference and advances it, so each call fills the next grid line. After the
    // last call, row is the free line that the buttons take.
    auto addRow = [&](int control, const QString& label, QWidget* input, const QString& hint = {}) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight | Qt::AlignTop);
        input->setObjectName(QString::number(control));
        grid->addWidget(input, row, 1);
        if (!hint.isEmpty())
            grid->addWidget(new QLabel(hint, this), row, 2);
        ++row;
    };
    auto* number = new QLineEdit(this);
    number->setMaxLength(10);
    m_fields[kProgramNumber] = number;
    addRow(kProgramNumber, QStringLiteral("程序编号:"), number, QStringLiteral("(0-9,多个客户端时唯一识别号)"));
    for (const FieldSpec& f : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(f.limit);
        m_fields[f.control] = edit;
        addRow(f.control, QString::fromUtf8(f.label), edit);
        // The address follows the company, 1003, and is built here because it needs a multi-line
        // editor that kFields cannot describe.
        if (f.control == 1003) {
            m_address = new QPlainTextEdit(this);
            m_address->setTabChangesFocus(true);
            m_address->setFixedHeight(60);
            // QPlainTextEdit has no length limit of its own, so longer text is cut after the
            // change. With 130 characters, setPlainText puts back the first 127 and fires this
            // signal again; the nested call sees 127 and does nothing. The cursor is moved to the
            // end because replacing the text resets it.
            connect(m_address, &QPlainTextEdit::textChanged, this, [this] {
                QString text = m_address->toPlainText();
                if (text.size() > kAddressLimit) {
                    m_address->setPlainText(text.left(kAddressLimit));
                    m_address->moveCursor(QTextCursor::End);
                }
            });
            addRow(kAddress, QStringLiteral("地址:"), m_address);
        }
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确认设置"), this);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(QStringLiteral("关   闭"), this);
    cancel->setObjectName(QStringLiteral("2"));
    // Without this, QDialog could treat a push button as the default and press it on Enter.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, &CProgramSettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_closing = true;
        QDialog::reject();
    });
    new DialogKeys(this);
    Fill();
}

// Returns null for an unknown number, and also for the address, which is not a line edit.
QLineEdit* CProgramSettingsDlg::Field(int control) const {
    auto it = m_fields.find(control);
    return it != m_fields.end() ? it->second : nullptr;
}

// Needs every input to exist already, so the constructor calls it last.
void CProgramSettingsDlg::Fill() {
    const ProgramSettings& s = m_settings;
    m_fields[kProgramNumber]->setText(QString::number(s.programNumber));
    m_fields[1022]->setText(Text(s.origin));
    m_fields[1002]->setText(Text(s.senderName));
    m_fields[1059]->setText(Text(s.senderDepartment));
    m_fields[1005]->setText(Text(s.senderPhone));
    m_fields[1009]->setText(Text(s.senderPostcode));
    m_fields[1003]->setText(Text(s.senderCompany));
    m_address->setPlainText(Text(s.senderAddress).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_fields[1006]->setText(Text(s.senderCountry));
    m_fields[1007]->setText(Text(s.senderProvince));
    m_fields[1008]->setText(Text(s.senderCity));
    m_fields[1010]->setText(Text(s.senderEmail));
    m_fields[1011]->setText(Text(s.senderSms));
}

void CProgramSettingsDlg::accept() {
    ProgramSettings& s = m_settings;
    bool ok = false;
    // Surrounding blanks are ignored, so " 12 " gives 12. Text that is no number, or an empty
    // field, is passed on as -1 for NormalizeProgramNumber to settle.
    long long number = m_fields[kProgramNumber]->text().trimmed().toLongLong(&ok);
    s.programNumber = NormalizeProgramNumber(ok ? number : -1);
    Store(s.origin, m_fields[1022]->text());
    Store(s.senderName, m_fields[1002]->text());
    Store(s.senderDepartment, m_fields[1059]->text());
    Store(s.senderPhone, m_fields[1005]->text());
    Store(s.senderPostcode, m_fields[1009]->text());
    Store(s.senderCompany, m_fields[1003]->text());
    // The address keeps its line breaks as the system's text files do.
    Store(s.senderAddress, m_address->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    Store(s.senderCountry, m_fields[1006]->text());
    Store(s.senderProvince, m_fields[1007]->text());
    Store(s.senderCity, m_fields[1008]->text());
    Store(s.senderEmail, m_fields[1010]->text());
    Store(s.senderSms, m_fields[1011]->text());
    // The confirmation appears only after a successful save, but the dialog closes either way.
    if (SaveProgramSettings(m_folder, s, m_prompt))
        m_prompt.Message(u"设置数据已保存。");
    m_closing = true;
    QDialog::accept();
}

void CProgramSettingsDlg::reject() {
    // Escape does not close the dialog; its buttons and the window's close box do.
    if (m_closing)
        QDialog::reject();
}

// The flag must be set before the base call, because QDialog::closeEvent calls reject, which would
// otherwise refuse to close.
void CProgramSettingsDlg::closeEvent(QCloseEvent* event) {
    m_closing = true;
    QDialog::closeEvent(event);
}

} // namespace orvik
