#pragma once
// The one headless LibreOffice process of a program run, shared by every CExcelAutomation.
// Started on first use, restarted when it has died, ended with the service. Its documents are driven over
// UNO; the UNO side stays inside the office sources (OfficeUno.h), so callers need no office headers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace orvik {

struct OfficeSettings {
    // Folder of soffice.bin and fundamentalrc.
    std::filesystem::path programFolder;  // empty: the LibreOffice the program was built against
    // The private user profile is made in a new folder under this one and removed at the end; empty: the
    // system's temporary folder.
    std::filesystem::path workFolder;
    // How long the office may take to accept the connection after its start.
    std::chrono::milliseconds startTimeout{60000};
    // How long a print job may take to report its end.
    std::chrono::milliseconds printTimeout{120000};
    // Opens a document in the desktop's viewer (the print preview); empty: xdg-open.
    std::function<bool(const std::filesystem::path&)> openDocument;
};

class OfficeService {
public:
    explicit OfficeService(OfficeSettings settings = {});
    ~OfficeService();  // ends the office process and removes its profile
    OfficeService(const OfficeService&) = delete;
    OfficeService& operator=(const OfficeService&) = delete;

    // Starts the office when it does not run (or has died) and connects to it. False when it cannot be
    // started or connected within the start time-out; LastError says why.
    bool Start();
    // Starts the office on a thread of its own, once, so that the first user
    // finds it running; a Start meanwhile waits for that start to end.
    void StartInBackground();
    // Started and connected; never waits (a start in progress holds the service).
    bool IsReady() const;
    // Ends the office process (a later Start starts a new one).
    void Stop();

    // Process id of the running office; 0 when none was started or it has been ended.
    pid_t ProcessId() const;
    // How many office processes this service has started.
    int StartCount() const;
    std::string LastError() const;

    const OfficeSettings& Settings() const;

    struct Impl;
    Impl& Internals() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvik
