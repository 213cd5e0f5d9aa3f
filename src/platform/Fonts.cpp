/*
 * Answers whether fontconfig knows a font family, and adds a font file to a folder so that it
 * will. Installing writes the bytes under a temporary name, renames the file into place, has
 * fontconfig reload, and ends with the same family query that callers can make themselves. One
 * process-wide mutex guards the fontconfig calls, while the file work runs outside it.
 */
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace orvik {

namespace {

// fontconfig's current configuration is process-wide.
std::mutex& FontconfigMutex() {
    static std::mutex m;
    return m;
}

} // namespace

std::filesystem::path UserFontFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute value counts: "data" or an empty string falls through to HOME, and without
    // HOME the result is /.local/share/fonts.
    if (xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / "fonts";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".local/share/fonts";
}

FontInstaller::FontInstaller(std::filesystem::path fontFolder) : m_folder(std::move(fontFolder)) {}

bool FontInstaller::IsFontInstalled(std::string_view faceName) const {
    std::lock_guard lock(FontconfigMutex());
    if (!FcInit())
        return false;
    // A string_view need not end in a null byte, which fontconfig's string needs.
    std::string family(faceName);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool FontInstaller::InstallFont(std::string_view faceName, std::string_view fileName,
                                std::span<const std::byte> data) const {
    if (data.empty() || fileName.empty() || fileName.find('/') != std::string_view::npos)
        return false;
    std::error_code ec;
    // The result is not looked at here: if the folder is missing, the stream cannot open and the
    // check after the write returns false.
    std::filesystem::create_directories(m_folder, ec);
    auto target = m_folder / std::string(fileName);
    auto work = m_folder / (std::string(fileName) + ".part");
    {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Flushing brings out write errors such as a full disk before the rename can replace a
        // good font.
        if (!out.flush()) {
            std::filesystem::remove(work, ec);
            return false;
        }
    }
    // Renamed into place so no reader ever sees half a font.
    std::filesystem::rename(work, target, ec);
    if (ec)
        return false;
    {
        // This scope must end before IsFontInstalled is called: it takes the same non-recursive
        // mutex and would deadlock.
        std::lock_guard lock(FontconfigMutex());
        FcInit();
        // Read the configuration and the folders again; the new folder time
        // also tells every other program's fontconfig that its cache is stale.
        FcInitReinitialize();
    }
    return IsFontInstalled(faceName);
}

} // namespace orvik
