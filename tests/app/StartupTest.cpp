/*
 * Runs the startup sequence against a temporary program folder with a fixed clock, a recording
 * prompt and an invented amount of free disk space. The data steps check the disk, create the
 * working folders, open the record files and the store, and load the tables; a failure ends them
 * with one message. The late steps follow on the same context and fill in the scale settings and
 * the network buffer. Writing the last account is a separate call that depends on the login data
 * in the context.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The tm structure counts years from 1900 and months from 0. A daylight-saving flag of -1 lets
// mktime decide for that date, so the local hour comes out as given.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour = 10) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The clock stands at 3 May 2014 local time, which fixes the day folder at 201405/03 and the
// business dates the tests expect.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() : clock(LocalTime(2014, 5, 3)) {}

    // Runs the data steps only. The lambda stands in for the disk query, so the free space does
    // not depend on the machine; the default of 10 billion bytes passes the check.
    bool Run(ClientContext& context, unsigned long long freeBytes = 10'000'000'000ULL) {
        StartupSequence startup(context, prompt, clock,
                                [freeBytes](const std::filesystem::path&) { return freeBytes; });
        return startup.RunDataSteps();
    }

    test::TempDir dir;
    FixedClock clock;
    RecordingPrompt prompt;
};

TEST_F(StartupTest, CreatesTheWorkingFoldersOnceAndOpensTheStore) {
    ClientContext context(dir.path());
    ASSERT_TRUE(Run(context));
    EXPECT_TRUE(prompt.Entries().empty());
    for (const char* folder : {"DATA", "DATA_SYS", "DATA_TEMP", "DATA_TEMP/201405", "DATA_TEMP/201405/03", "DATA_MODEL"})
        EXPECT_TRUE(std::filesystem::is_directory(dir / folder)) << folder;
    EXPECT_EQ(context.dayFolder, dir / "DATA_TEMP/201405/03");
    EXPECT_TRUE(context.IsStoreOpen());
    EXPECT_TRUE(context.Shipments().IsOpen());
    // Today and the two days before it, newest first.
    EXPECT_EQ(context.businessDates, (std::array<std::string, 3>{"2014.05.03", "2014.05.02", "2014.05.01"}));

    // A second start finds everything in place.
    context.CloseRecordFiles();
    // The first context is still alive, so its files had to be closed for this one to open them.
    // Folders that already exist are not an error.
    ClientContext again(dir.path());
    EXPECT_TRUE(Run(again));
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(StartupTest, FreeSpaceBelow150MillionBytesRefusesToStart) {
    {
        ClientContext context(dir.path());
        // The limit is in decimal bytes: 149999999 is refused and 150000000 accepted. The refusal
        // comes before the address file is opened.
        EXPECT_FALSE(Run(context, 149'999'999ULL));
        ASSERT_EQ(prompt.Entries().size(), 1u);
        EXPECT_EQ(prompt.LastText(),
                  u"注意：工作盘剩余空间太小(<150MB),\r\n不能满足数据处理最低要求!\r\n程序将不会被启动！\r\n");
        EXPECT_FALSE(context.Addresses().IsOpen());
    }
    // Clears the refusal message so the check below covers only the second run.
    prompt.Clear();
    ClientContext context(dir.path());
    EXPECT_TRUE(Run(context, 150'000'000ULL));
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(StartupTest, ASecondCopyStopsAtTheAddressFile) {
    ClientContext first(dir.path());
    ASSERT_TRUE(Run(first));
    // The first context is still in scope and holds the address file, so the second start fails
    // there.
    ClientContext second(dir.path());
    EXPECT_FALSE(Run(second));
    EXPECT_EQ(prompt.LastText(), u"收/发件人数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n");
}

TEST_F(StartupTest, EachFailureHasItsOwnMessage) {
    // A blocker ending in a slash becomes a folder where a record file belongs; one without
    // becomes a plain file where a folder belongs.
    struct Case {
        const char* name;
        const char* blocker; // a plain file where a folder or record file must go
        std::u16string_view message;
    } cases[] = {
        {"data folder", "DATA", u"创建数据目录失败!"},
        {"system folder", "DATA_SYS", u"创建数据目录失败!"},
        {"temporary folder", "DATA_TEMP", u"创建临时数据目录失败!"},
        {"month folder", "DATA_TEMP/201405", u"创建临时标签目录失败!"},
        {"day folder", "DATA_TEMP/201405/03", u"创建临时标签目录失败!"},
        {"template folder", "DATA_MODEL", u"创建数据目录失败!"},
        {"shipments", "DATA/recinput.dat/", u"预录业务数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n"},
        {"goods", "DATA/recgoods.dat/", u"预录物品数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n"},
        {"pieces", "DATA/recweight.dat/", u"预录重量数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n"},
        {"checkpoints", "DATA/reccheck.dat/", u"检查点扫描数据文件打开失败\r\n请检查是否共享冲突!\r\n程序将不会被启动！\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        std::string blocker = c.blocker;
        if (blocker.back() == '/') { // a folder where the record file must be
            std::filesystem::create_directories(root / blocker);
        } else {
            // Only the last part of the path is blocked. For the day folder, DATA_TEMP/201405 is
            // made as a real folder first, so the earlier steps succeed and the failure falls on
            // the intended one.
            std::filesystem::create_directories((root / blocker).parent_path());
            std::ofstream(root / blocker) << "x";
        }
        RecordingPrompt local;
        ClientContext context(root.path());
        StartupSequence startup(context, local, clock, [](const std::filesystem::path&) { return 1ULL << 40; });
        EXPECT_FALSE(startup.RunDataSteps());
        // Exactly one message shows that the sequence stops at the first failure.
        ASSERT_EQ(local.Entries().size(), 1u);
        EXPECT_EQ(local.LastText(), c.message);
        EXPECT_FALSE(context.IsStoreOpen());
    }

    // A program folder that does not exist has its own message, different from a failure to create
    // DATA.
    ClientContext nowhere(dir / "missing");
    EXPECT_FALSE(Run(nowhere));
    EXPECT_EQ(prompt.LastText(), u"系统路径搜索错误!");
}

TEST_F(StartupTest, TablesAreLoadedFromTheSystemFolder) {
    std::filesystem::create_directories(dir / "DATA_SYS");
    // The goods dictionary: an 8-byte header, then 276-byte records (code at 4, name at 20, alias at 148).
    std::string dictionary(8 + 2 * 276, '\0');
    const char* entries[][3] = {{"T01", "tea", "Tea"}, {"S01", "silk", "Silk"}};
    for (int i = 0; i < 2; ++i) {
        // Records follow the header back to back: the second starts at 8 + 276 = 284, so its code
        // is at 288, its name at 304 and its alias at 432.
        std::size_t at = 8 + static_cast<std::size_t>(i) * 276;
        // Replacing as many bytes as are inserted keeps the length and the later offsets; the
        // zeros left behind each text end it.
        dictionary.replace(at + 4, std::strlen(entries[i][0]), entries[i][0]);
        dictionary.replace(at + 20, std::strlen(entries[i][1]), entries[i][1]);
        dictionary.replace(at + 148, std::strlen(entries[i][2]), entries[i][2]);
    }
    std::ofstream(CGoodsDictionary::PathIn(dir.path()), std::ios::binary) << dictionary;
    EXPECT_EQ(CGoodsDictionary::PathIn(dir.path()), dir / "DATA_SYS" / "orvik7_0.dat");
    // The base data, masked as the download stores it.
    std::string base = "CT\nEMB\nE01\tA\nEME\n\nGPB\n0 0\tHZ\tZJ\t0571\tHZ\tHangzhou\nGPE\n\nEPB\nEPE\n\a";
    // XOR with the same value undoes itself, so one pass over the plain text gives the masked form
    // that loading turns back.
    for (char& c : base)
        c = static_cast<char>(c ^ 0x1D);
    std::ofstream(dir / "DATA_SYS" / "0.dat", std::ios::binary) << base;

    ClientContext context(dir.path());
    ASSERT_TRUE(Run(context));
    EXPECT_EQ(context.goodsDictionary.Size(), 2u);
    EXPECT_EQ(context.baseData.KindCount(), 1u);
    EXPECT_EQ(context.baseData.VolumeLetter(), 'T');
    EXPECT_EQ(context.baseData.Destinations().Size(), 1u);
}

TEST_F(StartupTest, LateStepsLoadScaleSettingsAndTheNetworkBuffer) {
    ClientContext context(dir.path());
    ASSERT_TRUE(Run(context));
    // No disk query is supplied here; the late steps run on a context whose data steps have
    // already succeeded.
    StartupSequence startup(context, prompt, clock, {});
    EXPECT_TRUE(startup.RunLateSteps());
    EXPECT_EQ(context.networkBuffer.size(), 2u * 1024 * 1024);
    // No scale file was written, so this is the default baud rate.
    EXPECT_EQ(context.Scale().baudRate, 1200);
}

TEST_F(StartupTest, LastAccountIsWrittenOnlyWhenLoggedIn) {
    std::filesystem::create_directories(dir / "DATA_SYS");
    ClientContext context(dir.path());
    auto last = dir / "DATA_SYS" / "last.dat";
    // The folder exists, so the missing login is what makes this return false, and no file is left
    // behind.
    EXPECT_FALSE(WriteLastAccount(context));
    EXPECT_FALSE(std::filesystem::exists(last));

    // Longer than the new account on purpose: writing without truncating would leave the tail of
    // the old text.
    std::ofstream(last) << "a much longer previous account";
    context.Login().account = "demo01";
    context.Login().workPeriod = 7;
    context.Login().clientNumber = 1001;
    EXPECT_TRUE(WriteLastAccount(context));
    std::ifstream in(last, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Only the account is stored; the work period and client number set above do not appear.
    EXPECT_EQ(text, "demo01"); // replaced, no terminator
}

} // namespace
} // namespace orvik
