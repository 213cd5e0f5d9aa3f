#include "app/ui/QtTransferNotices.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include <QPointer>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/QtPrompt.h"
#include "app/ui/WorkPage.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

class UploadingPage : public CWorkPage {
public:
    using CWorkPage::CWorkPage;
    std::atomic<int> handled{0};
    std::vector<std::pair<int, int>> results;
    int CollectSelected(std::vector<int>& ids) override {
        ids = {11, 12, 13};
        return 3;
    }
    void OnUploadNotice(int record, int answer) override {
        results.emplace_back(record, answer);
        if (record > 0)
            ++handled;
    }
};

struct UploadRig {
    explicit UploadRig(const std::filesystem::path& folder) : context(folder), view(context, prompt) {
        view.SetPageFactory([this](int index, QWidget* parent) {
            page = new UploadingPage(index, QStringLiteral("p"), parent);
            page->Flags().uploadSource = true;
            return page;
        });
        view.SetLoginFirst([] { return true; });
        view.ShowPage(0);
    }
    ClientContext context;
    RecordingPrompt prompt;
    COrvikClientView view;
    QPointer<UploadingPage> page;
};

// Each accepted record reaches its journal on the job's thread before the
// next record is sent; the page hears every result in order, and the view
// shows the progress and ends the upload.
TEST(TransferNoticesTest, AcceptedRecordsAreJournalledBeforeTheNextIsSent) {
    test::TempDir dir;
    UploadRig rig(dir.path());
    CTransferJob job;
    std::mutex lock;
    std::vector<int> journalled;
    std::vector<std::size_t> journalledWhenSent;
    job.SetExchange([&](std::string_view, int, std::string_view, char* reply, int) {
        {
            std::lock_guard guard(lock);
            journalledWhenSent.push_back(journalled.size());
        }
        reply[0] = journalledWhenSent.size() == 2 ? '0' : '1';
        return 1;
    });
    QtTransferNotices notices(&rig.view, rig.page, [&](int record) {
        std::lock_guard guard(lock);
        journalled.push_back(record);
    });
    rig.view.SetUploadJob(
        [&](int, std::vector<int> ids) {
            job.StartUpload(CTransferJob::kShipmentUpload, ids, {},
                            [](CTransferJob&, int record, std::string& envelope) {
                                envelope = std::to_string(record);
                                return true;
                            },
                            notices);
            return true;
        },
        [&] { job.RequestStop(); });
    QSignalSpy status(&rig.view, &COrvikClientView::StatusText);
    QSignalSpy result(&rig.view, &COrvikClientView::StatusResult);
    rig.view.OnCommand(cmd::Upload);
    ORVIK_ASSERT_WAIT(!rig.view.UploadRunning() && !job.Active(), 5000);
    job.Join();
    ORVIK_ASSERT_WAIT(rig.page->results.size() >= 4, 5000); // the page's end notice is posted
    EXPECT_EQ(journalledWhenSent, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(journalled, (std::vector<int>{11, 13}));
    EXPECT_EQ(rig.page->results, (std::vector<std::pair<int, int>>{{11, 1}, {12, 0}, {13, 1}, {0, -1}}));
    ASSERT_EQ(status.size(), 2); // the progress of the first two records
    ASSERT_EQ(result.size(), 1);   // the end
    EXPECT_EQ(result.last().at(0).toString(), QStringLiteral("共 3 条，已处理 3 条(100%)。2 成功; 1 失败。"));
}

// The window goes while the job still sends: the results that come after are
// journalled all the same (left out, they would be sent again at the next
// start), and nothing is delivered to the page that is gone.
TEST(TransferNoticesTest, ResultsAfterThePageWentStillReachTheJournal) {
    test::TempDir dir;
    auto rig = std::make_unique<UploadRig>(dir.path());
    CTransferJob job;
    std::mutex lock;
    std::condition_variable resume;
    bool pageGone = false;
    std::vector<int> journalled;
    job.SetExchange([&](std::string_view, int, std::string_view envelope, char* reply, int) {
        if (envelope == "12") {
            // The second record's exchange is held until the page is gone.
            std::unique_lock guard(lock);
            if (!resume.wait_for(guard, std::chrono::seconds(10), [&] { return pageGone; }))
                return -1;
        }
        reply[0] = '1';
        return 1;
    });
    QtTransferNotices notices(&rig->view, rig->page, [&](int record) {
        std::lock_guard guard(lock);
        journalled.push_back(record);
    });
    job.busy = true;
    job.StartUpload(CTransferJob::kCheckpointUpload, {11, 12, 13}, {},
                    [](CTransferJob&, int record, std::string& envelope) {
                        envelope = std::to_string(record);
                        return true;
                    },
                    notices);
    QPointer<UploadingPage> page = rig->page;
    ORVIK_ASSERT_WAIT(page && page->results.size() == 1, 5000);
    rig.reset();
    ASSERT_TRUE(page.isNull());
    {
        std::lock_guard guard(lock);
        pageGone = true;
    }
    resume.notify_all();
    ORVIK_ASSERT_WAIT(!job.Active(), 5000);
    job.Join();
    QCoreApplication::processEvents(); // the notices posted for the gone page and view
    std::lock_guard guard(lock);
    EXPECT_EQ(journalled, (std::vector<int>{11, 12, 13}));
}

} // namespace
} // namespace orvik
