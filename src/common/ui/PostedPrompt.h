#pragma once
// A message box for worker threads: a message asked for on another thread is
// shown by the user-interface thread, and the worker waits for the answer.
// Once leaving has begun (the board says so) a worker gets the answer that
// does nothing at once, and one still waiting for a box not yet shown stops
// waiting: the window's thread may be waiting for that worker to end.
// On the user-interface thread it is the prompt it wraps.

#include "platform/Prompt.h"

namespace orvik {

class CWorkBoard;

// The answer that changes nothing: OK for a message, otherwise cancel or no.
PromptAnswer NothingAnswer(PromptButtons buttons);

class CPostedPrompt : public Prompt {
public:
    explicit CPostedPrompt(Prompt& target, const CWorkBoard* board = nullptr) : m_target(target), m_board(board) {}
    PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                      PromptButtons buttons) override;

private:
    Prompt& m_target;
    const CWorkBoard* m_board;
};

} // namespace orvik
