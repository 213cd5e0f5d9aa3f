// Office tests: one LibreOffice for the whole binary, with its profile in a temporary folder. Without
// ORVIK_OFFICE_WITH_CUPS it reaches no printer (CUPS is pointed at a socket that does not exist); with it,
// a spooler of the binary's own is started first (the office lists the printers once, at its start) and
// is its only printer. Widgets run offscreen. The barcode fonts go into the test's own user font folder
// before the office starts, as the program installs them at its start, so that templates formatted with
// them print bars.

#include <gtest/gtest.h>

#include <QApplication>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/Startup.h"

#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "platform/Fonts.h"
#include "support/TempDir.h"
#ifdef ORVIK_OFFICE_WITH_CUPS
#include "support/PrivateCups.h"
#endif

namespace orvik::test {

namespace {
TempDir* g_home = nullptr;
OfficeService* g_office = nullptr;
std::filesystem::path* g_lastPreview = nullptr;
bool g_refusePreview = false;
PrivateCups* g_cups = nullptr;
std::string g_cupsWhy = "this binary runs without a spooler";
} // namespace

PrivateCups* TestCups(std::string& why) {
    why = g_cupsWhy;
    return g_cups;
}

OfficeService& TestOffice() { return *g_office; }
const std::filesystem::path& LastPreview() { return *g_lastPreview; }
void RefuseNextPreview() { g_refusePreview = true; }

} // namespace orvik::test

int main(int argc, char** argv) {
    using namespace orvik::test;
    TempDir home;
    g_home = &home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        auto folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    orvik::FontInstaller fonts(orvik::UserFontFolder());
    orvik::StartupSequence::InstallBarcodeFonts(fonts, [](const orvik::BarcodeFont& font) {
        std::ifstream in(std::filesystem::path(ORVIK_BARCODE_FONTS) / font.file, std::ios::binary);
        std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::byte> bytes(chars.size());
        std::memcpy(bytes.data(), chars.data(), chars.size());
        return bytes;
    });
#ifdef ORVIK_OFFICE_WITH_CUPS
    // A label printer's queue offers the label's own size (A6).
    PrivateCups cups(home / "cups", {{105, 148}});
    if (cups.Start(g_cupsWhy)) {
        g_cups = &cups;
        ::setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
    } else {
        std::fprintf(stderr, "no spooler: %s\n", g_cupsWhy.c_str());
        ::setenv("CUPS_SERVER", (home / "no-cups.sock").c_str(), 1);
    }
#else
    ::setenv("CUPS_SERVER", (home / "no-cups.sock").c_str(), 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);

    std::filesystem::path lastPreview;
    g_lastPreview = &lastPreview;
    orvik::OfficeSettings settings;
    settings.workFolder = home / "office";
    settings.startTimeout = std::chrono::seconds(60);
    settings.printTimeout = std::chrono::seconds(60);
    settings.openDocument = [&lastPreview](const std::filesystem::path& file) {
        if (std::exchange(g_refusePreview, false))
            return false;
        lastPreview = file;
        return true;
    };
    int result = 0;
    pid_t lastPid = 0;
    {
        orvik::OfficeService office(settings);
        g_office = &office;
        result = RUN_ALL_TESTS();
        lastPid = office.ProcessId();
        g_office = nullptr;
    }
    // The service ended its office: nothing of it may outlive the test binary.
    if (lastPid != 0 && ::kill(lastPid, 0) == 0) {
        std::fprintf(stderr, "the office process %d is still running\n", static_cast<int>(lastPid));
        result = 1;
    }
    if (std::filesystem::exists(home / "office") && !std::filesystem::is_empty(home / "office")) {
        std::fprintf(stderr, "the office profile was left behind\n");
        result = 1;
    }
    return result;
}
