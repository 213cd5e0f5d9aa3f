/*
 * Drives the client view through OnCommand and ShowPage and reads the outcome from pages that
 * record their calls, from a recording prompt and from the view's signals. The fixture gives the
 * view its page factory and its login question before a page is shown, because the view creates a
 * page through that factory when it is first needed. Tests reach the pages through the shared
 * array and set their flags and selection to decide what a command may do. In the upload tests no
 * transfer runs: the start and stop callbacks only note that they were called, and the notices are
 * fed in by hand.
 */
#include "app/ui/ClientView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <fstream>
#include <QSignalSpy>
#include "common/ui/ReportList.h"

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/WorkPage.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// A page that records which operations reached it.
class RecordingPage : public CWorkPage {
public:
    using CWorkPage::CWorkPage;
    std::vector<std::string> calls;
    // What CollectSelected hands out. It is empty until a test fills it, which is the case of an
    // upload with nothing selected.
    std::vector<int> selected;
    int inits = 0;

    // Counts the calls and still runs the base version, so the page gets its normal set-up.
    void InitPage() override {
        ++inits;
        CWorkPage::InitPage();
    }
    void Save() override { calls.push_back("Save"); }
    // Notes the mode at the moment of the call, so a test can tell whether the view left list-only
    // mode before or after calling New.
    void New() override { calls.push_back(m_flags.listOnly ? "New in list-only" : "New in entry mode"); }
    void Refresh() override { calls.push_back("Refresh"); }
    void PrintLabels() override { calls.push_back("PrintLabels"); }
    void Query() override { calls.push_back("Query"); }
    int CollectSelected(std::vector<int>& ids) override {
        ids = selected;
        return static_cast<int>(ids.size());
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.screenWidth = 1280;
        context.screenHeight = 800;
        // The geometry expected in the layout tests follows from this size: a list from x 10 with
        // width 1260 ends at 1270, 5 short of 1275, and one from y 20 with height 695 ends at 715,
        // 5 short of 720.
        view.resize(1275, 720); // the frame's client area
        view.SetPageFactory([this](int index, QWidget* parent) {
            auto* page = new RecordingPage(index, ToCaption(index), parent);
            // An entry stays null until the view asks for that page, which shows that pages are
            // made late.
            pages[static_cast<std::size_t>(index)] = page;
            return page;
        });
        // The answer is read at each call, so a test can log in and out between two commands.
        view.SetLoginFirst([this] { return loggedIn; });
    }
    static QString ToCaption(int index) { return QString::number(index); }

    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    COrvikClientView view{context, prompt};
    std::array<RecordingPage*, 6> pages{};
    bool loggedIn = true;
};

TEST_F(ViewTest, PagesAreMadeOnceAndShownOneAtATime) {
    view.ShowPage(0);
    ASSERT_NE(pages[0], nullptr);
    EXPECT_EQ(pages[3], nullptr); // not made before it is shown
    // Attached after the first showing, so that only signals of the repeated one are counted.
    QSignalSpy changed(&view, &COrvikClientView::CommandsChanged);
    view.ShowPage(0); // the visible page again: nothing happens
    EXPECT_EQ(changed.count(), 0);
    view.OnCommand(cmd::PageAddressBook);
    EXPECT_EQ(view.VisiblePageIndex(), 3);
    // Asked relative to the view because the view itself is not shown; plain isVisible() would be
    // false for both pages.
    EXPECT_FALSE(pages[0]->isVisibleTo(&view));
    EXPECT_TRUE(pages[3]->isVisibleTo(&view));
    EXPECT_TRUE(view.StateOf(cmd::PageAddressBook).checked);
    view.ShowPage(0);
    // Page 0 was shown again after page 3, yet it was set up once: the view kept it.
    EXPECT_EQ(pages[0]->inits, 1);
    EXPECT_EQ(pages[0]->geometry(), QRect(0, 0, 1275, 720));
    EXPECT_TRUE(pages[0]->Flags().created);
}

TEST_F(ViewTest, NewSwitchesAListOnlyPageToEntryModeFirst) {
    view.ShowPage(3);
    ASSERT_TRUE(pages[3]->Flags().listOnly);
    view.OnCommand(cmd::New);
    EXPECT_EQ(pages[3]->calls, std::vector<std::string>{"New in entry mode"});
    EXPECT_FALSE(pages[3]->Flags().listOnly);
}

TEST_F(ViewTest, CommandsReachTheVisiblePageOnlyWhenOffered) {
    view.ShowPage(0);
    view.OnCommand(cmd::Save); // not offered
    pages[0]->Flags().canSave = true;
    view.OnCommand(cmd::Save);
    view.OnCommand(cmd::Refresh);
    view.OnCommand(cmd::PrintLabels);
    pages[0]->Flags().canQuery = true;
    loggedIn = false;
    view.OnCommand(cmd::Query); // login first, and the login did not succeed
    loggedIn = true;
    view.OnCommand(cmd::Query);
    // Six commands were sent to page 0 and four arrived. Missing are the Save before its flag was
    // set and the Query whose login failed; the refused ones are not made up later.
    EXPECT_EQ(pages[0]->calls, (std::vector<std::string>{"Save", "Refresh", "PrintLabels", "Query"}));
    view.ShowPage(1);
    view.OnCommand(cmd::PrintLabels); // not offered on page 1
    EXPECT_TRUE(pages[1]->calls.empty());
}

TEST_F(ViewTest, SelectAllTogglesEveryRow) {
    view.ShowPage(2);
    CReportList* list = pages[2]->List();
    pages[2]->SetColumns({{QStringLiteral("序号"), 40}});
    for (int i = 0; i < 4; ++i)
        list->AddRow(QStringList{QString::number(i)});
    // With nothing selected the command selects all four rows; with some or all selected it clears
    // them.
    view.OnCommand(cmd::SelectAll);
    EXPECT_EQ(list->SelectedRows().size(), 4);
    view.OnCommand(cmd::SelectAll);
    EXPECT_EQ(list->SelectedRows().size(), 0);
    list->selectRow(1); // one selected: the toggle clears it
    view.OnCommand(cmd::SelectAll);
    EXPECT_EQ(list->SelectedRows().size(), 0);
}

TEST_F(ViewTest, ListOnlyLayoutPlacesTheListAndTheForm) {
    view.ShowPage(3);
    RecordingPage* page = pages[3];
    auto* form = new QWidget(page);
    page->SetEntryForm(form, 350);
    page->SetListOnly(false);
    // In entry mode the form takes the left 350, and the list keeps the same right edge: 350 + 920
    // = 1270.
    EXPECT_EQ(page->List()->geometry(), QRect(350, 20, 920, 695));
    EXPECT_FALSE(form->isHidden());
    page->SetListOnly(true);
    EXPECT_EQ(page->List()->geometry(), QRect(10, 20, 1260, 695));
    EXPECT_EQ(page->CaptionLabel()->geometry(), QRect(10, 5, 1260, 13));
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(page->Flags().canDelete);

    page->Flags().paging = true;
    page->SetListOnly(false);
    // Paging shortens the caption from 920 to 550, so it ends at 900 and leaves room for the page
    // controls, such as the edit at 954.
    EXPECT_EQ(page->CaptionLabel()->geometry(), QRect(350, 5, 550, 13));
    auto* pageEdit = page->findChild<QWidget*>(QStringLiteral("1100"));
    ASSERT_NE(pageEdit, nullptr);
    EXPECT_EQ(pageEdit->geometry(), QRect(954, 1, 50, 18));
    EXPECT_FALSE(pageEdit->isHidden());
}

TEST_F(ViewTest, UploadStartsWithTheSelectionAndReportsProgress) {
    std::vector<int> sent;
    bool stopRequested = false;
    view.SetUploadJob(
        [&](int pageIndex, std::vector<int> ids) {
            EXPECT_EQ(pageIndex, 2);
            sent = ids;
            return true;
        },
        [&] { stopRequested = true; });
    view.ShowPage(2);
    pages[2]->Flags().uploadSource = true;

    view.OnCommand(cmd::Upload);
    EXPECT_EQ(prompt.LastText(), u"没有选择需要上传的数据！");
    EXPECT_FALSE(view.UploadRunning());

    // The spies start after the refused attempt, so the counts below belong to the real upload
    // alone.
    QSignalSpy busy(&view, &COrvikClientView::BusyChanged);
    QSignalSpy status(&view, &COrvikClientView::StatusText);
    QSignalSpy result(&view, &COrvikClientView::StatusResult);
    // Four records make each one 25% in the progress texts.
    pages[2]->selected = {5, 9, 12, 40};
    view.OnCommand(cmd::Upload);
    EXPECT_EQ(sent, (std::vector<int>{5, 9, 12, 40}));
    ASSERT_TRUE(view.UploadRunning());
    EXPECT_FALSE(view.StateOf(cmd::Upload).enabled);
    ASSERT_EQ(busy.count(), 1);
    EXPECT_TRUE(busy.at(0).at(0).toBool());

    // The answer has to be scripted first, because the question is asked and answered inside
    // OnCommand.
    prompt.Script(PromptAnswer::No);
    view.OnCommand(cmd::Busy2);
    EXPECT_FALSE(stopRequested);
    EXPECT_EQ(prompt.Entries().back().caption, u"终止上传确认提示");
    prompt.Script(PromptAnswer::Yes);
    view.OnCommand(cmd::Busy0);
    EXPECT_TRUE(stopRequested);

    // Both calls pass 1 first, and the second argument makes the difference: 0 reports progress, 1
    // of 4 or 25%, while -2 ends the upload at 2 of 4 or 50%, with the second record counted as
    // failed.
    view.UploadNotice(1, 0);
    view.UploadNotice(1, -2); // the job stopped after one failure
    // Progress is a status text; the end is a result, which the frame shows for a while.
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("共 4 条，已处理 1 条(25%)。1 成功; 0 失败。"));
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.at(0).at(0).toString(), QStringLiteral("共 4 条，已处理 2 条(50%)。1 成功; 1 失败。终止传送"));
    EXPECT_FALSE(view.UploadRunning());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_TRUE(view.StateOf(cmd::Upload).enabled);
}

TEST_F(ViewTest, UploadNeedsTheLogin) {
    bool started = false;
    view.SetUploadJob([&](int, std::vector<int>) { return started = true; }, [] {});
    view.ShowPage(0);
    pages[0]->Flags().uploadSource = true;
    // Source flag and selection are both in place, so the missing login is the one thing that can
    // hold the upload back.
    pages[0]->selected = {1};
    loggedIn = false;
    view.OnCommand(cmd::Upload);
    EXPECT_FALSE(started);
    EXPECT_TRUE(prompt.Entries().empty());
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

TEST_F(ViewTest, ExportWritesTheListWithTheCaptionAsTitle) {
    view.ShowPage(2);
    RecordingPage* page = pages[2];
    page->Flags().canExport = true;
    page->SetColumns({{QStringLiteral("序号"), 40}, {QStringLiteral("运单号"), 100}});
    page->List()->AddRow({QStringLiteral("1"), QStringLiteral("AB1234567")});
    const std::filesystem::path file = dir / "list";
    // Answers in place of a file dialog. The name has no extension, and the list adds the .txt
    // that is read back below.
    page->List()->SetExportChooser([file] { return CReportList::ExportTarget{file, true}; });
    view.OnCommand(cmd::Export);
    std::ifstream in(dir / "list.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also protects the next line: with fewer than two bytes the unsigned subtraction would wrap
    // to a huge length.
    ASSERT_GT(bytes.size(), 2u);
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(text.substr(0, 3), u"2\r\n"); // the caption of page 2 in this test
    EXPECT_NE(text.find(u"AB1234567\t"), std::u16string::npos);
    EXPECT_EQ(prompt.LastText(), u"文件已经保存。");
}

} // namespace
} // namespace orvik
