// The window's thread while the pre-entry page uploads 1,000 of 20,000 local
// shipments to the stand-in server on loopback: how long it was held at most
// (a 5 ms timer's longest gap) and what share of the upload it was busy (its
// CPU time over the upload's wall time). The upload's own pace is measured by
// orvik_bench_upload; here the figures are of the window, as ratios:
//   ui_busy_ratio   the thread's CPU time / the upload's wall time
//   gap_ratio       the longest gap / the upload's wall time
// and the longest gap itself in milliseconds (the aim: under 250 ms on a quiet
// machine, no pause an operator notices).

#include <benchmark/benchmark.h>

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/QtTransferNotices.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Login.h"
#include "shipment/ui/PreEntryPage.h"
#include "support/Backlog.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

constexpr int kBacklog = 20000;
constexpr int kFirst = 2000;
constexpr int kUpload = 1000;

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One client with a backlog of 20,000 shipments, its view showing page 0, and
// a fresh stand-in server; each run uploads 1,000 of them.
class WindowRig {
public:
    WindowRig() : m_server({"--db", (m_dbDir / "courier.sqlite").string()}), m_context(m_dir.path()) {
        std::filesystem::create_directories(m_dir / "DATA");
        if (m_context.OpenRecordFiles())
            throw std::runtime_error("cannot open the record files");
        m_context.OpenStore();
        m_context.businessDates = {"2025.02.14"};
        m_context.screenWidth = 1280;
        m_context.screenHeight = 800;
        m_context.baseData.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nE05\t" + G("国际快递") +
                                        "\nEME\n\nGPB\n0 0\tBJ\t\t100000\t" + G("北京") +
                                        "\tBeijing\nGPE\n\nEPB\nEPE\n\a",
                                    {});
        m_context.server.defaultHost = "127.0.0.1";
        m_context.server.port = m_server.Port();
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        if (!PerformLogin(m_context.Login(), m_context.server, "demo", "demo123", now, "KrdVob").success)
            throw std::runtime_error("the stand-in server refused the login");
        m_view.SetPageFactory([this](int index, QWidget* parent) -> CWorkPage* {
            if (index != 0)
                return new CWorkPage(index, QString::number(index), parent);
            m_page = new CPreEntryPage(m_context, m_prompt, m_clock, parent);
            return m_page;
        });
        m_view.SetLoginFirst([] { return true; });
        m_view.SetUploadJob(
            [this](int pageIndex, std::vector<int> ids) {
                CTransferJob& job = m_context.TransferJob();
                job.busy = true;
                m_notices = std::make_unique<QtTransferNotices>(&m_view, m_view.Page(pageIndex));
                job.StartUpload(CTransferJob::kShipmentUpload, std::move(ids), m_context.server,
                                m_page->UploadBuilder(), *m_notices);
                return true;
            },
            [this] { m_context.TransferJob().RequestStop(); });
        m_view.resize(1280, 760);
        m_view.show();
        m_view.ShowPage(0);
        m_page->SetListOnly(true);
    }
    ~WindowRig() { m_context.TransferJob().Join(); }

    // Tops the backlog up to 20,000 shipments (numbers never used before).
    void FillBacklog() {
        const int missing = kBacklog - m_context.Shipments().GetCount();
        test::StoreBacklog(m_context, missing, 0, "WIN", 1000000 + m_serial);
        m_serial += missing;
    }

    struct Figures {
        double uploadMs = 0;
        double longestGapMs = 0;
        double busyMs = 0;
    };

    // Uploads rows kFirst.. of the list, a 5 ms timer ticking on the window's thread.
    Figures Upload() {
        m_page->Refresh();
        CReportList* list = m_page->List();
        if (list->RowCount() != kBacklog)
            throw std::runtime_error("the list does not hold the backlog");
        list->clearSelection();
        list->selectionModel()->select(
            QItemSelection(list->model()->index(kFirst, 0), list->model()->index(kFirst + kUpload - 1, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        const double cpuBefore = ThreadCpuMs();
        m_view.OnCommand(cmd::Upload);
        if (!m_view.UploadRunning())
            throw std::runtime_error("the upload did not start");
        // An event loop that sleeps between events, so that the thread's busy time is its own.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!m_view.UploadRunning() || clock.elapsed() > 300000)
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        if (m_view.UploadRunning())
            throw std::runtime_error("the upload did not end");
        Figures f;
        f.uploadMs = static_cast<double>(clock.elapsed());
        f.busyMs = ThreadCpuMs() - cpuBefore;
        f.longestGapMs = static_cast<double>(std::max(longest, clock.elapsed() - last));
        tick.stop();
        m_context.TransferJob().Join();
        // The accepted shipments leave the files in the compaction that follows on the journal's thread.
        QElapsedTimer waited;
        waited.start();
        auto fileCount = [this] {
            std::lock_guard lock(m_context.StoreMutex());
            return m_context.Shipments().GetCount();
        };
        while (fileCount() != kBacklog - kUpload && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (fileCount() != kBacklog - kUpload || list->RowCount() != kBacklog - kUpload)
            throw std::runtime_error("the accepted shipments did not leave the files and the list");
        return f;
    }

private:
    test::TempDir m_dbDir;
    test::DevServer m_server;
    test::TempDir m_dir;
    ClientContext m_context;
    RecordingPrompt m_prompt;
    FixedClock m_clock{std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12}};
    COrvikClientView m_view{m_context, m_prompt};
    CPreEntryPage* m_page = nullptr;
    std::unique_ptr<QtTransferNotices> m_notices;
    int m_serial = 0;
};

// Made on first use and ended by main while the application object lives.
std::unique_ptr<WindowRig> g_rig;

void BM_WindowDuringUpload(benchmark::State& state) {
    try {
        if (!g_rig)
            g_rig = std::make_unique<WindowRig>();
        double upload = 0, gap = 0, busy = 0, gapRatio = 0;
        for (auto _ : state) {
            state.PauseTiming();
            g_rig->FillBacklog();
            state.ResumeTiming();
            const WindowRig::Figures f = g_rig->Upload();
            state.SetIterationTime(f.uploadMs / 1000);
            upload += f.uploadMs;
            gap = std::max(gap, f.longestGapMs);
            gapRatio = std::max(gapRatio, f.longestGapMs / f.uploadMs);
            busy += f.busyMs;
        }
        state.counters["upload_ms"] = upload / static_cast<double>(state.iterations());
        state.counters["longest_gap_ms"] = gap;
        state.counters["gap_ratio"] = gapRatio;
        state.counters["ui_busy_ratio"] = busy / upload;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_WindowDuringUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
} // namespace orvik

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    orvik::g_rig.reset();
    benchmark::Shutdown();
    return 0;
}
