#pragma once
// The UNO side of the office service, shared by OfficeService.cpp and ExcelAutomation.cpp only.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include "common/OfficeService.h"

namespace orvik {

namespace unoapi = ::com::sun::star;

struct OfficeService::Impl {
    OfficeSettings settings;
    // Held around every call into the office: its calls are serialised here.
    std::recursive_mutex mutex;

    pid_t pid = 0;
    int startCount = 0;
    std::string lastError;
    std::filesystem::path profile;
    std::string pipeName;
    unoapi::uno::Reference<unoapi::uno::XComponentContext> remote;
    unoapi::uno::Reference<unoapi::frame::XDesktop2> desktop;

    // The office is forked from this thread, which lives as long as the service: the office is told to
    // die with the thread that forked it, and a job thread may end long before the program does.
    std::thread launcher;
    std::mutex launchMutex;
    std::condition_variable launchCv;
    std::vector<std::string> launchArgs;
    bool launchRequested = false;
    bool launchDone = false;
    bool launcherStop = false;
    pid_t launchedPid = 0;

    // The start made ahead of the first use, off the caller's thread.
    std::thread background;
    // Connected and not ended since; read without the mutex, which a start holds throughout.
    std::atomic<bool> ready{false};
    // The process of a ready office, for a look at its life without the mutex.
    std::atomic<pid_t> readyPid{0};
    // The service is going away: a start in progress gives up.
    std::atomic<bool> abandon{false};

    bool Running();
    pid_t Launch(std::vector<std::string> args);
    void EndProcess();
    // A new profile folder with our settings, set up by a first run of the office.
    bool PrepareProfile();
    void RemoveProfile();
    std::vector<std::string> Arguments(std::vector<std::string> extra) const;
};

// Text conversions at the UNO boundary.
inline ::rtl::OUString ToOUString(std::u16string_view text) {
    return ::rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.data()), static_cast<sal_Int32>(text.size()));
}
inline std::u16string ToU16(const ::rtl::OUString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.getStr()), static_cast<size_t>(text.getLength()));
}
std::string ToUtf8(const ::rtl::OUString& text);
// file:// URL of an absolute path.
::rtl::OUString FileUrl(const std::filesystem::path& path);

} // namespace orvik
