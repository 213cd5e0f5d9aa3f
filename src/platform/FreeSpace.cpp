/*
 * Turns the file system's count of available blocks into bytes.
 */
#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace orvik {

std::optional<unsigned long long> FreeBytesForUser(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    // Counted in f_frsize units: 1000 of 4096 give 4096000 bytes.
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

} // namespace orvik
