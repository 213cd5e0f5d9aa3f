#pragma once
// Fonts the program brings with it: copied into the user's font folder and
// made known to fontconfig, which is where every program on the desktop
// (the spreadsheet program that prints, too) looks fonts up.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvik {

// $XDG_DATA_HOME/fonts, or ~/.local/share/fonts.
std::filesystem::path UserFontFolder();

class FontInstaller {
public:
    explicit FontInstaller(std::filesystem::path fontFolder);

    // Whether fontconfig knows a face of this family name.
    bool IsFontInstalled(std::string_view faceName) const;

    // Writes the font file into the font folder (replacing one of the same
    // name), has fontconfig read the folder again, and tells whether the face
    // is known now.
    bool InstallFont(std::string_view faceName, std::string_view fileName, std::span<const std::byte> data) const;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

} // namespace orvik
