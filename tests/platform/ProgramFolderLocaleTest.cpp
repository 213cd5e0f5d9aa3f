/*
 * Checks how the data folder is chosen and how POSIX locale names become numeric locale
 * identifiers. The folder rules are tested first on hand-made inputs with a stubbed writability
 * check, then on the process's real environment. Locale names go straight to LocaleIdFromName, and
 * SystemLocaleId is then driven through environment variables. Tests that change the environment
 * do so through EnvironmentGuard, which keeps one test's settings from leaking into the next.
 */
#include "platform/LocaleId.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Sets or removes environment variables for one scope and puts the old values back.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    // A copy would restore the same variables a second time, perhaps over newer values.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() {
        // Undone last to first, so a name set twice ends at its oldest value: with LANG=a, setting
        // b then c saves a and b, and the loop restores b, then a.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1); else unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, std::optional<std::string> value) {
        // The pointer leads into the environment and may go stale once setenv runs, so the value
        // is copied into saved_ before any change.
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }

private:
    // nullopt marks a variable that did not exist, which is removed on restore; an empty string is
    // put back as an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ProgramFolderTest, ResolvesInOrderOfPreference) {
    struct Case {
        const char* name;
        std::string orvikHome, xdgDataHome, home;
        fs::path executableFolder;
        fs::path expected;
    };
    const fs::path cwd = fs::current_path();
    // Each row gives ORVIK_HOME, XDG_DATA_HOME, HOME, the program folder and the expected result.
    // In the second, "./" drops out, "tmp/.." cancels and the trailing slashes go, leaving
    // /srv/orvik/data. The last has no usable source and yields an empty path.
    const std::vector<Case> cases = {
        {"OrvikHomeWinsOverWritableProgramFolder", "/srv/Orvik/Data", "/x", "/home/li", "/opt/orvik", "/srv/Orvik/Data"},
        {"OrvikHomeIsNormalised", "/srv/orvik/./tmp/../data//", "", "", "", "/srv/orvik/data"},
        {"RelativeOrvikHomeFromCurrentFolder", "orvik-data/", "", "", "", cwd / "orvik-data"},
        {"WritableProgramFolder", "", "/x", "/home/li", "/opt/orvik", "/opt/orvik"},
        {"ReadOnlyProgramFolderGivesXdgDataHome", "", "/home/li/.data/", "/home/li", "/usr/bin", "/home/li/.data/orvik-client"},
        {"XdgDataHomeDefaultsUnderHome", "", "", "/home/li/", "/usr/bin", "/home/li/.local/share/orvik-client"},
        {"RelativeXdgDataHomeIsIgnored", "", "share", "/home/li", "/usr/bin", "/home/li/.local/share/orvik-client"},
        {"UnknownProgramFolder", "", "", "/home/li", "", "/home/li/.local/share/orvik-client"},
        {"NothingToGoBy", "", "", "", "/usr/bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stub calls only /opt/orvik writable, so the outcome does not depend on the machine's
        // folders or the user's rights.
        ProgramFolderInputs in{c.orvikHome, c.xdgDataHome, c.home, c.executableFolder,
                               [](const fs::path& folder) { return folder == "/opt/orvik"; }};
        // Compared as strings because path equality would overlook doubled separators.
        EXPECT_EQ(ResolveProgramFolder(in).string(), c.expected.string());
    }

    // Without a way to ask, the program folder is not taken.
    const ProgramFolderInputs unknown{"", "", "/home/li", "/opt/orvik", nullptr};
    EXPECT_EQ(ResolveProgramFolder(unknown), "/home/li/.local/share/orvik-client");
}

TEST(ProgramFolderTest, ReadsTheEnvironment) {
    EnvironmentGuard environment;
    environment.Set("ORVIK_HOME", "/srv/Orvik");
    environment.Set("XDG_DATA_HOME", "/data/li");
    environment.Set("HOME", "");
    const ProgramFolderInputs in = ProgramFolderInputsFromEnvironment();
    EXPECT_EQ(in.orvikHome, "/srv/Orvik");
    EXPECT_EQ(in.xdgDataHome, "/data/li");
    EXPECT_FALSE(in.home.empty());  // from the password database
    // Ties the test to its executable's name: the folder found must hold a file called
    // test_platform.
    EXPECT_TRUE(fs::is_regular_file(in.executableFolder / "test_platform")) << in.executableFolder;
    ASSERT_TRUE(in.isWritable);
    EXPECT_TRUE(in.isWritable(fs::temp_directory_path()));
    EXPECT_FALSE(in.isWritable(fs::temp_directory_path() / "orvik-no-such-folder"));
    EXPECT_EQ(ProgramFolder(), "/srv/Orvik");
}

TEST(LocaleIdTest, FromPosixName) {
    // An encoding after the dot or a modifier after @ changes nothing, nor do letter case or a
    // hyphen for the underscore. An unlisted territory falls back to its language, so en_IN gives
    // 1033 like en_US; an unknown or missing language gives 2052.
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028},    {"zh_HK.UTF-8", 3076},    {"zh_SG", 4100},
        {"zh_MO", 5124},       {"en_US.UTF-8", 1033},   {"en_GB.UTF-8", 2057},    {"ja_JP.eucJP", 1041},
        {"ko_KR.UTF-8", 1042}, {"de_DE@euro", 1031},    {"fr_FR.UTF-8@euro", 1036}, {"ru_RU.KOI8-R", 1049},
        {"es_ES", 3082},       {"it_IT", 1040},         {"pt_BR", 1046},          {"pt_PT", 2070},
        {"zh_TW@stroke", 1028}, {"zh_tw.utf8", 1028},   {"EN_gb", 2057},          {"zh-HK", 3076},
        {"zh", 2052},          {"ja", 1041},            {"en_IN", 1033},          {"de_LU.UTF-8", 1031},
        {"ko_KP", 1042},       {"C", 2052},             {"C.UTF-8", 2052},        {"POSIX", 2052},
        {"", 2052},            {"xx_YY", 2052},         {"_TW", 2052},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(LocaleIdFromName(name), id) << name;
}

TEST(LocaleIdTest, SystemLocaleTakesFirstNonEmptyVariable) {
    using Value = std::optional<std::string>;
    struct Case {
        Value lcAll, lcCtype, lang;
        uint32_t id;
    };
    // An empty variable is passed over just like an unset one: in the second row LC_ALL is "" and
    // LC_CTYPE decides, giving 2057 although LANG names Japanese.
    const std::vector<Case> cases = {
        {"zh_TW.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", 1028},
        {"", "en_GB.UTF-8", "ja_JP.UTF-8", 2057},
        {std::nullopt, std::nullopt, "ko_KR.UTF-8", 1042},
        {"", "", "", 2052},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case's variables are restored before the next case
        // sets its own.
        EnvironmentGuard environment;
        environment.Set("LC_ALL", c.lcAll);
        environment.Set("LC_CTYPE", c.lcCtype);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(SystemLocaleId(), c.id) << c.lcAll.value_or("-") << ' ' << c.lcCtype.value_or("-") << ' '
                                          << c.lang.value_or("-");
    }
}

} // namespace
} // namespace orvik
