// orvik-client: the courier client's desktop program.

#include <QImage>
#include <QTimer>

#include <cstdlib>

#include "app/ui/ClientPages.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OrvikClientApp.h"

int main(int argc, char** argv) {
    orvik::COrvikClientApp app(argc, argv);
    orvik::InstallClientPages(app);
    if (!app.InitInstance())
        return 1;
    orvik::InstallClientCommands(app);
    // Headless runs ask for a picture of the main window instead of a session.
    if (const char* shot = std::getenv("ORVIK_SCREENSHOT"); shot != nullptr && *shot != '\0') {
        QString file = QString::fromLocal8Bit(shot);
        QTimer::singleShot(2500, &app, [&app, file] {
            app.MainFrame()->grab().save(file);
            app.exit(0);
        });
    }
    int code = app.exec();
    app.ExitInstance();
    return code;
}
