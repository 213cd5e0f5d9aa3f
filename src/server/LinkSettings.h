#pragma once
// orvik.ini in the program folder: the values the link to the server needs
// that are not the operator's to type each time, and where print runs go.
// Lines "key = value"; "#" and ";" start comments. A missing file or key
// keeps the default.

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvik {

struct LinkSettings {
    std::string serverHost = "127.0.0.1";
    int serverPort = 80;
    std::string siteId = "halbo";
    std::string loginWord = "KrdVob";     // mixed into the login digest
    std::uint8_t baseDataMask = 0x1D;     // combined with every byte of DATA_SYS/0.dat
    std::string remoteAreaHost = "127.0.0.1";
    int remoteAreaPort = 80;              // the carrier's search form
    std::string printer;                  // printer of labels and waybills; empty: the default printer
    bool printPreview = false;            // print runs to one PDF opened in the viewer, no printer
};

inline constexpr const char* kLinkSettingsFile = "orvik.ini";

LinkSettings LoadLinkSettings(const std::filesystem::path& programFolder);

} // namespace orvik
