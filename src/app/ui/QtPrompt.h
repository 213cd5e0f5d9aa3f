#pragma once
// Message boxes for the logic's prompts.

#include <QString>

#include "platform/Prompt.h"

class QWidget;

namespace orvik {

class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                      PromptButtons buttons) override;

private:
    QWidget* m_parent;
};

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace orvik
