/*
 * Runs the login dialog against a local scripted server and checks what the user sees, what the
 * login state holds afterwards and what was sent. The fixture owns the state, address and prompt
 * that each dialog works on, so a second dialog in the same test sees the outcome of the first. A
 * test sets the server's port before it opens the dialog.
 */
#include "server/ui/LoginDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "platform/Prompt.h"
#include "server/Login.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

class LoginDlgTest : public ::testing::Test {
protected:
    std::unique_ptr<CLoginDlg> Open() {
        // The clock is fixed at 1000000000 so that a test can compute the same login digest as the
        // dialog and look for it in the request.
        auto dialog = std::make_unique<CLoginDlg>(state, address, dir.path(), "KrdVob", prompt,
                                                  [] { return 1000000000LL; });
        dialog->SetTimeouts({2000, 2000});
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        return dialog;
    }
    // The confirming button is found by its object name "1", not by its caption.
    void Confirm(CLoginDlg& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("1"))->click(); }

    test::TempDir dir;
    LoginState state;
    ServerAddress address;
    RecordingPrompt prompt;
};

TEST_F(LoginDlgTest, OpensWithTheRememberedAccountAndLogsIn) {
    // The remembered account has to be on disk before the dialog opens; it fills the account field
    // and moves the focus on to the password.
    std::filesystem::create_directories(dir / "DATA_SYS");
    std::ofstream(dir / "DATA_SYS" / "last.dat", std::ios::binary) << "demo01";
    test::ScriptedPeer server({"HTTP/1.0 200 OK\r\n\r\n0,2345,678,1\t10NABC\n"});
    address.port = server.Port();
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("登入服务器"));
    EXPECT_EQ(dialog->StatusLabel()->text(), QStringLiteral("状态：没有登入！"));
    EXPECT_EQ(dialog->AccountEdit()->text(), QStringLiteral("demo01"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->PasswordEdit());
    EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->AccountEdit()->maxLength(), 30);

    // The spaces are there to be trimmed: both the stored password and the digest sent are those
    // of "secret".
    dialog->PasswordEdit()->setText(QStringLiteral("  secret "));
    Confirm(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(prompt.LastText(), u"登入验证成功！[1]");
    EXPECT_EQ(state.clientNumber, 2345);
    EXPECT_EQ(state.password, "secret"); // trimmed, kept in memory only
    EXPECT_NE(server.Requests()[0].find("md5=" + LoginDigest(1000000000, "KrdVob", "secret")), std::string::npos);

    // Opened again while logged in.
    auto again = Open();
    EXPECT_EQ(again->StatusLabel()->text(), QStringLiteral("状态：已登入成功！"));
    EXPECT_EQ(again->PasswordEdit()->text(), QStringLiteral("secret"));
}

TEST_F(LoginDlgTest, RefusalsKeepTheDialogOpen) {
    test::ScriptedPeer server({"HTTP/1.0 200 OK\r\n\r\n-4\n"});
    address.port = server.Port();
    auto dialog = Open();
    EXPECT_EQ(QApplication::focusWidget(), dialog->AccountEdit()); // nothing remembered

    // An empty account is refused before the server is contacted, so the single scripted reply,
    // -4, is still there for the second attempt, which shows it as a wrong password.
    Confirm(*dialog); // no account
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].caption, u"数据错误");
    EXPECT_TRUE(server.Requests().empty());

    dialog->AccountEdit()->setText(QStringLiteral("demo01"));
    dialog->PasswordEdit()->setText(QStringLiteral("wrong"));
    Confirm(*dialog);
    EXPECT_EQ(prompt.LastText(), u"密码不正确。");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(state.IsLoggedIn());
}

} // namespace
} // namespace orvik
