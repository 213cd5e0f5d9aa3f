#pragma once
// The start-up and exit steps of the program that need no window: working
// folders, free disk space, record files, settings and tables, the store lock,
// the network buffer, the barcode fonts, and the last account name at exit.
// Every failure shows its own message through the prompt and ends the start.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ClientContext.h"
#include "platform/Clock.h"

namespace orvik {

class Prompt;
class FontInstaller;

inline constexpr unsigned long long kMinimumFreeBytes = 150000000ULL;

inline constexpr std::u16string_view kFolderFailedText = u"创建数据目录失败!";
inline constexpr std::u16string_view kTempFolderFailedText = u"创建临时数据目录失败!";
inline constexpr std::u16string_view kLabelFolderFailedText = u"创建临时标签目录失败!";
inline constexpr std::u16string_view kProgramPathFailedText = u"系统路径搜索错误!";
inline constexpr std::u16string_view kLowDiskText =
    u"注意：工作盘剩余空间太小(<150MB),\r\n不能满足数据处理最低要求!\r\n程序将不会被启动！\r\n";
inline constexpr std::u16string_view kNetworkBufferFailedText = u"网络通讯缓存分配失败\r\n程序将不会被启动！\r\n";

// The message of each record file that cannot be opened, in opening order.
inline constexpr std::array<std::u16string_view, 5> kRecordFileFailedTexts = {
    u"收/发件人数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n",
    u"预录业务数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n",
    u"预录物品数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n",
    u"预录重量数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n",
    u"检查点扫描数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n",
};

// A barcode font the program installs at start.
struct BarcodeFont {
    std::string_view file;
    std::string_view face;
    int resourceId;
};

inline constexpr std::array<BarcodeFont, 4> kBarcodeFonts = {{
    {"Code39.ttf", "3 of 9 Barcode", 149},
    {"C39HrP24DhTt.ttf", "C39HrP24DhTt", 161},
    {"C39HrP48DhTt.ttf", "C39HrP48DhTt", 162},
    {"C39P24DmTt.ttf", "C39P24DmTt", 163},
}};

class StartupSequence {
public:
    using FreeSpaceProbe = std::function<std::optional<unsigned long long>(const std::filesystem::path&)>;

    StartupSequence(ClientContext& context, Prompt& prompt, const Clock& clock, FreeSpaceProbe freeSpace);

    // The data steps, in order: program folder, working folders, free space,
    // the five record files, `readScreen` (the display's size, read by the
    // window layer), tables and settings, and the store lock. False when the
    // program must end; the reason was shown.
    bool RunDataSteps(const std::function<void()>& readScreen = {});

    bool CheckProgramFolder();
    bool CreateWorkingFolders();
    bool CheckFreeSpace();
    bool OpenRecordFiles();
    void LoadTables();
    // After the window is shown: the scale settings and the network buffer.
    bool RunLateSteps();

    // Installs every barcode font fontconfig does not know yet; `loadFont`
    // gives a font file's bytes (empty when the program does not carry it).
    // A failure is silent: the start goes on.
    static int InstallBarcodeFonts(const FontInstaller& installer,
                                   const std::function<std::vector<std::byte>(const BarcodeFont&)>& loadFont);

private:
    bool Fail(std::u16string_view text);

    ClientContext& m_context;
    Prompt& m_prompt;
    const Clock& m_clock;
    FreeSpaceProbe m_freeSpace;
};

// The download of the base data (following one redirect) and its reload: a
// failed download loads the old file again. The menu command then says
// kBaseDataUpdatedText whatever the download gave.
void DownloadAndLoadBaseData(ClientContext& context, const HttpTimeouts& timeouts = kLongTimeouts);
// The download alone, on copies (any thread): writes DATA_SYS/0.dat below
// `programFolder`; the redirect host the server named, empty when none.
std::string DownloadBaseDataFile(ServerAddress address, const std::string& siteId, const std::filesystem::path& programFolder,
                                 std::uint8_t mask, const HttpTimeouts& timeouts = kLongTimeouts);
inline constexpr std::u16string_view kBaseDataUpdatedText = u"系统基本数据更新完成。";

// Exit: when logged in, DATA_SYS/last.dat holds the account name (its bytes,
// no terminator), replacing the file.
bool WriteLastAccount(const ClientContext& context);

} // namespace orvik
