#pragma once
// The stand-in courier server, started for a test on a free loopback port
// with a fresh seeded database, and stopped with the test. The server is
// killed by the kernel when the thread that started it ends, so a test that
// dies (abort, time-out, crash) never leaves it running and holding CTest's
// output pipe. Tests read and plant rows in its database with Sql and Query
// (python3's sqlite3, the module the server itself uses).
//
// The demonstration data is made for one pinned day (kSeedDay), never for the
// real today, so every machine sees the same rows on every date; a test that
// needs "now" to fall among them uses SeedDayNoon. A test passes its own
// --today to change the day.

#include <signal.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace orvik::test {

class DevServer {
public:
    static constexpr const char* kSeedDay = "2025-06-16";

    // Noon of kSeedDay in the local time zone: a fixed clock at this time sees
    // the seeded data as the demo sees it on its own day.
    static std::chrono::system_clock::time_point SeedDayNoon() {
        std::tm day{};
        day.tm_year = 2025 - 1900;
        day.tm_mon = 6 - 1;
        day.tm_mday = 16;
        day.tm_hour = 12;
        day.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&day));
    }

    explicit DevServer(std::vector<std::string> extra = {}) {
        auto ready = m_dir / "ready";
        std::vector<std::string> args = {ORVIK_PYTHON, ORVIK_DEVSERVER, "--host", "127.0.0.1", "--port", "0",
                                         "--db", (m_dir / "db.sqlite").string(), "--seed", "--today", kSeedDay,
                                         "--ready-file", ready.string(), "--log", (m_dir / "log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The server takes the last --db given.
        m_db = m_dir / "db.sqlite";
        for (std::size_t i = 0; i + 1 < extra.size(); ++i)
            if (extra[i] == "--db")
                m_db = extra[i + 1];
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> env = PythonEnvironment();
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("cannot start the stand-in server");
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127); // the parent died before the death signal was armed
            ::execve(argv[0], argv.data(), env.data());
            ::_exit(127);
        }
        for (int i = 0; i < 600 && m_port == 0; ++i) {
            std::ifstream in(ready);
            std::string host;
            if (in >> host >> m_port)
                break;
            m_port = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_port == 0)
            throw std::runtime_error("the stand-in server did not start");
    }
    ~DevServer() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    int Port() const { return m_port; }
    // The server's SQLite file (the test's own --db when it passed one).
    std::filesystem::path Database() const { return m_db; }

    // Runs SQL statements (one or several, ";"-separated, UTF-8) on the server's
    // database and commits them; throws std::runtime_error with SQLite's message
    // when they fail.
    void Sql(const std::string& statements) const { RunPython(kSqlScript, statements); }

    // The rows of one SELECT as text: a line per row, fields separated by TAB;
    // NULL is empty, a BLOB is written in hex, and a backslash, TAB, LF or CR
    // inside a text is written \\, \t, \n, \r so that rows and fields stay apart.
    std::string Query(const std::string& select) const { return RunPython(kQueryScript, select); }

private:
    static constexpr const char* kSqlScript = R"py(import sqlite3, sys
con = sqlite3.connect(sys.argv[1], timeout=30)
con.executescript(sys.stdin.buffer.read().decode("utf-8"))
con.commit()
)py";
    static constexpr const char* kQueryScript = R"py(import sqlite3, sys
def text(v):
    if v is None:
        return ""
    if isinstance(v, bytes):
        return v.hex()
    return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
con = sqlite3.connect(sys.argv[1], timeout=30)
rows = con.execute(sys.stdin.buffer.read().decode("utf-8")).fetchall()
sys.stdout.buffer.write("".join("\t".join(map(text, r)) + "\n" for r in rows).encode("utf-8"))
)py";

    // This process's environment for python3, less FAKETIME_DONT_FAKE_MONOTONIC:
    // a suite run under faketime with the wall clock moved keeps the test
    // binaries' monotonic clock real (their timed waits need it), while
    // python3's sleeps fail (EINVAL) unless its monotonic clock moves with
    // the wall clock.
    static std::vector<char*> PythonEnvironment() {
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("FAKETIME_DONT_FAKE_MONOTONIC=", 0) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        return env;
    }

    // Runs python3 -c script with the database as its argument and `input` on its
    // standard input (no shell, so no quoting); returns its standard output, or
    // throws with its output (the traceback) when it fails.
    std::string RunPython(const char* script, const std::string& input) const {
        std::vector<std::string> args = {ORVIK_PYTHON, "-c", script, m_db.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> env = PythonEnvironment();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe for python3");
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            throw std::runtime_error("cannot make a pipe for python3");
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec; dup2 clears CLOEXEC.
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::execve(argv[0], argv.data(), env.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            throw std::runtime_error("cannot start python3");
        }
        WriteAll(in[1], input);
        ::close(in[1]);
        std::string output;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0)
                output.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("SQL on the stand-in server's database failed:\n" + input.substr(0, 2000) +
                                     "\n" + output);
        return output;
    }

    // The script reads all its input before it writes, so writing it all first
    // cannot deadlock. A python3 that ended early must not kill the test with
    // SIGPIPE: the signal is held for this thread and a pending one consumed.
    static void WriteAll(int fd, const std::string& data) {
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        std::size_t done = 0;
        bool broken = false;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else {
                broken = errno == EPIPE;
                break;
            }
        }
        if (broken) {
            const timespec now{0, 0};
            ::sigtimedwait(&pipeSignal, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    TempDir m_dir;
    std::filesystem::path m_db;
    pid_t m_pid = 0;
    int m_port = 0;
};

} // namespace orvik::test
