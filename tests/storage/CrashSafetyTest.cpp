// A program killed in the middle of its work leaves record files that open
// again with consistent counts, records and ids.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "shipment/ShipmentRecords.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

std::string WaybillFor(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "W%06d", id);
    return text;
}

std::int32_t HeaderCount(const std::filesystem::path& path) {
    std::int32_t count = 0;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return in ? count : 0;
}

TEST(CrashSafetyTest, KilledDuringAppendsLeavesAConsistentFile) {
    test::TempDir dir;
    auto path = dir / "recinput.dat";
    constexpr int kAppends = 2000;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CShipmentFile file;
        if (file.Open(path) != 0)
            _exit(2);
        for (int i = 1; i <= kAppends; ++i) {
            ShipmentRecord s{};
            SetFieldText(s.cnum, WaybillFor(i));
            s.fweight = i * 0.5;
            file.Append(&s);
        }
        _exit(0);
    }
    // Kill it once it has re-mapped at least once, mid-stream.
    int status = 0;
    bool ended = false;
    while (!ended && HeaderCount(path) < 700) {
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // The kill must land mid-stream, or the test would check only a whole run.
    ASSERT_FALSE(ended) << "the child ended (status " << status << ") before it was killed";
    ASSERT_TRUE(WIFSIGNALED(status));

    CShipmentFile file;
    int count = file.Open(path);
    ASSERT_GE(count, 700);
    ASSERT_LE(count, kAppends);
    // Ids are 1..count in order; the last id may run one ahead (an id skipped), never behind.
    EXPECT_GE(file.GetLastId(), count);
    EXPECT_LE(file.GetLastId(), count + 1);
    for (int i = 0; i < count; ++i) {
        ShipmentRecord* s = file.RecordAt(i);
        ASSERT_EQ(Packed(s->iid), i + 1);
        ASSERT_EQ(FieldText(s->cnum), WaybillFor(i + 1));
        ASSERT_EQ(Packed(s->fweight), (i + 1) * 0.5);
    }
    EXPECT_EQ(std::filesystem::file_size(path) % 4000, 256u);
    ShipmentRecord next{};
    file.Append(&next);
    EXPECT_EQ(Packed(next.iid), file.GetLastId());
    EXPECT_GT(Packed(next.iid), count);
    RecordProperty("killed_at", count);
}

} // namespace
} // namespace orvik
