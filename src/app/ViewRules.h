#pragma once
// The rules of the main window that are worth a test without a window: which
// command is enabled or checked for the visible page, where the page's list
// goes in each layout, and the texts of the title, the clock and the upload
// progress.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace orvik {

// What a work page offers; the view enables commands from these flags.
struct PageFlags {
    bool created = false;
    bool listOnly = false;
    bool hasCopy = false;
    bool canExport = false;
    bool canDelete = false;
    bool canSave = false;
    bool canCreate = true;
    bool canPrintReport = false;
    bool canQuery = false;
    bool saveFollowsMode = false;
    bool uploadSource = false; // the page offers records for upload
    bool paging = false;
    int pageIndex = 0;
};

// The state the command rules read.
struct ViewState {
    int visiblePage = -1;              // -1 before the first page is shown
    const PageFlags* page = nullptr;   // flags of the visible page
    int listRows = 0;                  // rows in the visible page's list
    bool uploadRunning = false;        // the transfer-busy flag
    bool loggedIn = false;
    bool priceQuoteOpen = false;
    bool toolbarVisible = true;
    bool statusBarVisible = true;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

CommandState EvaluateCommand(int command, const ViewState& view);

// Where the page's controls go for a layout mode (pixels within the page).
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct PageLayout {
    bool formVisible = false;
    Rect list;
    Rect caption;
    Rect pageLabel; // "翻页到第", with paging only
    Rect pageEdit;
};

// The page fills the view (the frame's client area between the bars); the
// list fills the page below its caption, to 5 pixels of the right and bottom
// edges.
PageLayout ComputePageLayout(bool listOnly, int formWidth, bool paging, int pageWidth, int pageHeight);

// The flags that change with the layout mode (after the mode was stored).
void ApplyListOnlyFlags(PageFlags& flags, bool listOnly);

// "%s - 已登入[%s :: %d]" when logged in, else "%s - 离线状态".
std::u16string WindowTitle(bool loggedIn, std::u16string_view account, int clientNumber);

// "%Y.%m.%d %H:%M:%S " followed by the weekday ("Sun.", "Mon.", ...).
std::u16string ClockText(const LocalDateTime& now);

// Progress of a running upload, from the notice (a, b) the job sends.
class UploadProgress {
public:
    // A new upload of `total` records; false when there is nothing to send.
    bool Begin(int total);
    bool Running() const { return m_running; }
    int Total() const { return m_total; }

    struct Notice {
        std::u16string text;
        bool ended = false;
    };
    // a < 0: the network failed (its error text) and the upload ends;
    // b < 0: the operator stopped it after -b - 1 failures and it ends;
    // otherwise a successes and b failures so far, ending at the total.
    Notice OnNotice(int a, int b);
    void End() { m_running = false; }

private:
    int m_total = 0;
    bool m_running = false;
};

// Text of the question asked before closing while shipments are not uploaded;
// empty when there are none and the window closes without asking.
std::u16string ExitQuestion(int unsentShipments);
// The question before leaving while work runs ("打印、上传正在运行，确定要退出吗？"),
// with the unsent-shipments question below it when there is one; empty
// when nothing runs.
std::u16string RunningExitQuestion(const std::vector<std::u16string>& running, int unsentShipments);

} // namespace orvik
