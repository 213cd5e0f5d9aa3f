#include "common/ui/PostedPrompt.h"

#include <QCoreApplication>
#include <QThread>

#include <string>

namespace orvik {

PromptAnswer CPostedPrompt::Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                                 PromptButtons buttons) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread())
        return m_target.Show(text, caption, icon, buttons);
    // The texts are copied: the worker's views stay valid while it waits, but
    // the call crosses threads.
    std::u16string ownText(text);
    std::u16string ownCaption(caption);
    PromptAnswer answer{};
    QMetaObject::invokeMethod(
        app, [&] { answer = m_target.Show(ownText, ownCaption, icon, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace orvik
