/*
 * Builds the simple message and the yes/no question on one virtual Show, and supplies a version of
 * it that answers from a queue and logs each prompt it answers. A scripted answer is checked
 * against the offered buttons before it is used up, so the log holds only answers that fit.
 */
#include "platform/Prompt.h"

#include "platform/CodePage.h"

#include <stdexcept>

namespace orvik {

Prompt::~Prompt() = default;

void Prompt::Message(std::u16string_view text, std::u16string_view caption, PromptIcon icon) {
    Show(text, caption, icon, PromptButtons::Ok);
}

bool Prompt::AskYesNo(std::u16string_view text, std::u16string_view caption, PromptIcon icon) {
    return Show(text, caption, icon, PromptButtons::YesNo) == PromptAnswer::Yes;
}

bool IsOffered(PromptAnswer answer, PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok: return answer == PromptAnswer::Ok;
    case PromptButtons::OkCancel: return answer == PromptAnswer::Ok || answer == PromptAnswer::Cancel;
    case PromptButtons::YesNo: return answer == PromptAnswer::Yes || answer == PromptAnswer::No;
    // Ok is the one answer of the four that this set lacks.
    case PromptButtons::YesNoCancel: return answer != PromptAnswer::Ok;
    }
    return false;
}

PromptAnswer RecordingPrompt::Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                                   PromptButtons buttons) {
    PromptAnswer answer =
        buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok : PromptAnswer::Yes;
    if (!script_.empty()) {
        answer = script_.front();
        // Checked before the pop and the record: after the throw the misfit is still pending and
        // the prompt is not among the entries.
        if (!IsOffered(answer, buttons))
            throw std::logic_error("scripted answer does not fit the buttons of prompt: " +
                                   CodePage::Utf16ToUtf8(text));
        script_.pop_front();
    }
    // The views may end with the call, so the entry keeps its own copies of both texts.
    entries_.push_back({std::u16string(text), std::u16string(caption), icon, buttons, answer});
    return answer;
}

void RecordingPrompt::Script(PromptAnswer answer) { script_.push_back(answer); }

void RecordingPrompt::Clear() {
    script_.clear();
    entries_.clear();
}

std::u16string RecordingPrompt::LastText() const {
    return entries_.empty() ? std::u16string() : entries_.back().text;
}

} // namespace orvik
