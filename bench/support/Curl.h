#pragma once
// The benchmarks' yardstick: one curl process running a config file of
// requests, timed from its start to its end, as an operator's machine would
// run the same exchanges without the client.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvik::bench {

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `curl -K config`; the seconds it took. Throws when curl fails.
inline double RunCurl(const std::string& config) {
    std::vector<std::string> args = {"/usr/bin/curl", "-K", config};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run curl");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed");
    return seconds;
}

} // namespace orvik::bench
