/*
 * Exercises MappedFile on real files: growing, mapping, flushing and reading back, the exclusive
 * hold on an open file, and a failed open. Each test makes its own TempDir, so the shared name
 * f.dat cannot clash. The calls follow the order open, reserve, map, write, sync.
 */
#include "platform/MappedFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/TempDir.h"

namespace orvik {
namespace {

TEST(MappedFileTest, CreatesGrowsMapsAndKeepsChanges) {
    test::TempDir dir;
    auto path = dir / "f.dat";
    {
        MappedFile f;
        ASSERT_TRUE(f.Open(path));
        EXPECT_EQ(f.FileSize(), 0);
        ASSERT_TRUE(f.Reserve(10000));
        EXPECT_EQ(f.FileSize(), 10000);
        ASSERT_TRUE(f.Reserve(100)); // never shrinks
        EXPECT_EQ(f.FileSize(), 10000);
        ASSERT_TRUE(f.Map(10000));
        EXPECT_EQ(f.View()[9999], 0);
        std::memcpy(f.View() + 5000, "abc", 3);
        ASSERT_TRUE(f.Sync());
        char buf[3];
        EXPECT_EQ(f.ReadAt(5000, buf, 3), 3);
        EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
        EXPECT_EQ(f.ReadAt(9998, buf, 3), 2); // short at the end
    }
    // The inner block has ended and destroyed f, so an ordinary stream now checks what reached the
    // file itself.
    std::ifstream in(path, std::ios::binary);
    in.seekg(5000);
    char buf[4] = {};
    in.read(buf, 3);
    EXPECT_STREQ(buf, "abc");
}

// A second opener, in this process or in another, is refused while the first holds the file.
TEST(MappedFileTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
    test::TempDir dir;
    auto path = dir / "f.dat";
    MappedFile first;
    ASSERT_TRUE(first.Open(path));

    MappedFile second;
    EXPECT_FALSE(second.Open(path));
    EXPECT_EQ(second.ErrorNumber(), EWOULDBLOCK);

    // The child opens the path anew and reports through its exit code: 3 for refused, 0 for
    // opened. _exit skips destructors, so the child's copies of dir and first are not torn down
    // there.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MappedFile other;
        _exit(other.Open(path) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    first.Close();
    // The object that was refused earlier can be used again.
    EXPECT_TRUE(second.Open(path));
}

TEST(MappedFileTest, OpenFailsInAMissingFolder) {
    test::TempDir dir;
    MappedFile f;
    EXPECT_FALSE(f.Open(dir / "no-such-folder" / "f.dat"));
    EXPECT_EQ(f.ErrorNumber(), ENOENT);
    EXPECT_FALSE(f.Sync());
}

} // namespace
} // namespace orvik
