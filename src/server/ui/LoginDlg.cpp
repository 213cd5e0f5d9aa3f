/*
 * Asks for account and password and runs the login with them. The constructor builds the controls
 * and fills them from the login state or the remembered account; accept checks both texts, passes
 * them to PerformLogin and closes the dialog only after a successful login. State, address and
 * prompt are references shared with the caller and must outlive the dialog.
 */
#include "server/ui/LoginDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "common/FieldToText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Login.h"

namespace orvik {

namespace {
QString FromGbk(const std::string& gbk) {
    std::u16string wide = CodePage::GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}
} // namespace

CLoginDlg::CLoginDlg(LoginState& state, ServerAddress& address, std::filesystem::path programFolder,
                     std::string loginWord, Prompt& prompt, std::function<long long()> now, QWidget* parent)
    : QDialog(parent), m_state(state), m_address(address), m_loginWord(std::move(loginWord)), m_prompt(prompt),
      m_now(std::move(now)) {
    setObjectName(QStringLiteral("138"));
    setWindowTitle(QStringLiteral("登入服务器"));
    auto* grid = new QGridLayout(this);
    m_status = new QLabel(QStringLiteral("没有登入！"), this);
    m_status->setObjectName(QStringLiteral("1065"));
    m_status->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_status, 0, 0, 1, 2);
    m_account = new QLineEdit(this);
    m_account->setObjectName(QStringLiteral("1062"));
    m_account->setMaxLength(30);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("1063"));
    m_password->setMaxLength(30);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("帐号:"), this), 1, 0);
    grid->addWidget(m_account, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码:"), this), 2, 0);
    grid->addWidget(m_password, 2, 1);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("确认登入"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消关闭"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(m_ok, &QPushButton::clicked, this, &CLoginDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CLoginDlg::reject);

    m_account->setText(FromGbk(state.account));
    m_password->setText(FromGbk(state.password));
    QWidget* focus = m_ok;
    // Without a login the account from the state is replaced by the one remembered in the program
    // folder, and the cursor goes to the first field still to be filled. With a login the focus
    // rests on the OK button.
    if (!state.IsLoggedIn()) {
        m_status->setText(QStringLiteral("状态：没有登入！"));
        m_status->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        m_account->setText(FromGbk(LoadRememberedAccount(programFolder)));
        focus = m_account->text().isEmpty() ? static_cast<QWidget*>(m_account) : m_password;
    } else {
        m_status->setText(QStringLiteral("状态：已登入成功！"));
        m_status->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    }
    // With the proxy set, focus given to the dialog itself also lands on the chosen control.
    setFocusProxy(focus);
    focus->setFocus();
}

void CLoginDlg::accept() {
    std::u16string accountText = m_account->text().toStdU16String();
    std::u16string passwordText = m_password->text().toStdU16String();
    // Room for the 30 bytes allowed below and a terminating zero.
    char account[32] = {};
    char password[32] = {};
    // The account needs at least one byte, while an empty password is let through to the login. A
    // refused text leaves the dialog open for correction, and the password is not looked at once
    // the account has failed.
    if (!FieldToText(accountText, account, 1, 30, u"帐号", ReferenceMode::Off, m_prompt) ||
        !FieldToText(passwordText, password, 0, 30, u"密码", ReferenceMode::Off, m_prompt))
        return;
    LoginOutcome outcome = PerformLogin(m_state, m_address, account, password, m_now(), m_loginWord, m_timeouts);
    // The outcome's message is shown after success and failure alike, before the dialog closes.
    m_prompt.Message(outcome.message);
    // The qualified call reaches the base class, which closes the dialog; a plain accept() would
    // start this method again.
    if (outcome.success)
        QDialog::accept();
}

} // namespace orvik
