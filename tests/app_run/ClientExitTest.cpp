// The program as it runs: the client is started in a child process of the
// test (offscreen), prints the waybills of 20 server records, and is closed
// in the middle of the run as an operator closes it. The test watches it go.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ClientContext.h"
#include "app/ui/ClientPages.h"
#include "app/ui/ClientView.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OrvikClientApp.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/CodePage.h"
#include "queries/QueryForms.h"
#include "queries/ui/RecordQueryPage.h"
#include "server/Login.h"
#include "support/TemplateSamples.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace orvik {
namespace {

using namespace std::chrono;

constexpr int kRecords = 20;
constexpr const char* kChildVariable = "ORVIK_EXIT_CHILD";

long long MonotonicMs() { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); }

// The child: the program with its own pages, driven step by step from its
// event loop. It writes the moment it was closed and its office's process to
// `marker`, then ends as the program ends.
int RunChild(int argc, char** argv, const std::string& marker) {
    COrvikClientApp app(argc, argv);
    InstallClientPages(app);
    if (!app.InitInstance())
        return 10;
    InstallClientCommands(app);
    ClientContext& context = app.Context();
    context.templates.LoadDefaultTemplates();
    const int port = std::atoi(std::getenv("ORVIK_EXIT_PORT"));
    if (!PerformLogin(context.Login(), context.server, "demo", "demo123",
                      system_clock::to_time_t(system_clock::now()), "KrdVob")
             .success)
        return 11;
    (void)port;
    CMainFrame* frame = app.MainFrame();
    frame->View()->ShowPage(1);
    auto* page = dynamic_cast<CRecordQueryPage*>(frame->View()->Page(1));
    if (page == nullptr)
        return 12;
    page->SetFormRunner([](RecordQueryForm& form) -> std::optional<QueryDates> {
        // The demonstration records of the 75 days up to the seed day.
        form.dateFrom = u"2025.03.01";
        form.dateTo = u"2025.06.16";
        return CheckForm(form, SystemClock()).dates;
    });
    page->SetConfirmCopies([](PrintConfirmKind, const QString&) -> std::optional<int> { return 1; });
    page->SetPrintPause(300);
    page->Query();

    enum class Step { Listing, Printing, Closing } step = Step::Listing;
    const long long startedAt = MonotonicMs();
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (MonotonicMs() - startedAt > 90000) {
            std::fprintf(stderr, "the child's steps took too long (step %d)\n", static_cast<int>(step));
            std::_Exit(13);
        }
        // The leaving question is answered as an operator would: yes.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                std::fprintf(stderr, "answered: %s\n", box->text().toUtf8().constData());
                yes->click();
            } else {
                std::fprintf(stderr, "unexpected message: %s\n", box->text().toUtf8().constData());
                std::_Exit(16);
            }
            return;
        }
        if (step == Step::Listing && page->List()->RowCount() >= kRecords && !page->Exchange().Busy()) {
            page->List()->clearSelection();
            for (int row = 0; row < kRecords; ++row)
                page->List()->selectionModel()->select(page->List()->model()->index(row, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // From the event loop: the print asks its question, which the next ticks answer.
            QTimer::singleShot(0, page, [page] { page->PrintWaybills(); });
            step = Step::Printing;
            return;
        }
        if (step == Step::Printing) {
            // Closed once the third record is under way.
            const QRegularExpressionMatch done =
                QRegularExpression(QStringLiteral("(\\d+)/%1").arg(kRecords)).match(frame->StatusLabel()->text());
            if (!done.hasMatch() || done.captured(1).toInt() < 3)
                return;
            if (!page->Printing())
                std::_Exit(15); // the run ended before the window was closed: nothing to watch
            OfficeService* office = page->List()->Office();
            std::ofstream(marker) << MonotonicMs() << " " << (office != nullptr ? office->ProcessId() : 0) << "\n";
            step = Step::Closing;
            // Closed from the event loop, not from this timer: the question it
            // asks is answered by the next ticks of this timer.
            QTimer::singleShot(0, frame, [frame] { frame->close(); });
        }
    });
    drive.start(20);
    const int code = app.exec();
    app.ExitInstance();
    return code;
}

std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

TEST(ClientExitTest, ClosedWhilePrintingItEndsWithinSecondsAndFreesItsFiles) {
    test::DevServer server;
    test::TempDir home;
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
    std::ofstream(home / "orvik.ini") << "server_host = 127.0.0.1\nserver_port = " << server.Port()
                                      << "\nsite_id = halbo\nlogin_word = KrdVob\nprint_preview = 1\n";
    const std::filesystem::path marker = home / "closed.txt";

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("ORVIK_HOME=" + home.path().string());
    env.push_back(std::string(kChildVariable) + "=" + marker.string());
    env.push_back("ORVIK_EXIT_PORT=" + std::to_string(server.Port()));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ORVIK_NO_VIEWER=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = SelfPath().string();
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

    int status = 0;
    long long endedAt = 0;
    for (const long long limit = MonotonicMs() + 180000;;) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) {
            endedAt = MonotonicMs();
            break;
        }
        if (MonotonicMs() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the client did not end within three minutes";
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the client died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's steps failed (see its standard error)";
    long long closedAt = 0;
    pid_t office = 0;
    ASSERT_TRUE(std::ifstream(marker) >> closedAt >> office) << "the window was never closed";
    EXPECT_LE(endedAt - closedAt, 5000) << "the client took too long to end after its window was closed";
    ASSERT_GT(office, 0);
    // The office went with the program (its zombie, if any, is its new parent's to reap).
    for (int i = 0; i < 100 && ::kill(office, 0) == 0; ++i) {
        std::ifstream stat("/proc/" + std::to_string(office) + "/stat");
        std::string line;
        std::getline(stat, line);
        if (const std::size_t close = line.rfind(')'); close != std::string::npos && line.size() > close + 2 &&
                                                         line[close + 2] == 'Z')
            break;
        std::this_thread::sleep_for(20ms);
    }
    std::ifstream stat("/proc/" + std::to_string(office) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    EXPECT_TRUE(line.empty() || (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z'))
        << "the office still runs: " << line;
    // A new start gets the record files.
    ClientContext next(home.path());
    EXPECT_EQ(next.OpenRecordFiles(), std::nullopt);
}

} // namespace
} // namespace orvik

int main(int argc, char** argv) {
    if (const char* marker = std::getenv(orvik::kChildVariable); marker != nullptr && *marker != '\0')
        return orvik::RunChild(argc, argv, marker);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
