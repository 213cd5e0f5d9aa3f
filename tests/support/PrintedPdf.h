#pragma once
// Where a print run with `print_preview = 1` left its pages: the newest
// print.pdf below a program folder's DATA_TEMP.

#include <filesystem>

namespace orvik::test {

inline std::filesystem::path NewestPrintPdf(const std::filesystem::path& dataTemp) {
    std::filesystem::path newest;
    auto when = std::filesystem::file_time_type::min();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataTemp))
        if (entry.path().filename() == "print.pdf" && entry.last_write_time() >= when) {
            newest = entry.path();
            when = entry.last_write_time();
        }
    return newest;
}

} // namespace orvik::test
