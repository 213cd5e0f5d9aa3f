#pragma once
// Dialog 138: account and password, and the login exchange behind its OK button.

#include <QDialog>

#include <filesystem>
#include <functional>

#include "server/Http.h"
#include "server/LoginState.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvik {

class Prompt;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    // `now` gives the time in whole seconds since 1970 (the digest carries it).
    CLoginDlg(LoginState& state, ServerAddress& address, std::filesystem::path programFolder, std::string loginWord,
              Prompt& prompt, std::function<long long()> now, QWidget* parent = nullptr);

    QLineEdit* AccountEdit() const { return m_account; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLabel* StatusLabel() const { return m_status; }
    void SetTimeouts(const HttpTimeouts& timeouts) { m_timeouts = timeouts; }

public slots:
    void accept() override;

private:
    LoginState& m_state;
    ServerAddress& m_address;
    std::string m_loginWord;
    Prompt& m_prompt;
    std::function<long long()> m_now;
    HttpTimeouts m_timeouts = kLongTimeouts;
    QLabel* m_status;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QPushButton* m_ok;
};

} // namespace orvik
