// Start-up with a big backlog: from the start of a process to the first paint
// of the pre-entry list holding every local shipment (offscreen), and the
// process's peak resident memory beside its resident memory once started.
//
// Each iteration starts this program again as a child ("--start-child HOME"):
// it runs the data steps of the start (record files opened, the journal of
// accepted shipments replayed), builds the view with the pre-entry page and
// shows it, and writes a line when the list's first paint is done; then it
// idles a second and writes its resident memory. The parent times the child
// from its spawn to that line and takes the peak from the child's rusage.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/ClientContext.h"
#include "app/Startup.h"
#include "app/ui/ClientView.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "shipment/ShipmentRecords.h"
#include "shipment/ui/PreEntryPage.h"
#include "storage/RecordText.h"

// Handed to posix_spawn so that the child inherits the parent's environment.
extern char** environ;

namespace {

using namespace orvik;

// Scans the status text for a line such as "VmRSS:   81234 kB". substr(6) drops the label, and
// stol skips the blanks and stops before the unit, giving 81234. The result is -1 when no such
// line is found.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Sends the parent its two lines, "painted" and "steady_kb N", and ends the child's event loop.
// The words must match the prefixes that BM_StartToFilledList compares.
class PaintWatch : public QObject {
public:
    // A filter sees the event before the watched widget does, so at this point nothing has been
    // drawn yet. The zero timer fires only when control is back in the event loop, after the
    // paint. Passing on the base class result lets the paint go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first paint counts; a repaint would otherwise print the lines again and start
        // another quit timer.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // Reported once the paint is done.
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                // Stdout is a pipe here and therefore fully buffered. Unflushed, the line would
                // arrive only when the child exits, and the parent would measure the idle second
                // too.
                std::fflush(stdout);
            });
            QTimer::singleShot(1000, [] {
                std::printf("steady_kb %ld\n", ResidentKb());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
};

// The exit code tells what went wrong: 2 when the data steps fail, 3 when the pre-entry page was
// never made, 4 when the list has no rows after the run. The parent accepts only 0.
int RunChild(const char* home) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so these locals must live as long as app
    // does.
    int argc = 1;
    char name[] = "orvik-start";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ClientContext context{std::filesystem::path(home)};
    RecordingPrompt prompt;
    FixedClock clock{std::chrono::system_clock::now()};
    StartupSequence startup(context, prompt, clock,
                            [](const std::filesystem::path&) { return std::optional<unsigned long long>(1ULL << 40); });
    if (!startup.RunDataSteps())
        return 2;
    COrvikClientView view{context, prompt};
    CPreEntryPage* page = nullptr;
    // Only index 0 gets the real page, and its pointer is kept for the paint watch. Other indexes
    // get a bare CWorkPage titled with its number, which keeps the cost of other real pages out of
    // the measurement.
    view.SetPageFactory([&](int index, QWidget* parent) -> CWorkPage* {
        if (index != 0)
            return new CWorkPage(index, QString::number(index), parent);
        page = new CPreEntryPage(context, prompt, clock, parent);
        return page;
    });
    view.resize(1280, 760);
    view.show();
    view.ShowPage(0);
    if (page == nullptr)
        return 3;
    // The filter goes on the viewport because a scroll area draws its contents there, not on
    // itself. It has to be in place before exec() starts delivering events.
    PaintWatch watch;
    page->List()->viewport()->installEventFilter(&watch);
    app.exec();
    // Checked after the loop has ended, so a quick paint of an empty list isn't taken for a good
    // start.
    return page->List()->RowCount() > 0 ? 0 : 4;
}

// The program folder with `count` shipments (goods and piece lines each), made once.
std::filesystem::path Backlog(int count) {
    // For a count of 1000 and no ORVIK_BENCH_DIR the folder is /tmp/orvik-start-1000. What an
    // earlier run left there is deleted first, so records don't add up.
    const char* base = std::getenv("ORVIK_BENCH_DIR");
    std::filesystem::path home = std::filesystem::path(base ? base : "/tmp") / ("orvik-start-" + std::to_string(count));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "DATA");
    ClientContext context{home};
    // A true result means failure here.
    if (context.OpenRecordFiles())
        throw std::runtime_error("record files");
    // Syncing is put off for the three files because the loop appends three records per shipment,
    // 150,000 at the largest count.
    for (CRecordFile* f : {static_cast<CRecordFile*>(&context.Shipments()), static_cast<CRecordFile*>(&context.Goods()),
                           static_cast<CRecordFile*>(&context.Pieces())})
        f->SetSyncDeferred(true);
    for (int i = 0; i < count; ++i) {
        ShipmentRecord s{};
        s.ddate = {2026, 12, 15};
        s.nitemtype = 1;
        s.npayway = 1;
        s.iitem = 1;
        s.fweight = 1.2;
        s.famount = 23.5;
        SetFieldText(s.czefkind, CodePage::Utf8ToGbk("国际快递"));
        SetFieldText(s.cdes, CodePage::Utf8ToGbk("日本"));
        // Numbers run from BM10000000 to BM10049999 at the largest count, so they're unique and of
        // equal length.
        SetFieldText(s.cnum, "BM" + std::to_string(10000000 + i));
        SetFieldText(s.csname, CodePage::Utf8ToGbk("张三"));
        SetFieldText(s.csaddr, CodePage::Utf8ToGbk("杭州市文三路100号"));
        SetFieldText(s.crname, "Yamada Taro");
        SetFieldText(s.craddr, "1-2-3 Marunouchi, Chiyoda-ku, Tokyo");
        SetFieldText(s.crcountry, "Japan");
        SetFieldText(s.cgoods, "BOOKS,PENS");
        SetFieldText(s.cmemo, CodePage::Utf8ToGbk("易碎，轻放"));
        // The shipment goes in before its lines: s.iid is read only after this call, as the owner
        // id that ties the goods and the piece to it. Until then it holds the zero from s{}.
        context.Shipments().Append(&s);
        GoodsRecord g{};
        g.ownerId = s.iid;
        SetFieldText(g.cgoods, "BOOKS");
        context.Goods().Append(&g);
        PieceRecord p{};
        p.ownerId = s.iid;
        context.Pieces().Append(&p);
    }
    // Closed before the path is returned, because the child opens the same files from another
    // process.
    context.CloseRecordFiles();
    return home;
}

// Path of this executable. The parent's main sets it before the benchmarks run; it isn't const
// because argv needs a char* into it.
std::string g_self;

// The backlog is built once per argument, outside the timing, and the iterations share it. Each
// one spawns a child, reads its output until end of file, then reaps it and checks its exit code.
void BM_StartToFilledList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::filesystem::path home;
    try {
        home = Backlog(count);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double peakKb = 0;
    double steadyKb = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the write end of the pipe, and its copy of the read end is
        // closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string homeText = home.string();
        std::vector<char*> argv = {g_self.data(), const_cast<char*>("--start-child"), homeText.data(), nullptr};
        // Taken just before the spawn, so loading the program and its libraries counts as start-up
        // time.
        auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), environ);
        // The parent's own copy of the write end must be closed next. While it stayed open, fgets
        // would never see end of file and the loop below would hang.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            state.SkipWithError("spawn");
            break;
        }
        // The stream takes over the descriptor, so fclose below closes both.
        FILE* in = ::fdopen(out[0], "r");
        char line[128];
        double painted = -1;
        long steady = -1;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            // The clock is read as the line arrives, which leaves the child's idle second and its
            // shutdown out of the result.
            if (std::strncmp(line, "painted", 7) == 0)
                painted = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            else if (std::strncmp(line, "steady_kb ", 10) == 0)
                steady = std::atol(line + 10);
        }
        std::fclose(in);
        int status = 0;
        // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
        // largest of all children waited for so far, so a peak from a bigger backlog could hide a
        // smaller one.
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        // Both values start at -1, so a missing line shows up here just as a crash or a nonzero
        // exit code does.
        if (painted < 0 || steady < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not show the list");
            break;
        }
        state.SetIterationTime(painted);
        // Overwritten each time, so the counters describe the last iteration. Linux gives
        // ru_maxrss in kilobytes, the same unit as VmRSS: 204800 is shown as 200 MB.
        peakKb = static_cast<double>(usage.ru_maxrss);
        steadyKb = static_cast<double>(steady);
    }
    state.counters["peak_MB"] = peakKb / 1024;
    state.counters["steady_MB"] = steadyKb / 1024;
    state.counters["peak_over_steady"] = steadyKb > 0 ? peakKb / steadyKb : 0;
    std::filesystem::remove_all(home);
}

} // namespace

// Manual time is needed because the measured span ends at the first paint, well before the
// iteration does.
BENCHMARK(BM_StartToFilledList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    // Comes before the benchmark library is initialised: a child must go straight to the start
    // sequence and print nothing but its own lines.
    if (argc == 3 && std::strcmp(argv[1], "--start-child") == 0)
        return RunChild(argv[2]);
    // Resolving the link gives an absolute path that works however the program was called.
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
