#include "app/ui/QtTransferNotices.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>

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

// The worker sends each record only after the page has handled the result of
// the one before; the view shows the progress and ends the upload.
TEST(TransferNoticesTest, EachResultIsHandledBeforeTheNextRecordIsSent) {
    test::TempDir dir;
    ClientContext context(dir.path());
    RecordingPrompt prompt;
    COrvikClientView view(context, prompt);
    UploadingPage* page = nullptr;
    view.SetPageFactory([&](int index, QWidget* parent) {
        page = new UploadingPage(index, QStringLiteral("p"), parent);
        page->Flags().uploadSource = true;
        return page;
    });
    view.SetLoginFirst([] { return true; });
    view.ShowPage(0);

    CTransferJob job;
    std::vector<int> handledWhenSent;
    job.SetExchange([&](std::string_view, int, std::string_view, char* reply, int) {
        handledWhenSent.push_back(page->handled.load());
        reply[0] = handledWhenSent.size() == 2 ? '0' : '1';
        return 1;
    });
    QtTransferNotices notices(&view, page);
    view.SetUploadJob(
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
    QSignalSpy status(&view, &COrvikClientView::StatusText);
    QSignalSpy result(&view, &COrvikClientView::StatusResult);
    view.OnCommand(cmd::Upload);
    // Done when the job's thread has handed over its last result too (joining
    // it before would wait on a thread that waits on this one).
    ORVIK_ASSERT_WAIT(!view.UploadRunning() && job.continueFlag == 0, 5000);
    job.Join();
    ORVIK_ASSERT_WAIT(page->results.size() >= 4, 5000); // the page's end notice is posted
    EXPECT_EQ(handledWhenSent, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(page->results, (std::vector<std::pair<int, int>>{{11, 1}, {12, 0}, {13, 1}, {0, -1}}));
    ASSERT_EQ(status.size(), 2); // the progress of the first two records
    ASSERT_EQ(result.size(), 1);   // the end
    EXPECT_EQ(result.last().at(0).toString(), QStringLiteral("共 3 条，已处理 3 条(100%)。2 成功; 1 失败。"));
}

} // namespace
} // namespace orvik
