#pragma once

#include <filesystem>
#include <optional>

namespace orvik {

// Bytes free for this user (not for the superuser's reserve) on the file
// system that holds `path`; empty when the system cannot tell.
std::optional<unsigned long long> FreeBytesForUser(const std::filesystem::path& path);

} // namespace orvik
