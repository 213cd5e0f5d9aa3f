/*
 * Tests the rules that turn the state of the window into what the operator sees, without creating
 * a window. Command states come from the visible page, its flags and the view state; the page
 * layout comes from the mode, the form width and the page size. Upload progress is the one part
 * with memory: it must begin with a total, and then takes notices until one of them ends the run.
 * The remaining checks cover the flags of list-only mode and the fixed texts for title, clock and
 * exit.
 */
#include "app/ViewRules.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/AppConstants.h"

namespace orvik {
namespace {

// One row of the command table. The expected state is enabled first, then checked; rows giving one
// value expect the command to be unchecked.
struct CommandCase {
    const char* name;
    int visiblePage;
    // Runs after the page number is filled in and changes only what the row is about; the rest
    // keeps its defaults.
    std::function<void(PageFlags&, ViewState&)> setup;
    int command;
    CommandState expected;
};

TEST(ViewRulesTest, CommandStatesFollowTheVisiblePage) {
    // Rows using this rely on the default flags: creating is allowed, entry mode is on, and
    // saving, querying and pasting are off.
    auto none = [](PageFlags&, ViewState&) {};
    const CommandCase cases[] = {
        {"page command checks its page", 3, none, cmd::PageAddressBook, {true, true}},
        {"other page commands unchecked", 3, none, cmd::PagePreEntry, {true, false}},
        {"page commands before any page", -1, none, cmd::PageCheckpoint, {true, false}},
        {"save needs can save", 0, none, cmd::Save, {false}},
        {"save offered", 0, [](PageFlags& f, ViewState&) { f.canSave = true; }, cmd::Save, {true}},
        {"delete offered", 5, [](PageFlags& f, ViewState&) { f.canDelete = true; }, cmd::Delete, {true}},
        {"no page: nothing of a page", -1, none, cmd::Save, {false}},
        {"settlement summary needs login", 4, none, cmd::SettlementSummary, {false}},
        {"settlement summary logged in", 4, [](PageFlags&, ViewState& v) { v.loggedIn = true; },
         cmd::SettlementSummary, {true}},
        {"pricing on page 0", 0, none, cmd::PriceSelected, {true}},
        {"no pricing during upload", 0, [](PageFlags&, ViewState& v) { v.uploadRunning = true; },
         cmd::PriceSelected, {false}},
        {"pricing not on page 1", 1, none, cmd::PriceSelected, {false}},
        {"tidy on page 0 only", 2, none, cmd::TidyWaybills, {false}},
        {"labels on page 5", 5, none, cmd::PrintLabels, {true}},
        {"labels not on page 1", 1, none, cmd::PrintLabels, {false}},
        {"waybills on page 1", 1, none, cmd::PrintWaybills, {true}},
        {"waybills not on page 3", 3, none, cmd::PrintWaybills, {false}},
        {"proforma to file on page 0", 0, none, cmd::ProformaToFile, {true}},
        {"query needs can query", 1, none, cmd::Query, {false}},
        {"query offered", 1, [](PageFlags& f, ViewState&) { f.canQuery = true; }, cmd::Query, {true}},
        {"price quote checked while open", 2, [](PageFlags&, ViewState& v) { v.priceQuoteOpen = true; },
         cmd::PriceQuote, {true, true}},
        {"copy in entry mode", 3, none, cmd::Copy, {true}},
        {"no copy in list-only mode", 3, [](PageFlags& f, ViewState&) { f.listOnly = true; }, cmd::Copy, {false}},
        {"paste needs a copy", 3, none, cmd::Paste, {false}},
        {"paste with a copy", 3, [](PageFlags& f, ViewState&) { f.hasCopy = true; }, cmd::Paste, {true}},
        {"no paste in list-only mode", 3, [](PageFlags& f, ViewState&) { f.hasCopy = f.listOnly = true; },
         cmd::Paste, {false}},
        {"import on page 3", 3, none, cmd::Import, {true}},
        {"no import on page 2", 2, none, cmd::Import, {false}},
        {"export needs rows", 2, [](PageFlags& f, ViewState&) { f.canExport = true; }, cmd::Export, {false}},
        {"export with rows", 2, [](PageFlags& f, ViewState& v) { f.canExport = true; v.listRows = 3; },
         cmd::Export, {true}},
        {"export needs can export", 2, [](PageFlags&, ViewState& v) { v.listRows = 3; }, cmd::Export, {false}},
        {"upload from a source", 2, [](PageFlags& f, ViewState&) { f.uploadSource = true; }, cmd::Upload, {true}},
        {"no second upload", 0, [](PageFlags& f, ViewState& v) { f.uploadSource = v.uploadRunning = true; },
         cmd::Upload, {false}},
        {"no upload without a source", 1, none, cmd::Upload, {false}},
        {"new by default", 4, none, cmd::New, {true}},
        {"new refused", 4, [](PageFlags& f, ViewState&) { f.canCreate = false; }, cmd::New, {false}},
        {"report printing", 1, [](PageFlags& f, ViewState&) { f.canPrintReport = true; }, cmd::PrintReportRule,
         {true}},
        {"refresh always", -1, none, cmd::Refresh, {true}},
        {"select all always", 4, none, cmd::SelectAll, {true}},
        {"login always", 4, [](PageFlags&, ViewState& v) { v.uploadRunning = true; }, cmd::Login, {true}},
        {"busy buttons always", 4, none, cmd::Busy3, {true}},
        {"toolbar checked when shown", 0, none, cmd::ViewToolbar, {true, true}},
        {"status bar unchecked when hidden", 0, [](PageFlags&, ViewState& v) { v.statusBarVisible = false; },
         cmd::ViewStatusBar, {true, false}},
    };
    for (const CommandCase& c : cases) {
        // Fresh flags and view for each row, so no setup leaks into the next.
        PageFlags flags;
        flags.pageIndex = c.visiblePage;
        ViewState view;
        view.visiblePage = c.visiblePage;
        // The view only points at the flags, which must outlive the evaluation. Rows without a
        // page still pass a flags object, with page number -1.
        view.page = &flags;
        c.setup(flags, view);
        EXPECT_EQ(EvaluateCommand(c.command, view), c.expected) << c.name;
    }
}

TEST(ViewRulesTest, PageLayoutForBothModes) {
    // list only: the list from x = 10; entry mode: from the form's width
    // a page of 1275 x 700 (the view between the bars)
    PageLayout listOnly = ComputePageLayout(true, 350, false, 1275, 700);
    EXPECT_FALSE(listOnly.formVisible);
    // Rectangles are x, y, width, height. The list leaves 5 at the right and the bottom: 1275 - 10
    // - 5 = 1260 wide and 700 - 20 - 5 = 675 high.
    EXPECT_EQ(listOnly.list, (Rect{10, 20, 1260, 675}));
    EXPECT_EQ(listOnly.caption, (Rect{10, 5, 1260, 13}));

    PageLayout entry = ComputePageLayout(false, 350, false, 1275, 700);
    EXPECT_TRUE(entry.formVisible);
    // The list now starts at the form's width: 1275 - 350 - 5 = 920. On the 300 x 10 page below,
    // the same sums give -55 and -15, which become 0.
    EXPECT_EQ(entry.list, (Rect{350, 20, 920, 675}));
    EXPECT_EQ(entry.caption, (Rect{350, 5, 920, 13}));
    // a page smaller than the form leaves the list empty, never negative
    EXPECT_EQ(ComputePageLayout(false, 350, false, 300, 10).list, (Rect{350, 20, 0, 0}));

    PageLayout paged = ComputePageLayout(true, 350, true, 1280, 800);
    // With paging the caption has a fixed width of 550 instead of filling the row, which makes
    // room for the page controls.
    EXPECT_EQ(paged.caption, (Rect{10, 5, 550, 13}));
    // Gaps of 2 separate the controls: the label is at 10 + 550 + 2 = 562 and the edit box at 562
    // + 50 + 2 = 614.
    EXPECT_EQ(paged.pageLabel, (Rect{562, 5, 50, 13}));
    EXPECT_EQ(paged.pageEdit, (Rect{614, 1, 50, 18}));
    PageLayout pagedEntry = ComputePageLayout(false, 360, true, 1280, 800);
    // The same chain from the form's width: 360 + 550 + 2 + 50 + 2 = 964.
    EXPECT_EQ(pagedEntry.pageEdit, (Rect{964, 1, 50, 18}));
}

TEST(ViewRulesTest, ListOnlyModeSetsDeleteAndSave) {
    for (int page = 0; page < 6; ++page) {
        PageFlags f;
        f.pageIndex = page;
        // Only page 3 ties saving to the mode, so it alone gains save when list-only mode ends.
        f.saveFollowsMode = page == 3;
        ApplyListOnlyFlags(f, true);
        // Entering list-only mode allows delete on pages 0, 3 and 5 and turns save off on all six.
        EXPECT_EQ(f.canDelete, page == 0 || page == 3 || page == 5) << page;
        EXPECT_FALSE(f.canSave);
        // Uses the same flags again, because leaving the mode must keep the delete flag set by the
        // first call.
        ApplyListOnlyFlags(f, false);
        EXPECT_EQ(f.canSave, page == 3) << page;
        EXPECT_EQ(f.canDelete, page == 0 || page == 3 || page == 5) << "entry mode leaves delete as it was";
    }
}

TEST(ViewRulesTest, UploadProgressTexts) {
    // A notice carries running totals, successes in a and failures in b, not increments: after 3
    // and 1, the notice 7 and 3 means 10 handled. A negative a reports a network error and a
    // negative b a stop by the operator; both end the run.
    struct Step {
        int a, b;
        std::u16string text;
        bool ended;
    };
    // Percentages are cut, not rounded up. In the stopped case, the notice 2 and -2 counts one
    // failure, so 3 of 10 are shown as handled.
    const struct {
        const char* name;
        int total;
        std::vector<Step> steps;
    } cases[] = {
        {"runs to the total", 10,
         {{3, 1, u"共 10 条，已处理 4 条(40%)。3 成功; 1 失败。", false},
          {7, 3, u"共 10 条，已处理 10 条(100%)。7 成功; 3 失败。", true}}},
        {"truncated percentage", 3, {{1, 0, u"共 3 条，已处理 1 条(33%)。1 成功; 0 失败。", false}}},
        {"name lookup failed", 5, {{-3, 0, u"服务器域名解析失败。", true}}},
        {"unknown network error", 5, {{-7, 0, u"数据不正确或未知错误。", true}}},
        {"first network error", 5, {{-1, 0, u"数据不正确或未知错误。", true}}},
        {"stopped by the operator", 10,
         {{2, 0, u"共 10 条，已处理 2 条(20%)。2 成功; 0 失败。", false},
          {2, -2, u"共 10 条，已处理 3 条(30%)。2 成功; 1 失败。终止传送", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One object takes all the steps of a case, since the end of a run depends on the total
        // given at the start.
        UploadProgress progress;
        ASSERT_TRUE(progress.Begin(c.total));
        for (const Step& s : c.steps) {
            UploadProgress::Notice n = progress.OnNotice(s.a, s.b);
            EXPECT_EQ(n.text, s.text);
            EXPECT_EQ(n.ended, s.ended);
            // The run stops with the same notice that reports the end, so no further call is
            // needed.
            EXPECT_EQ(progress.Running(), !s.ended);
        }
    }
    UploadProgress nothing;
    // A total of 0 is refused and nothing starts; a percentage would have no divisor.
    EXPECT_FALSE(nothing.Begin(0));
    EXPECT_FALSE(nothing.Running());
}

TEST(ViewRulesTest, TitleClockAndExitTexts) {
    // Offline, the title leaves out the account and client number.
    EXPECT_EQ(WindowTitle(false, u"", 0), u"澜川速运-客户端 - 离线状态");
    EXPECT_EQ(WindowTitle(true, u"demo01", 1001), u"澜川速运-客户端 - 已登入[demo01 :: 1001]");
    // The weekday is not passed in but worked out from the date. Single digits are padded to two
    // places.
    EXPECT_EQ(ClockText({2026, 12, 15, 9, 5, 7}), u"2026.12.15 09:05:07 Tue.");
    // Thursday is shortened to four letters, unlike the three of Tuesday and Sunday.
    EXPECT_EQ(ClockText({2026, 12, 17, 23, 59, 59}), u"2026.12.17 23:59:59 Thur.");
    EXPECT_EQ(ClockText({2027, 1, 3, 0, 0, 0}), u"2027.01.03 00:00:00 Sun.");
    // An empty text means there is nothing waiting for upload and so nothing to ask.
    EXPECT_EQ(ExitQuestion(0), u"");
    EXPECT_EQ(ExitQuestion(3), u"有 3 条未上传的预录单信息\r\n━━━━━━━━━━━━━━━\r\n依然要关闭程序吗？请确认。");
}

} // namespace
} // namespace orvik
