#pragma once
// A message box for worker threads: a message asked for on another thread is
// shown by the user-interface thread, and the worker waits for the answer.
// On the user-interface thread it is the prompt it wraps.

#include "platform/Prompt.h"

namespace orvik {

class CPostedPrompt : public Prompt {
public:
    explicit CPostedPrompt(Prompt& target) : m_target(target) {}
    PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                      PromptButtons buttons) override;

private:
    Prompt& m_target;
};

} // namespace orvik
