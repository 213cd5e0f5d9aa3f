#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// How logic shows a message box or asks a question. The application implements it with Qt dialogs;
// tests use RecordingPrompt.
class Prompt {
public:
    virtual ~Prompt();

    // Blocks until the operator answers; the answer is one of the offered buttons.
    virtual PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                              PromptButtons buttons) = 0;

    // A message with an OK button.
    void Message(std::u16string_view text, std::u16string_view caption = {}, PromptIcon icon = PromptIcon::None);
    // Yes and No buttons; true on Yes.
    bool AskYesNo(std::u16string_view text, std::u16string_view caption, PromptIcon icon = PromptIcon::Question);
};

// Whether `answer` is one of the buttons of `buttons`.
bool IsOffered(PromptAnswer answer, PromptButtons buttons);

// For tests: records every prompt and answers from a script.
// Scripted answers are used in order. With the script empty the answer is the first button offered
// (Ok for Ok/OkCancel, Yes for YesNo/YesNoCancel), as an operator pressing Enter would. A scripted answer
// that is not among the offered buttons throws std::logic_error: the script does not fit the prompts.
class RecordingPrompt : public Prompt {
public:
    struct Entry {
        std::u16string text;
        std::u16string caption;
        PromptIcon icon;
        PromptButtons buttons;
        PromptAnswer answer;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    PromptAnswer Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                      PromptButtons buttons) override;

    void Script(PromptAnswer answer);
    // Answers scripted but not yet used.
    size_t Pending() const { return script_.size(); }

    const std::vector<Entry>& Entries() const { return entries_; }
    // Forgets the entries and the remaining script.
    void Clear();
    // Text of the latest prompt; empty when there was none.
    std::u16string LastText() const;

private:
    std::deque<PromptAnswer> script_;
    std::vector<Entry> entries_;
};

} // namespace orvik
