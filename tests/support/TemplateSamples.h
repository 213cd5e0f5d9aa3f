#pragma once
// The sample print templates (their .txt and .xls pairs) copied into a
// program folder's DATA_MODEL, as a download would leave them.

#include <filesystem>
#include <string>

namespace orvik::test {

// `programFolder`: a path, or a test's TempDir.
template <class Folder>
void CopyTemplateSamples(const std::filesystem::path& samples, const Folder& programFolder) {
    const std::filesystem::path model = programFolder / std::string("DATA_MODEL");
    std::filesystem::create_directories(model);
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.path().extension() == ".txt" || entry.path().extension() == ".xls")
            std::filesystem::copy_file(entry.path(), model / entry.path().filename());
}

} // namespace orvik::test
