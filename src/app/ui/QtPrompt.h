#pragma once
// Message boxes for the logic's prompts.

#include <QString>

#include "platform/Prompt.h"

class QWidget;

namespace orvik {

class CWorkBoard;

class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    // Once the board says the program is leaving, nothing more is shown: a
    // box opened now would hold the exit up.
    void SetBoard(const CWorkBoard* board) { m_board = board; }
    PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                      PromptButtons buttons) override;

private:
    QWidget* m_parent;
    const CWorkBoard* m_board = nullptr;
};

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace orvik
