// Application-wide window rules: titles as the program sets them, dialogs at
// least their layout's size, and the website command without a browser.

#include "app/ui/AppWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <memory>

#include "app/ui/QtPrompt.h"
#include "platform/Prompt.h"
#include "server/LoginState.h"
#include "server/ui/LoginDlg.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

TEST(AppWindowsTest, TitlesAreExactlyTheProgramsAndDialogsKeepTheirLayoutSize) {
    ConfigureApplication(*qApp);
    // No display name: the platform would append it to every title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());

    test::TempDir dir;
    LoginState state;
    ServerAddress address;
    RecordingPrompt recording;
    CLoginDlg login(state, address, dir.path(), "KrdVob", recording, [] { return 1000000000LL; });
    login.resize(10, 10); // squashed by whoever places it
    login.show();
    QApplication::processEvents();
    EXPECT_EQ(login.windowTitle(), QStringLiteral("登入服务器"));
    EXPECT_GE(login.minimumWidth(), login.sizeHint().width());
    EXPECT_GE(login.minimumHeight(), login.sizeHint().height());
    EXPECT_GE(login.height(), login.sizeHint().height());
    login.close();

    QtPrompt prompt;
    QString seen;
    bool wideEnough = false;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle();
            // Wide enough for its caption: the window manager does not cut it.
            wideEnough = box->width() > box->fontMetrics().horizontalAdvance(seen) + 100;
            box->accept();
        }
    });
    prompt.Message(u"基本数据已更新。", u"下载提示");
    EXPECT_EQ(seen, QStringLiteral("下载提示"));
    EXPECT_TRUE(wideEnough);
}

// Qt's own dialogs and menus speak Chinese: the file dialog's accept button
// and a line edit's context menu read as the catalogue translates them.
TEST(AppWindowsTest, QtsOwnDialogsAndMenusSpeakChinese) {
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
                catalogue.load(QStringLiteral("qtbase_zh_CN"), QStringLiteral("/usr/share/qt6/translations")))
        << "the Chinese catalogue of Qt is not installed (scripts/setup installs qt6-translations-l10n)";
    const QString open = catalogue.translate("QFileDialog", "&Open");
    const QString copy = catalogue.translate("QLineEdit", "&Copy");
    ASSERT_FALSE(open.isEmpty());
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_NE(open, QStringLiteral("&Open"));

    ConfigureApplication(*qApp);
    QFileDialog dialog(nullptr, QStringLiteral("导入"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(open)) << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("&Open")));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions())
        actions << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(actions.contains(copy)) << actions.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("&Copy")));
}

TEST(AppWindowsTest, WebsiteWithoutABrowserSaysWhereToGo) {
    test::TempDir empty;
    const char* path = std::getenv("PATH");
    std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", empty.path().c_str(), 1); // no browser launcher to be found
    RecordingPrompt prompt;
    bool opened = OpenWebsite(QStringLiteral("http://127.0.0.1:8080/"), prompt);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_NE(prompt.LastText().find(u"http://127.0.0.1:8080/"), std::u16string::npos);
}

} // namespace
} // namespace orvik
