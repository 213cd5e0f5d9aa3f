/*
 * Takes the program from a bare folder to opened record files and loaded tables, and stores the
 * last account name at exit. The steps share the ClientContext: the folder step leaves the label
 * paths there, the table step the dates and settings. RunDataSteps chains the early checks and
 * RunLateSteps does the rest; a step that fails shows its text through Fail and returns false. For
 * base data, DownloadBaseDataFile works on copies and hands back a redirect host, which
 * DownloadAndLoadBaseData puts into the context before it reloads the file.
 */
#include "app/Startup.h"

#include <cstdio>
#include <fstream>
#include <new>

#include "platform/Fonts.h"
#include "platform/Prompt.h"
#include "storage/RemovalJournal.h"

namespace orvik {

namespace {

// Creates one level only and does not make missing parents. A plain file of the same name makes it
// fail.
bool EnsureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    return std::filesystem::create_directory(folder, ec) && !ec;
}

std::string DateText(const LocalDateTime& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d.%02d", d.year, d.month, d.day);
    return text;
}

} // namespace

StartupSequence::StartupSequence(ClientContext& context, Prompt& prompt, const Clock& clock, FreeSpaceProbe freeSpace)
    : m_context(context), m_prompt(prompt), m_clock(clock), m_freeSpace(std::move(freeSpace)) {}

bool StartupSequence::Fail(std::u16string_view text) {
    m_prompt.Message(text);
    return false;
}

// The || chain stops at the first failing step, so one start shows at most one of these messages
// and the screen, tables and store are not touched after it.
bool StartupSequence::RunDataSteps(const std::function<void()>& readScreen) {
    // The operating-system version check, control hosting, COM and the socket
    // library start of the original platform have nothing to do here.
    if (!CheckProgramFolder() || !CreateWorkingFolders() || !CheckFreeSpace() || !OpenRecordFiles())
        return false;
    if (readScreen)
        readScreen();
    LoadTables();
    m_context.OpenStore();
    return true;
}

bool StartupSequence::CheckProgramFolder() {
    const auto& folder = m_context.ProgramFolder();
    // With the error_code overload a path that cannot be examined counts as no directory instead
    // of throwing.
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return Fail(kProgramPathFailedText);
    return true;
}

bool StartupSequence::CreateWorkingFolders() {
    const auto& root = m_context.ProgramFolder();
    LocalDateTime today = ToLocal(m_clock.Now());
    char month[16];
    char day[8];
    std::snprintf(month, sizeof month, "%d%02d", today.year, today.month);
    std::snprintf(day, sizeof day, "%02d", today.day);
    // On 7 March 2024 these become DATA_TEMP/202403 and DATA_TEMP/202403/07. They are set before
    // anything is created, so they are filled in even when a step below fails.
    m_context.monthFolder = root / "DATA_TEMP" / month;
    m_context.dayFolder = m_context.monthFolder / day;

    // Order matters: DATA_TEMP precedes the month folder and the month precedes the day, because
    // each is the parent of the next.
    const struct {
        std::filesystem::path folder;
        std::u16string_view failure;
    } steps[] = {
        {root / "DATA", kFolderFailedText},
        {root / "DATA_SYS", kFolderFailedText},
        {root / "DATA_TEMP", kTempFolderFailedText},
        {m_context.monthFolder, kLabelFolderFailedText},
        {m_context.dayFolder, kLabelFolderFailedText},
        {root / "DATA_MODEL", kFolderFailedText},
    };
    for (const auto& step : steps)
        if (!EnsureFolder(step.folder))
            return Fail(step.failure);
    return true;
}

bool StartupSequence::CheckFreeSpace() {
    // A missing probe and a probe without an answer both count as too little space. Exactly
    // 150000000 bytes still passes.
    std::optional<unsigned long long> free = m_freeSpace ? m_freeSpace(m_context.ProgramFolder()) : std::nullopt;
    if (!free || *free < kMinimumFreeBytes)
        return Fail(kLowDiskText);
    return true;
}

bool StartupSequence::OpenRecordFiles() {
    // The id of the failed file doubles as the index into the message array, so the enum and the
    // array have to keep the same order.
    if (std::optional<RecordFileId> failed = m_context.OpenRecordFiles())
        return Fail(kRecordFileFailedTexts[static_cast<std::size_t>(*failed)]);
    // Shipments the server accepted before a program died mid-batch leave the
    // files now, before any list shows them or any upload could send them.
    // Should that fail, the ids stay in the journal: the list page's next
    // compaction removes them, and the upload refuses them meanwhile.
    ReplayRemovalJournal(m_context.Shipments(), m_context.Goods(), m_context.Pieces());
    return true;
}

void StartupSequence::LoadTables() {
    auto now = m_clock.Now();
    // Index 0 is today, 1 yesterday and 2 the day before: a start on 1 March 2024 gives
    // 2024.03.01, 2024.02.29 and 2024.02.28.
    for (int i = 0; i < 3; ++i)
        m_context.businessDates[static_cast<std::size_t>(i)] = DateText(ToLocal(now - std::chrono::hours(24 * i)));
    m_context.LoadBaseData();
    m_context.templates.LoadDefaultTemplates();
    m_context.goodsDictionary.Load(CGoodsDictionary::PathIn(m_context.ProgramFolder()));
    m_context.Program() = LoadProgramSettings(m_context.ProgramFolder());
}

std::string DownloadBaseDataFile(ServerAddress address, const std::string& siteId, const std::filesystem::path& programFolder,
                                 std::uint8_t mask, const HttpTimeouts& timeouts) {
    // The size passed on is one byte below the buffer's, so a download that keeps to it leaves a
    // final zero to end the text read from area.data().
    std::vector<char> area(4000000, 0);
    auto file = programFolder / "DATA_SYS" / "0.dat";
    int result = DownloadBaseData(GetServerHost(address), address.port, siteId, area.data(), 3999999, file, mask,
                                  timeouts);
    // Only result 1 makes the buffer a host name. Every other result returns an empty string,
    // which therefore does not tell the caller how the download went.
    if (result != 1)
        return {};
    address.redirectHost = std::string(area.data());
    // Removes the host name before the buffer is used again. The second result is not examined, so
    // a further redirect is not followed.
    std::fill(area.begin(), area.end(), 0);
    DownloadBaseData(GetServerHost(address), address.port, siteId, area.data(), 3999999, file, mask, timeouts);
    return address.redirectHost;
}

void DownloadAndLoadBaseData(ClientContext& context, const HttpTimeouts& timeouts) {
    std::string redirect = DownloadBaseDataFile(context.server, context.Login().siteId, context.ProgramFolder(),
                                                context.link.baseDataMask, timeouts);
    // An empty answer keeps the redirect host of an earlier download.
    if (!redirect.empty())
        context.server.redirectHost = redirect;
    // A failed download left the old file in place: it is loaded again all the same.
    context.LoadBaseData();
}

bool StartupSequence::RunLateSteps() {
    m_context.Scale() = LoadScaleSettings(m_context.ProgramFolder());
    if (!AllocateNetworkBuffer(m_context.networkBuffer, m_context.webRequest))
        return Fail(kNetworkBufferFailedText);
    return true;
}

// Counts new installations only, so 0 also comes back when every face was already known. A known
// face is skipped before its bytes are loaded.
int StartupSequence::InstallBarcodeFonts(const FontInstaller& installer,
                                         const std::function<std::vector<std::byte>(const BarcodeFont&)>& loadFont) {
    int installed = 0;
    for (const BarcodeFont& font : kBarcodeFonts) {
        if (installer.IsFontInstalled(font.face))
            continue;
        std::vector<std::byte> data = loadFont(font);
        if (!data.empty() && installer.InstallFont(font.face, font.file, data))
            ++installed;
    }
    return installed;
}

// Without a login the file of an earlier session stays as it is.
bool WriteLastAccount(const ClientContext& context) {
    const LoginState& login = context.Login();
    if (!login.IsLoggedIn())
        return false;
    std::ofstream out(context.ProgramFolder() / "DATA_SYS" / "last.dat", std::ios::binary | std::ios::trunc);
    out.write(login.account.data(), static_cast<std::streamsize>(login.account.size()));
    // Flushing pushes the buffered bytes out first, so a write error shows in the result just as a
    // failed open does.
    return static_cast<bool>(out.flush());
}

} // namespace orvik
