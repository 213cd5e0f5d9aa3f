#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orvik {

// Everything the choice of the program folder depends on, so the rule can be tested without touching
// the environment.
struct ProgramFolderInputs {
    std::string orvikHome;    // $ORVIK_HOME
    std::string xdgDataHome;  // $XDG_DATA_HOME
    std::string home;         // $HOME
    std::filesystem::path executableFolder;  // folder of the running program; empty when unknown
    std::function<bool(const std::filesystem::path&)> isWritable;  // empty: nothing is writable
};

// The folder the program keeps its data in:
//   1. orvikHome when not empty;
//   2. otherwise executableFolder when not empty and writable;
//   3. otherwise <xdgDataHome>/orvik-client, with xdgDataHome defaulting to <home>/.local/share when it is
//      empty or relative (relative values are ignored, as the XDG base directory rules say).
// The result is absolute (a relative path is taken from the current folder), lexically normal, and has
// no trailing '/' (except for "/" itself). Letter case is kept. Empty when no rule gives a folder
// (rule 3 without a usable xdgDataHome and with home empty). Nothing is created.
std::filesystem::path ResolveProgramFolder(const ProgramFolderInputs& in);

// Reads the environment variables, /proc/self/exe, and tests writability with access(W_OK).
// When $HOME is empty the home folder comes from the password database.
ProgramFolderInputs ProgramFolderInputsFromEnvironment();

// ResolveProgramFolder(ProgramFolderInputsFromEnvironment()).
std::filesystem::path ProgramFolder();

} // namespace orvik
