#pragma once
// The stand-in courier server, started for a test on a free loopback port
// with a fresh seeded database, and stopped with the test. The server is
// killed by the kernel when the thread that started it ends, so a test that
// dies (abort, time-out, crash) never leaves it running and holding CTest's
// output pipe.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace orvik::test {

class DevServer {
public:
    explicit DevServer(std::vector<std::string> extra = {}) {
        auto ready = m_dir / "ready";
        std::vector<std::string> args = {ORVIK_PYTHON, ORVIK_DEVSERVER, "--host", "127.0.0.1", "--port", "0",
                                         "--db", (m_dir / "db.sqlite").string(), "--seed",
                                         "--ready-file", ready.string(), "--log", (m_dir / "log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("cannot start the stand-in server");
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127); // the parent died before the death signal was armed
            ::execve(argv[0], argv.data(), environ);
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
    // The server's SQLite file (unless the test passed a --db of its own).
    std::filesystem::path Database() const { return m_dir.path() / "db.sqlite"; }

private:
    TempDir m_dir;
    pid_t m_pid = 0;
    int m_port = 0;
};

} // namespace orvik::test
