/*
 * Works out what the main window shows from plain values, without touching a window.
 * EvaluateCommand combines the visible page's flags with the window-wide state, and
 * ApplyListOnlyFlags adjusts those flags when the layout mode changes, so it has to run before
 * commands are evaluated for the new mode. UploadProgress is the one part that keeps state: Begin
 * sets the total, and each notice is measured against it until one ends the run. The remaining
 * functions turn their arguments into geometry or text, where an empty question means that nothing
 * needs asking.
 */
#include "app/ViewRules.h"

#include <algorithm>

#include <chrono>
#include <cstdio>

#include "app/AppConstants.h"
#include "platform/CodePage.h"
#include "server/Http.h"

namespace orvik {

namespace {

// Before the first page is shown visiblePage is -1, which matches none of the page numbers passed
// here.
bool PageIs(const ViewState& v, std::initializer_list<int> pages) {
    for (int p : pages)
        if (v.visiblePage == p)
            return true;
    return false;
}

std::u16string Wide(const char* utf8) { return CodePage::Utf8ToUtf16(utf8); }

} // namespace

CommandState EvaluateCommand(int command, const ViewState& v) {
    // Flags are read only while a page is visible; otherwise the pointer is null and the flag
    // helper answers false for every member.
    const PageFlags* page = v.visiblePage >= 0 ? v.page : nullptr;
    auto flag = [&](bool PageFlags::*member) { return page != nullptr && page->*member; };

    int pageIndex = PageOfCommand(command);
    // Commands that switch pages are always enabled and carry the check mark of the page now
    // visible.
    if (pageIndex >= 0)
        return {true, v.visiblePage == pageIndex};

    switch (command) {
    case cmd::Save: return {flag(&PageFlags::canSave)};
    case cmd::Delete: return {flag(&PageFlags::canDelete)};
    case cmd::SettlementSummary: return {v.loggedIn};
    case cmd::PriceSelected: return {PageIs(v, {0}) && !v.uploadRunning};
    case cmd::TidyWaybills: return {PageIs(v, {0})};
    case cmd::PrintLabels:
    case cmd::PrintProforma:
    case cmd::ProformaToFile: return {PageIs(v, {0, 5})};
    case cmd::PrintWaybills: return {PageIs(v, {0, 1, 5})};
    case cmd::Query: return {flag(&PageFlags::canQuery)};
    case cmd::PriceQuote: return {true, v.priceQuoteOpen};
    case cmd::Copy: return {page != nullptr && !page->listOnly};
    // The flag test has to come first: it is false for a null page, which keeps the second half
    // from dereferencing it.
    case cmd::Paste: return {flag(&PageFlags::hasCopy) && !page->listOnly};
    case cmd::Import: return {PageIs(v, {0, 3})};
    case cmd::Export: return {v.listRows > 0 && flag(&PageFlags::canExport)};
    case cmd::Upload: return {flag(&PageFlags::uploadSource) && !v.uploadRunning};
    case cmd::New: return {flag(&PageFlags::canCreate)};
    case cmd::PrintReportRule:
    case cmd::Print:
    case cmd::PrintDirect:
    case cmd::PrintPreview: return {flag(&PageFlags::canPrintReport)};
    case cmd::ViewToolbar: return {true, v.toolbarVisible};
    case cmd::ViewStatusBar: return {true, v.statusBarVisible};
    default: return {true}; // login, downloads, templates, settings, refresh, select all, exit, about, busy buttons
    }
}

// In list-only mode a page of 800 by 600 gets its list at x 10, y 20 with size 785 by 575, ending
// at 795 and 595. Sizes are held at 0 when the page is smaller than the form and margins. With
// paging the caption has a fixed width of 550, and the label and edit field follow it with gaps of
// 2 pixels.
PageLayout ComputePageLayout(bool listOnly, int formWidth, bool paging, int pageWidth, int pageHeight) {
    PageLayout layout;
    int x = listOnly ? 10 : formWidth;
    layout.formVisible = !listOnly;
    layout.list = {x, 20, std::max(0, pageWidth - x - 5), std::max(0, pageHeight - 25)};
    if (paging) {
        layout.caption = {x, 5, 550, 13};
        layout.pageLabel = {x + 552, 5, 50, 13};
        layout.pageEdit = {x + 604, 1, 50, 18};
    } else {
        layout.caption = {x, 5, std::max(0, pageWidth - x - 5), 13};
    }
    return layout;
}

// Only pages with saveFollowsMode have canSave changed. canDelete is decided here for list-only
// mode alone; in form mode it is left as it was.
void ApplyListOnlyFlags(PageFlags& flags, bool listOnly) {
    flags.listOnly = listOnly;
    if (flags.saveFollowsMode)
        flags.canSave = !listOnly;
    if (listOnly)
        flags.canDelete = flags.pageIndex == 0 || flags.pageIndex == 3 || flags.pageIndex == 5;
}

std::u16string WindowTitle(bool loggedIn, std::u16string_view account, int clientNumber) {
    std::u16string title(kTitleBase);
    if (!loggedIn)
        return title + u" - 离线状态";
    return title + u" - 已登入[" + std::u16string(account) + u" :: " + Wide(std::to_string(clientNumber).c_str()) +
           u"]";
}

std::u16string ClockText(const LocalDateTime& now) {
    static const char* const kDays[] = {"Sun.", "Mon.", "Tue.", "Wed.", "Thur.", "Fri.", "Sat."};
    using namespace std::chrono;
    // The weekday's c_encoding counts from Sunday as 0, the order of kDays: 7 March 2024 gives 4,
    // "Thur.". The month must be 1 to 12, or the conversion to sys_days is unspecified.
    weekday day{sys_days{year{now.year} / month{static_cast<unsigned>(now.month)} / static_cast<unsigned>(now.day)}};
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d %s", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, kDays[day.c_encoding()]);
    return Wide(text);
}

// A refused total leaves the previous total and running state unchanged.
bool UploadProgress::Begin(int total) {
    if (total <= 0)
        return false;
    m_total = total;
    m_running = true;
    return true;
}

UploadProgress::Notice UploadProgress::OnNotice(int a, int b) {
    Notice notice;
    if (a < 0) {
        notice.text = TransactionErrorText(a);
        notice.ended = true;
    } else {
        bool stopped = b < 0;
        // The offset of one lets a stop with no failures be told from a plain 0: b = -1 means
        // none, b = -3 means two. With a total of 10, a = 3 and b = -3 give 5 processed, 50% and
        // an end.
        int failures = stopped ? -b - 1 : b;
        int processed = a + failures;
        // The product is taken in 64 bits because processed * 100 would overflow an int above
        // about 21 million records. The division rounds down, so 100% appears only once the total
        // is reached.
        int percent = m_total > 0 ? static_cast<int>(static_cast<long long>(processed) * 100 / m_total) : 0;
        char text[160];
        std::snprintf(text, sizeof text, "共 %d 条，已处理 %d 条(%d%%)。%d 成功; %d 失败。%s", m_total, processed,
                      percent, a, failures, stopped ? "终止传送" : "");
        notice.text = Wide(text);
        notice.ended = stopped || processed >= m_total;
    }
    if (notice.ended)
        m_running = false;
    return notice;
}

std::u16string ExitQuestion(int unsentShipments) {
    if (unsentShipments <= 0)
        return {};
    char text[256];
    std::snprintf(text, sizeof text,
                  "有 %d 条未上传的预录单信息\r\n━━━━━━━━━━━━━━━\r\n依然要关闭程序吗？请确认。", unsentShipments);
    return Wide(text);
}

// Unsent shipments alone give no text here; callers use ExitQuestion for that case. The names are
// joined by "、", and the unsent question follows after a blank line.
std::u16string RunningExitQuestion(const std::vector<std::u16string>& running, int unsentShipments) {
    if (running.empty())
        return {};
    std::u16string text;
    for (const std::u16string& name : running) {
        if (!text.empty())
            text += u"、";
        text += name;
    }
    text += u"正在运行，确定要退出吗？";
    if (std::u16string unsent = ExitQuestion(unsentShipments); !unsent.empty())
        text += u"\r\n\r\n" + unsent;
    return text;
}

// The position in kPages is the page number itself, so reordering that table renumbers the pages.
int PageOfCommand(int command) {
    for (int i = 0; i < kPageCount; ++i)
        if (kPages[static_cast<std::size_t>(i)].command == command)
            return i;
    return -1;
}

} // namespace orvik
