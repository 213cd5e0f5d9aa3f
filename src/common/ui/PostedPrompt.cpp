#include "common/ui/PostedPrompt.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "common/Worker.h"

namespace orvik {

PromptAnswer NothingAnswer(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

namespace {

// One question crossing threads; shared, so that a worker that stopped
// waiting leaves nothing behind that the window's thread could touch.
struct PostedCall {
    std::mutex lock;
    std::condition_variable done;
    std::u16string text;
    std::u16string caption;
    bool shown = false;     // the window's thread took it
    bool answered = false;
    bool abandoned = false; // the worker no longer waits
    PromptAnswer answer{};
};

} // namespace

PromptAnswer CPostedPrompt::Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                                 PromptButtons buttons) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread())
        return m_target.Show(text, caption, icon, buttons);
    if (m_board != nullptr && m_board->Exiting())
        return NothingAnswer(buttons);
    auto call = std::make_shared<PostedCall>();
    call->text = text;
    call->caption = caption;
    Prompt* target = &m_target;
    QMetaObject::invokeMethod(
        app,
        [call, target, icon, buttons] {
            {
                std::lock_guard guard(call->lock);
                if (call->abandoned)
                    return;
                call->shown = true;
            }
            PromptAnswer answer = target->Show(call->text, call->caption, icon, buttons);
            std::lock_guard guard(call->lock);
            call->answer = answer;
            call->answered = true;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(call->lock);
    for (;;) {
        if (call->done.wait_for(guard, std::chrono::milliseconds(50), [&] { return call->answered; }))
            return call->answer;
        // A box on the screen is answered by the operator; one not yet shown
        // is dropped when leaving begins.
        if (!call->shown && m_board != nullptr && m_board->Exiting()) {
            call->abandoned = true;
            return NothingAnswer(buttons);
        }
    }
}

} // namespace orvik
