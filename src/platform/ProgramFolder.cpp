/*
 * Chooses one folder from a set of inputs and brings it to a uniform form. One step gathers the
 * environment, the home folder and the place of the running program into a struct; the other takes
 * its candidates from that struct alone, in order of priority. ProgramFolder joins the two and
 * repeats the whole choice on each call.
 */
#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvik {

namespace fs = std::filesystem;

namespace {

fs::path Tidy(const fs::path& folder) {
    std::error_code error;  // only when the current folder is gone; the path is then kept as given
    fs::path result = fs::absolute(folder, error);
    if (error) result = folder;
    // Works on the text only, so symbolic links are not followed and the folder need not exist:
    // "/a/b/../c/" becomes "/a/c/".
    result = result.lexically_normal();
    // "/a/b/" keeps an empty last element; drop it so that equal folders compare equal.
    if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
    return result;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFromPasswordDatabase() {
    // May be -1 when the system states no size, hence the fallback of 16384.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives return value 0 with `found` null, so both are checked. pw_dir
    // points into `buffer` and is copied by the return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

} // namespace

fs::path ResolveProgramFolder(const ProgramFolderInputs& in) {
    if (!in.orvikHome.empty()) return Tidy(in.orvikHome);
    // The function is tested before the call because calling an empty std::function throws.
    if (!in.executableFolder.empty() && in.isWritable && in.isWritable(in.executableFolder))
        return Tidy(in.executableFolder);
    fs::path dataHome = in.xdgDataHome;
    // With xdgDataHome "data" and home "/home/u" the result is /home/u/.local/share/orvik-client.
    if (dataHome.empty() || dataHome.is_relative()) {
        if (in.home.empty()) return {};
        dataHome = fs::path(in.home) / ".local" / "share";
    }
    return Tidy(dataHome / "orvik-client");
}

ProgramFolderInputs ProgramFolderInputsFromEnvironment() {
    ProgramFolderInputs in;
    in.orvikHome = Environment("ORVIK_HOME");
    in.xdgDataHome = Environment("XDG_DATA_HOME");
    in.home = Environment("HOME");
    if (in.home.empty()) in.home = HomeFromPasswordDatabase();
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // On failure the folder stays empty, which makes ResolveProgramFolder skip it.
    if (!error) in.executableFolder = executable.parent_path();
    in.isWritable = [](const fs::path& folder) { return access(folder.c_str(), W_OK) == 0; };
    return in;
}

fs::path ProgramFolder() { return ResolveProgramFolder(ProgramFolderInputsFromEnvironment()); }

} // namespace orvik
