// The template download against replies the fuzzer writes: the list (or a
// redirect), then one reply per template. Whatever comes, files are written
// only inside DATA_MODEL, only for names that were listed, and counted only
// when both were written.
//
// Input: replies separated by "\n##reply##\n", handed out in order (the last
// repeats); a reply of "!" plus a number is a failed exchange with that result.

#include <cstring>
#include <set>

#include "printing/TemplateDownload.h"
#include "printing/TemplateFiles.h"
#include "support/FuzzSupport.h"

using namespace orvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> replies = fuzz::SplitInput(fuzz::AsText(data, size), "\n##reply##\n", 16);
    const std::filesystem::path home = fuzz::ScratchDir::Path() / "home";
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::create_directories(home / "DATA_MODEL");

    std::size_t next = 0;
    int exchanges = 0;
    auto post = [&](std::string_view, int, std::string_view, char* buffer, int bufferSize) {
        ++exchanges;
        std::string_view reply = replies[std::min(next++, replies.size() - 1)];
        if (!reply.empty() && reply[0] == '!')
            return std::atoi(std::string(reply.substr(1, 12)).c_str());
        int n = static_cast<int>(std::min<std::size_t>(reply.size(), static_cast<std::size_t>(bufferSize)));
        if (n > 0)
            std::memcpy(buffer, reply.data(), static_cast<std::size_t>(n));
        buffer[n] = '\0';
        return n;
    };
    ServerAddress server;
    int lastDone = 0;
    TemplateDownloadResult result = DownloadTemplates(server, "halbo", home, [&](int done, int total) {
        FUZZ_CHECK(done == lastDone + 1 && done <= total && total <= static_cast<int>(kMaxListedTemplates));
        lastDone = done;
    }, post);
    FUZZ_CHECK(result.count >= 0 && result.count <= static_cast<int>(kMaxListedTemplates));
    FUZZ_CHECK(result.count <= exchanges);
    FUZZ_CHECK(!result.message.empty());

    // Nothing beside DATA_MODEL, no temporary file left, pairs whole.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        std::filesystem::path relative = std::filesystem::relative(entry.path(), home);
        FUZZ_CHECK(relative == "DATA_MODEL" || relative.parent_path() == "DATA_MODEL");
        if (entry.is_regular_file())
            files.insert(relative.filename().string());
    }
    int pairs = 0;
    for (const std::string& f : files) {
        FUZZ_CHECK(f.size() > 4);
        std::string ext = f.substr(f.size() - 4);
        FUZZ_CHECK(ext == ".txt" || ext == ".xls");
        if (ext == ".txt") {
            FUZZ_CHECK(files.count(f.substr(0, f.size() - 4) + ".xls") == 1);
            ++pairs;
        }
    }
    FUZZ_CHECK(pairs <= result.count);
    return 0;
}
