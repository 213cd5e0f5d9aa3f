/*
 * Checks how the client context opens its record files and how its store lock guards changes to
 * them. Opening runs in a fixed order from the address file to the checkpoint file, stops at the
 * first one that fails and returns that file's id; an empty result means success. Tests that
 * expect files to open first create the DATA folder in a temporary directory. The threaded test
 * opens the files, then the store, and appends only while holding the lock.
 */
#include "app/ClientContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shipment/ShipmentRecords.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

TEST(ClientContextTest, OpensTheFiveFilesInOrderUnderTheProgramFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    ClientContext context(dir.path());
    EXPECT_FALSE(context.OpenRecordFiles().has_value());
    const struct {
        RecordFileId id;
        const char* file;
        std::uintmax_t recordSize;
    } files[] = {
        {RecordFileId::Address, "rsdata.dat", 980},
        {RecordFileId::Shipment, "recinput.dat", 4000},
        {RecordFileId::Goods, "recgoods.dat", 372},
        {RecordFileId::Piece, "recweight.dat", 465},
        {RecordFileId::Checkpoint, "reccheck.dat", 936},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(context.PathOf(f.id), dir.path() / "DATA" / f.file);
        EXPECT_TRUE(context.File(f.id).IsOpen());
        // A new file already has its full starting size: 256 bytes plus room for 500 records, so
        // the address file is 256 + 500 * 980 = 490256 bytes.
        EXPECT_EQ(std::filesystem::file_size(dir / "DATA" / f.file), 256 + 500 * f.recordSize);
    }
}

// A second running copy stops at the first file, the address book.
TEST(ClientContextTest, ASecondCopyStopsAtTheAddressFile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    ClientContext first(dir.path());
    ASSERT_FALSE(first.OpenRecordFiles().has_value());

    ClientContext second(dir.path());
    EXPECT_EQ(second.OpenRecordFiles(), RecordFileId::Address);
    EXPECT_EQ(second.Addresses().GetError(), "File(" + (dir / "DATA" / "rsdata.dat").string() + ") open failed.");

    // Closing frees the address file, and the context that failed earlier can simply try again.
    first.CloseRecordFiles();
    EXPECT_FALSE(second.OpenRecordFiles().has_value());
}

TEST(ClientContextTest, ReportsTheFileThatCannotBeOpened) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA" / "recgoods.dat"); // a folder where the file should be
    ClientContext context(dir.path());
    // Goods comes after address and shipment in the order, so shipment is already open and stays
    // open when goods fails.
    EXPECT_EQ(context.OpenRecordFiles(), RecordFileId::Goods);
    EXPECT_TRUE(context.Shipments().IsOpen());

    ClientContext nowhere(dir / "missing");
    EXPECT_EQ(nowhere.OpenRecordFiles(), RecordFileId::Address);
}

// Changes made from several threads under the store lock all land, with unique ids.
TEST(ClientContextTest, StoreLockSerialisesChangesFromThreads) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    ClientContext context(dir.path());
    ASSERT_FALSE(context.OpenRecordFiles().has_value());
    EXPECT_FALSE(context.IsStoreOpen());
    // Opening the record files does not open the store; this separate call does.
    context.OpenStore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&context] {
            for (int i = 0; i < 150; ++i) {
                // The guard lives to the end of the loop body, so the append runs entirely under
                // the lock.
                auto guard = context.LockStore();
                GoodsRecord g{};
                g.ownerId = 1;
                context.Goods().Append(&g);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    CGoodsFile& goods = context.Goods();
    ASSERT_EQ(goods.GetCount(), 600);
    // Four threads of 150 appends give 600 records. Ids must equal the position plus one, so a
    // lost or doubled append would show up here.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(Packed(goods.RecordAt(i)->id), i + 1);
}

} // namespace
} // namespace orvik
