#pragma once
// What every fuzz target shares: a property check that stops the run with
// its place, a scratch folder made once per process (tmpfs where there is
// one, so the record files' write-through costs no disk), and the splitting
// of one input into the parts a reader takes.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvik::fuzz {

// A broken property is a finding like a crash: libFuzzer keeps the input.
[[noreturn]] inline void PropertyFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "==ORVIK PROPERTY== %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    __builtin_trap();
}

#define FUZZ_CHECK(condition)                                                       \
    do {                                                                            \
        if (!(condition))                                                           \
            ::orvik::fuzz::PropertyFailed(#condition, __FILE__, __LINE__);          \
    } while (0)

// One folder per process, removed when the process ends normally.
class ScratchDir {
public:
    static const std::filesystem::path& Path() {
        static ScratchDir dir;
        return dir.m_path;
    }

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    ScratchDir() {
        std::filesystem::path base;
        if (const char* chosen = std::getenv("ORVIK_FUZZ_TMP"); chosen != nullptr && *chosen != '\0')
            base = chosen;
        else if (::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        else
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "orvik-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("orvik fuzz: mkdtemp");
            std::abort();
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    std::filesystem::path m_path;
};

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The parts of `input` between occurrences of `separator`, at most `count`
// (the last part keeps any further separators); missing parts are empty.
inline std::vector<std::string_view> SplitInput(std::string_view input, std::string_view separator,
                                                std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        std::size_t at = input.find(separator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

// The lines of a text (LF-separated, CR kept), without empty ones.
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// UTF-16 units from byte pairs, little-endian (an odd last byte is dropped).
inline std::u16string Utf16FromBytes(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                             static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return text;
}

} // namespace orvik::fuzz
