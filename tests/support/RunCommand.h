#pragma once
// Runs a command line through the shell and returns what it wrote to stdout.

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orvik::test {

inline std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    int status = ::pclose(pipe);
    if (exitCode != nullptr)
        *exitCode = status;
    return out;
}

// "key=value" lines into a map.
inline std::map<std::string, std::string> KeyValueLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

} // namespace orvik::test
