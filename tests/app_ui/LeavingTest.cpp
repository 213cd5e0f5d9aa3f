// Leaving while work runs: one question, every job stopped and waited for
// (a bounded time), and workers that never block the window's thread once
// leaving has begun.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <future>
#include <thread>

#include "app/ClientContext.h"
#include "app/ui/MainFrame.h"
#include "common/Worker.h"
#include "common/ui/PostedPrompt.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

using namespace std::chrono_literals;

// A worker's question waits for the window's thread; once leaving begins it
// gets the answer that does nothing at once, and the box is never shown.
TEST(PostedPromptTest, AWorkerStopsWaitingOnceLeavingBegins) {
    CWorkBoard board;
    RecordingPrompt target;
    target.Script(PromptAnswer::Yes);
    CPostedPrompt posted(target, &board);

    // Before leaving: the window's thread shows it and the worker gets its answer.
    auto asked = std::async(std::launch::async, [&] { return posted.Show(u"继续吗？", u"", PromptIcon::Question, PromptButtons::YesNo); });
    ORVIK_ASSERT_WAIT(asked.wait_for(0s) == std::future_status::ready, 5000);
    EXPECT_EQ(asked.get(), PromptAnswer::Yes);
    ASSERT_EQ(target.Entries().size(), 1u);

    // The window's thread does not take the next one (it would be waiting for the worker).
    auto waiting = std::async(std::launch::async, [&] { return posted.Show(u"删除吗？", u"", PromptIcon::Question, PromptButtons::YesNo); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "the worker did not wait for its answer";
    board.BeginExit();
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready) << "the worker still waits after leaving began";
    EXPECT_EQ(waiting.get(), PromptAnswer::No);
    auto after = std::async(std::launch::async, [&] { return posted.Show(u"再问", u"", PromptIcon::Question, PromptButtons::OkCancel); });
    ASSERT_EQ(after.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(after.get(), PromptAnswer::Cancel);
    QCoreApplication::processEvents(); // the posted box of the abandoned question
    EXPECT_EQ(target.Entries().size(), 1u) << "a box was shown after leaving began";
}

class LeavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        ASSERT_FALSE(context.OpenRecordFiles().has_value());
        frame = std::make_unique<CMainFrame>(context, prompt, clock);
        frame->SetLeaving(1000, [this] { ++forced; });
        frame->show();
    }
    // A job that runs until it is asked to stop, then takes `windDown` to end.
    static bool StartUntilStopped(CWorker& worker, std::chrono::milliseconds windDown) {
        return worker.Start([windDown](CWorker::StopToken stop) {
            while (!stop)
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(windDown);
        });
    }

    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    FixedClock clock{std::chrono::system_clock::from_time_t(1765000000)};
    std::unique_ptr<CMainFrame> frame;
    int forced = 0;
};

TEST_F(LeavingTest, CloseAsksOnceThenStopsEveryJobAndWaitsForIt) {
    CWorker print;
    CWorker upload;
    auto printWork = context.work.Add(print.Entry(u"打印"));
    auto uploadWork = context.work.Add(upload.Entry(u"上传"));
    CWorker idle; // listed, not running: not named
    auto idleWork = context.work.Add(idle.Entry(u"导入名录"));
    ASSERT_TRUE(StartUntilStopped(print, 300ms));
    ASSERT_TRUE(StartUntilStopped(upload, 0ms));

    prompt.Script(PromptAnswer::Yes);
    frame->close();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, u"打印、上传正在运行，确定要退出吗？");
    EXPECT_TRUE(frame->isVisible()) << "the window went before its jobs ended";
    EXPECT_TRUE(print.StopRequested());
    EXPECT_TRUE(upload.StopRequested());
    ORVIK_ASSERT_WAIT(!frame->isVisible(), 5000);
    EXPECT_FALSE(print.Running());
    EXPECT_FALSE(upload.Running());
    EXPECT_EQ(forced, 0);
    EXPECT_EQ(prompt.Entries().size(), 1u) << "asked more than once";
}

TEST_F(LeavingTest, NoLeavesTheWorkRunning) {
    CWorker print;
    auto printWork = context.work.Add(print.Entry(u"打印"));
    ASSERT_TRUE(StartUntilStopped(print, 0ms));
    prompt.Script(PromptAnswer::No);
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(print.StopRequested());
    EXPECT_FALSE(context.work.Exiting());
    print.RequestStop();
}

TEST_F(LeavingTest, AJobThatDoesNotStopDoesNotKeepTheProgram) {
    std::atomic<bool> release{false};
    CWorker stuck;
    auto stuckWork = context.work.Add(stuck.Entry(u"打印"));
    ASSERT_TRUE(stuck.Start([&release](CWorker::StopToken) {
        while (!release)
            std::this_thread::sleep_for(5ms);
    }));
    prompt.Script(PromptAnswer::Yes);
    const auto asked = std::chrono::steady_clock::now();
    frame->close();
    ORVIK_ASSERT_WAIT(forced == 1, 5000);
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(waited, 1000ms) << "the job was not given its bound";
    release = true;
}

} // namespace
} // namespace orvik
