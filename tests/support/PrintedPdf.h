#pragma once
// Where a print run with `print_preview = 1` left its pages: the newest
// PRINT_*.pdf in a program folder's DATA_TEMP.

#include <filesystem>

namespace orvik::test {

inline std::filesystem::path NewestPrintPdf(const std::filesystem::path& dataTemp) {
    std::filesystem::path newest;
    auto when = std::filesystem::file_time_type::min();
    for (const auto& entry : std::filesystem::directory_iterator(dataTemp))
        if (entry.path().filename().string().rfind("PRINT_", 0) == 0 && entry.path().extension() == ".pdf" &&
            entry.last_write_time() >= when) {
            newest = entry.path();
            when = entry.last_write_time();
        }
    return newest;
}

} // namespace orvik::test
