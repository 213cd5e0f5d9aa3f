#pragma once
// Application-wide window rules: window titles exactly as the program sets
// them, dialogs never smaller than their layout wants, and the website
// command that says where to go when no browser can be started.

#include <QObject>
#include <QString>

class QApplication;

namespace orvik {

class Prompt;

// The application's name, without a display name: a display name would be
// appended by the platform to every window title ("登入服务器 — ...").
// Installs the dialog size rule and Qt's own Chinese texts on the whole application.
void ConfigureApplication(QApplication& app);

// Qt's catalogue of simplified Chinese (qtbase_zh_CN), so that the dialogs and
// menus Qt draws itself (file dialog, text edit menu, colour and font dialogs)
// speak the program's language whatever the system's. False when the
// catalogue is not installed; Qt's English texts stay then.
bool InstallQtTranslations(QApplication& app);

// On every dialog's first show: its layout's size hint becomes its minimum,
// so no control is squashed at an edge.
class CDialogSizeRule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Opens the address in the default browser; when none can be started, a
// message gives the address to copy. False when it was not opened.
bool OpenWebsite(const QString& url, Prompt& prompt);

} // namespace orvik
