/*
 * Runs a headless office as a child process and connects to it over a named pipe through UNO.
 * Start ends what is left of an earlier office, sets up a private profile if there is none, has a
 * launcher thread fork the program, and then tries the pipe until it answers, the child dies or
 * time runs out. `mutex` is held through the whole of Start and Stop, so calls that take it wait
 * for a start in progress; IsReady and Settings do not take it. The destructor depends on its
 * order of steps.
 */
#include "common/OfficeService.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustrbuf.hxx>

#include "common/OfficeUno.h"

namespace orvik {

using unoapi::uno::Reference;
using unoapi::uno::UNO_QUERY_THROW;

std::string ToUtf8(const ::rtl::OUString& text) {
    ::rtl::OString utf8 = ::rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(utf8.getStr(), static_cast<size_t>(utf8.getLength()));
}

::rtl::OUString FileUrl(const std::filesystem::path& path) {
    // Every byte outside the unreserved set is escaped; the office reads the escapes as UTF-8.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return ::rtl::OUString::createFromAscii(url.c_str());
}

namespace {

// The local UNO runtime is bootstrapped once per process and kept to its end: tearing it down while
// static objects of the office libraries still refer to it is not safe.
Reference<unoapi::uno::XComponentContext> LocalContext(const std::filesystem::path& programFolder) {
    static std::mutex mutex;
    // A pointer that is never deleted, so no destructor runs at exit. If the bootstrap throws, it
    // stays null and the next call tries again.
    static Reference<unoapi::uno::XComponentContext>* context = nullptr;
    std::lock_guard lock(mutex);
    if (context == nullptr) {
        // The variable has to be set before the bootstrap call that uses it. Only the first
        // successful call's folder counts; later calls get the same context whatever they pass.
        std::string rc = "file://" + (programFolder / "fundamentalrc").string();
        ::setenv("URE_BOOTSTRAP", rc.c_str(), 1);
        context = new Reference<unoapi::uno::XComponentContext>(::cppu::defaultBootstrap_InitialComponentContext());
    }
    return *context;
}

// Document locking off (a lock file left by a killed office would open documents read-only without a
// word), no questions about keeping foreign formats, no recovery of documents after a crash.
constexpr const char* kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="WarnAlienFormat" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as ended. A success
        // here also reaps the child, so its number must not be used afterwards.
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string UniqueName() {
    static std::atomic<int> counter{0};
    std::random_device random;
    return "orvik-office-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random());
}

} // namespace

// Linux sends the parent-death signal when the thread that forked ends, not only when the process
// does. A fork made on a short-lived caller's thread would therefore take the office down with
// that thread, so one launcher thread, kept until the destructor, makes them all.
pid_t OfficeService::Impl::Launch(std::vector<std::string> args) {
    std::unique_lock lock(launchMutex);
    if (!launcher.joinable()) {
        launcher = std::thread([this] {
            std::unique_lock l(launchMutex);
            for (;;) {
                // The wait gives up launchMutex, which lets Launch post the next request; the
                // flags, not the wake-up itself, decide what happens.
                launchCv.wait(l, [this] { return launchRequested || launcherStop; });
                if (launcherStop)
                    return;
                launchRequested = false;
                // Built before the fork, because allocating memory in the child of a threaded
                // process may deadlock. The pointers refer to launchArgs, which stays unchanged
                // while this thread holds the mutex.
                std::vector<char*> argv;
                for (auto& a : launchArgs)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                pid_t parent = ::getpid();
                pid_t child = ::fork();
                if (child == 0) {
                    // Only async-signal-safe calls from here to exec.
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    // If the parent died between the fork and the prctl call, the signal would
                    // never come; a changed parent number shows that case.
                    if (::getppid() != parent)
                        ::_exit(127);
                    int devnull = ::open("/dev/null", O_RDWR);
                    if (devnull >= 0) {
                        ::dup2(devnull, 0);
                        ::dup2(devnull, 1);
                        ::dup2(devnull, 2);
                    }
                    ::execv(argv[0], argv.data());
                    ::_exit(127);
                }
                // 0 reports a failed fork. A failed execv still gives a process number here and
                // shows later as a child that exited with 127.
                launchedPid = child < 0 ? 0 : child;
                launchDone = true;
                // Both sides wait on this one condition variable, each with its own condition, so
                // all waiters are woken.
                launchCv.notify_all();
            }
        });
    }
    launchArgs = std::move(args);
    // Cleared before the wait, or the result of an earlier launch would be taken for this one.
    launchDone = false;
    launchRequested = true;
    launchCv.notify_all();
    launchCv.wait(lock, [this] { return launchDone; });
    return launchedPid;
}

bool OfficeService::Impl::Running() {
    if (pid == 0 || !desktop.is())
        return false;
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // 0 means the child has not ended; any other answer means it cannot be counted on.
    if (r != 0) {
        if (r == pid)
            pid = 0;  // reaped: the number may belong to another process soon
        return false;
    }
    try {
        // One round trip: a connection to a dead office fails here.
        return remote->getServiceManager().is();
    } catch (...) {
        return false;
    }
}

// Can be called at any stage of a start, since each part is skipped when there is nothing to end.
// It may take up to 20 seconds, 10 for each signal. The profile stays for the next start.
void OfficeService::Impl::EndProcess() {
    ready = false;
    readyPid = 0;
    desktop.clear();
    remote.clear();
    // The test matters beyond saving work: kill with process number 0 would signal this program's
    // own process group.
    if (pid != 0) {
        ::kill(pid, SIGTERM);
        if (!WaitForExit(pid, std::chrono::seconds(10))) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid, std::chrono::seconds(10));
        }
        pid = 0;
    }
    if (!pipeName.empty()) {
        // The office's end of the pipe is a socket file that a killed office leaves behind.
        std::error_code ec;
        std::filesystem::remove("/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName, ec);
        pipeName.clear();
    }
}

void OfficeService::Impl::RemoveProfile() {
    if (!profile.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(profile, ec);
        // An empty path tells Start to prepare a new profile, so each failure after the folder is
        // made comes through here and the next attempt begins afresh.
        profile.clear();
    }
}

bool OfficeService::Impl::PrepareProfile() {
    std::error_code ec;
    std::filesystem::create_directories(settings.workFolder, ec);
    std::string pattern = (settings.workFolder / "office-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        lastError = "cannot create the office profile folder in " + settings.workFolder.string();
        return false;
    }
    // mkdtemp has replaced the X's in place, so `pattern` now holds the real folder name.
    profile = pattern;
    std::filesystem::create_directories(profile / "user", ec);
    {
        // The inner block closes the file before the first launch, so the office finds these
        // settings on its very first run.
        std::ofstream xcu(profile / "user" / "registrymodifications.xcu", std::ios::binary);
        xcu << kProfileSettings;
        if (!xcu.flush()) {
            lastError = "cannot write the office profile";
            RemoveProfile();
            return false;
        }
    }
    // The first run on a new profile sets it up and ends asking to be started again (exit code 81);
    // it is done once here, so that the office that serves documents is never one about to restart.
    auto deadline = std::chrono::steady_clock::now() + settings.startTimeout;
    // Exit code 81 leads to another run, 0 is success, and anything else fails at once; a third 81
    // fails too. All runs share the one deadline.
    for (int run = 0; run < 3; ++run) {
        pid_t child = Launch(Arguments({"--terminate_after_init"}));
        if (child == 0) {
            lastError = "fork failed";
            RemoveProfile();
            return false;
        }
        int status = 0;
        for (;;) {
            // Polled rather than waited for, so that `abandon` and the deadline are noticed within
            // about 20 ms. The exit is looked at first, so a run that has just finished counts
            // even when time is up.
            pid_t r = ::waitpid(child, &status, WNOHANG);
            if (r == child)
                break;
            if (abandon) {
                // The service is going away: its first start is not waited for.
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                lastError = "the start was given up";
                RemoveProfile();
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                lastError = "the office did not set up its profile in time";
                RemoveProfile();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 81))
            break;
    }
    lastError = "the office could not set up its profile";
    RemoveProfile();
    return false;
}

// The profile must be set before this is called, as both the set-up runs and the serving office
// are pointed to it here.
std::vector<std::string> OfficeService::Impl::Arguments(std::vector<std::string> extra) const {
    std::vector<std::string> args = {(settings.programFolder / "soffice.bin").string(),
                                     "-env:UserInstallation=" + ToUtf8(FileUrl(profile)),
                                     "--headless",
                                     "--invisible",
                                     "--nologo",
                                     "--nodefault",
                                     "--norestore",
                                     "--nolockcheck"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

OfficeService::OfficeService(OfficeSettings settings) : m_impl(std::make_unique<Impl>()) {
    if (settings.programFolder.empty())
        settings.programFolder = ORVIK_OFFICE_PROGRAM;
    if (settings.workFolder.empty())
        settings.workFolder = std::filesystem::temp_directory_path();
    m_impl->settings = std::move(settings);
}

OfficeService::~OfficeService() {
    // Set without `mutex`, which a background Start holds until it returns; that start sees the
    // flag in its polling loops and gives up.
    m_impl->abandon = true;
    if (m_impl->background.joinable())
        m_impl->background.join();
    // Comes after the join, so no background start can launch another office behind it, and before
    // the profile is removed, so no office is still using the folder.
    Stop();
    m_impl->RemoveProfile();
    {
        // Changed under the mutex, so the launcher cannot miss it between testing its condition
        // and going to sleep. The launcher goes last because its end would kill an office still
        // running.
        std::lock_guard lock(m_impl->launchMutex);
        m_impl->launcherStop = true;
    }
    m_impl->launchCv.notify_all();
    if (m_impl->launcher.joinable())
        m_impl->launcher.join();
}

bool OfficeService::Start() {
    Impl& d = *m_impl;
    std::lock_guard lock(d.mutex);
    if (d.Running())
        return true;
    d.EndProcess();
    d.lastError.clear();

    std::filesystem::path binary = d.settings.programFolder / "soffice.bin";
    // Checked first, because a program that cannot be executed would otherwise show only as a
    // child that ended early.
    if (::access(binary.c_str(), X_OK) != 0) {
        d.lastError = binary.string() + " cannot be run";
        return false;
    }
    if (d.profile.empty() && !d.PrepareProfile())
        return false;
    std::string pipe = UniqueName();
    // Stored before the launch, so that EndProcess can remove the socket file however far the
    // start gets.
    d.pipeName = pipe;
    auto args = d.Arguments({"--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"});
    d.pid = d.Launch(std::move(args));
    if (d.pid == 0) {
        d.lastError = "fork failed";
        d.EndProcess();
        return false;
    }
    // Counts the serving offices launched, including those that never accept a connection, but not
    // the runs that set up a profile.
    ++d.startCount;

    try {
        auto local = LocalContext(d.settings.programFolder);
        auto resolver = unoapi::bridge::UnoUrlResolver::create(local);
        ::rtl::OUString url = ::rtl::OUString::createFromAscii(
            ("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext").c_str());
        auto deadline = std::chrono::steady_clock::now() + d.settings.startTimeout;
        for (;;) {
            try {
                // Throws NoConnectException until the office listens on the pipe, which leads to
                // another try after 50 ms; other exceptions end the start in the outer handlers.
                d.remote.set(resolver->resolve(url), UNO_QUERY_THROW);
                break;
            } catch (const unoapi::connection::NoConnectException&) {
                if (d.abandon) {
                    d.lastError = "the start was given up";
                    d.EndProcess();
                    return false;
                }
                int status = 0;
                if (::waitpid(d.pid, &status, WNOHANG) == d.pid) {
                    // waitpid has reaped the child, so the number is dropped before EndProcess
                    // could signal a stranger that has taken it over.
                    d.pid = 0;
                    d.lastError = "the office ended while starting";
                    d.EndProcess();
                    return false;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    d.lastError = "the office did not accept the connection in time";
                    d.EndProcess();
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        d.desktop = unoapi::frame::Desktop::create(d.remote);
        d.readyPid = d.pid;
        // Set last, since IsReady reads it without the mutex and then relies on readyPid.
        d.ready = true;
    } catch (const unoapi::uno::Exception& e) {
        // UNO exceptions do not derive from std::exception, hence the two handlers.
        d.lastError = ToUtf8(e.Message);
        d.EndProcess();
        return false;
    } catch (const std::exception& e) {
        d.lastError = e.what();
        d.EndProcess();
        return false;
    }
    return true;
}

// Works once per service: the thread stays joinable after it ends, until the destructor joins it,
// so later calls do nothing. The result of Start is dropped; IsReady and LastError tell how it
// went.
void OfficeService::StartInBackground() {
    if (!m_impl->background.joinable())
        m_impl->background = std::thread([this] { Start(); });
}

bool OfficeService::IsReady() const {
    if (!m_impl->ready)
        return false;
    // An office that died (killed, crashed) is not ready: the next user
    // starts it again off the window's thread instead of finding out in a
    // call there. The child is looked at without being reaped; a killed
    // office whose threads still end is a zombie before it can be waited for.
    const pid_t pid = m_impl->readyPid;
    if (pid <= 0)
        return false;
    // Zeroed because waitid with WNOHANG succeeds even when no child has ended; si_pid is then
    // still 0.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != ECHILD;
    if (info.si_pid == pid)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The name is in parentheses and may hold spaces: the state follows the last ')'.
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // In "1234 (soffice.bin) S 1" the state is two places after the parenthesis; Z is a zombie and
    // X a dead process. A line without that form counts as running.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

// Waits for a start in progress to finish before ending it. The service can be started again
// afterwards, on the same profile.
void OfficeService::Stop() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->EndProcess();
}

// 0 when no office was launched or the last one was ended; an office that died unnoticed still
// gives its old number.
pid_t OfficeService::ProcessId() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pid;
}

int OfficeService::StartCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->startCount;
}

std::string OfficeService::LastError() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lastError;
}

const OfficeSettings& OfficeService::Settings() const {
    // Read without the mutex, as the constructor fills the settings in and the other methods only
    // read them.
    return m_impl->settings;
}

} // namespace orvik
