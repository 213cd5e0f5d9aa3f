/*
 * Sets application-wide Qt behaviour at start and opens web addresses on request.
 * ConfigureApplication installs the dialog size filter and the translations, both parented to the
 * application so that they last as long as it does.
 */
#include "app/ui/AppWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>

#include "platform/Prompt.h"

namespace orvik {

void ConfigureApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("orvik-client"));
    app.installEventFilter(new CDialogSizeRule(&app));
    InstallQtTranslations(app);
}

bool InstallQtTranslations(QApplication& app) {
    const QString catalogue = QStringLiteral("qtbase_zh_CN");
    // Qt's own folder is tried first and the first catalogue that installs ends the search.
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QStringLiteral("/usr/share/qt6/translations")}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator))
            return true;
        // Otherwise the unused translator would live on as a child of the application.
        delete translator;
    }
    return false;
}

bool CDialogSizeRule::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The larger value wins in each direction: a minimum of 300x200 and a hint of 280x240 give
        // 300x240.
        if (dialog != nullptr && dialog->layout() != nullptr)
            dialog->setMinimumSize(dialog->minimumSize().expandedTo(dialog->sizeHint()));
    }
    return QObject::eventFilter(watched, event);
}

bool OpenWebsite(const QString& url, Prompt& prompt) {
    if (QDesktopServices::openUrl(QUrl(url)))
        return true;
    prompt.Message(u"无法启动默认的网页浏览器。\r\n请复制下面的网址，在浏览器中打开：\r\n" + url.toStdU16String(),
                   {}, PromptIcon::Information);
    return false;
}

} // namespace orvik
