/*
 * Exercises the record store at two levels: the untyped file with small 40-byte records, and the
 * typed shipment, goods, piece and checkpoint files with their finders. A file is a 256-byte
 * header, starting with the record count and the last id given, followed by fixed-size records and
 * spare room. Records are addressed by index, which shifts when an earlier one is removed, or by
 * id, which rises and is not given out twice. Several tests also read or write the raw bytes with
 * plain streams, so that the layout on disk is checked apart from the class that maintains it.
 */
#include "storage/RecordFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "checkpoint/CheckpointRecord.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

constexpr int kSize = 40; // a small record: id, then payload

// The first 8 bytes of the 256-byte header area, in the machine's byte order.
struct Header {
    std::int32_t count;
    std::int32_t lastId;
};

// Reads through a stream of its own, not through the mapping. A file that can't be opened gives
// zeros, so zeros alone don't prove that a header was written.
Header ReadHeader(const std::filesystem::path& path) {
    Header h{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    return h;
}

// Leaves the id at 0, as Append supplies it, and puts the tag in the 4 bytes behind it. The tag
// lets a test follow a record's contents independently of its id.
std::vector<std::uint8_t> Record(int tag) {
    std::vector<std::uint8_t> r(kSize, 0);
    std::memcpy(r.data() + 4, &tag, sizeof tag);
    return r;
}

// The index must name an existing record: GetAt returns null for a missing slot and the result is
// not checked here.
int IdAt(const CRecordFile& f, int index) {
    std::int32_t id;
    std::memcpy(&id, f.GetAt(index), sizeof id);
    return id;
}

int TagAt(const CRecordFile& f, int index) {
    std::int32_t tag;
    std::memcpy(&tag, f.GetAt(index) + 4, sizeof tag);
    return tag;
}

class RecordFileTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "r.dat"; }
    // Returns what the file returns: the new record count, or -1 when the record is refused. The
    // id is not the result; use IdAt for it.
    int Append(CRecordFile& f, int tag) {
        auto r = Record(tag);
        return f.Append(r.data());
    }
    test::TempDir dir;
};

TEST_F(RecordFileTest, NewFileHasAnEmptyHeaderAndRoomFor500Records) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetCount(), 0);
    EXPECT_EQ(f.GetLastId(), 0);
    EXPECT_EQ(f.GetNextId(), 1);
    EXPECT_EQ(std::filesystem::file_size(Path()), 256u + 500u * kSize);
    Header h = ReadHeader(Path());
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.lastId, 0);
}

// Builds a file by hand that ends right after its last record, without spare room, to show that
// opening adds the room.
TEST_F(RecordFileTest, ExistingFileOpensWithRoomForItsRecordsAnd500More) {
    {
        std::ofstream out(Path(), std::ios::binary);
        Header h{3, 7};
        out.write(reinterpret_cast<char*>(&h), sizeof h);
        // What follows the two header numbers: 248 more header bytes and 3 records of 40, 368
        // bytes in all. Record i therefore starts at 248 + i * 40 in this buffer and gets id 5, 6
        // or 7, matching the last id 7 in the header.
        std::vector<char> rest(256 - sizeof h + 3 * kSize, 0);
        for (int i = 0; i < 3; ++i) {
            std::int32_t id = 5 + i;
            std::memcpy(rest.data() + 256 - sizeof h + i * kSize, &id, sizeof id);
        }
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    EXPECT_EQ(f.GetCount(), 3);
    EXPECT_EQ(f.GetLastId(), 7);
    // 256 + 503 * 40 = 20,376: the 3 records found plus 500 free slots.
    EXPECT_EQ(std::filesystem::file_size(Path()), 256u + 503u * kSize);
    EXPECT_EQ(f.IndexOfId(6), 1);
    // The new id comes from the header's last id, 7 + 1 = 8, and not from the count, which would
    // give 4.
    Append(f, 0);
    EXPECT_EQ(IdAt(f, 3), 8);
}

TEST_F(RecordFileTest, IdsAreNeverReusedAfterRemovals) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    auto r = Record(11);
    EXPECT_EQ(f.Append(r.data()), 1);
    std::int32_t writtenBack;
    std::memcpy(&writtenBack, r.data(), 4);
    EXPECT_EQ(writtenBack, 1); // the caller's buffer receives the id
    EXPECT_TRUE(f.RemoveAt(0));
    EXPECT_EQ(f.GetCount(), 0);
    // The result 1 is the count, while the record gets id 2. The last id in the header outlives
    // the removed record, and that keeps id 1 from coming back.
    EXPECT_EQ(Append(f, 12), 1);
    EXPECT_EQ(IdAt(f, 0), 2);
    f.Close();
    Header h = ReadHeader(Path());
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.lastId, 2);
}

// A header at the largest id: no wrap to a negative id that the next start
// would refuse; the file says it is full and stays usable for reading.
TEST_F(RecordFileTest, AFileAtTheLargestIdRefusesAppendsAndSaysItIsFull) {
    {
        std::ofstream out(Path(), std::ios::binary);
        // Leaves exactly one id to give out. The record's own id may be far below the last id, as
        // after many removals.
        Header h{1, INT32_MAX - 1};
        out.write(reinterpret_cast<char*>(&h), sizeof h);
        std::vector<char> rest(256 - sizeof h + kSize, 0);
        std::int32_t id = 3;
        std::memcpy(rest.data() + 256 - sizeof h, &id, sizeof id);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    EXPECT_EQ(f.GetNextId(), INT32_MAX);
    EXPECT_EQ(Append(f, 1), 2);
    EXPECT_EQ(IdAt(f, 1), INT32_MAX);
    // -1 stands for "no id left". The refused append below sets the error text but leaves the file
    // open and its count at 2, unlike a failed open.
    EXPECT_EQ(f.GetNextId(), -1);
    EXPECT_EQ(Append(f, 2), -1);
    EXPECT_EQ(f.GetError(), "File(" + Path().string() + ") is full.");
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetCount(), 2);
    f.Close();
    Header h = ReadHeader(Path());
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(h.lastId, INT32_MAX);
    ASSERT_TRUE(f.OpenFile(Path(), kSize)); // the next start still opens it
    EXPECT_EQ(TagAt(f, 1), 1);
}

TEST_F(RecordFileTest, RemoveKeepsOrderAndRemovingTheLastLeavesItsBytes) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    for (int tag = 100; tag < 105; ++tag)
        Append(f, tag);
    // The records behind the removed slot move down by one, so tag 102 is now at index 1.
    ASSERT_TRUE(f.RemoveAt(1));
    std::vector<int> tags;
    for (int i = 0; i < f.GetCount(); ++i)
        tags.push_back(TagAt(f, i));
    EXPECT_EQ(tags, (std::vector<int>{100, 102, 103, 104}));

    // Nothing stands behind the last record, so lowering the count is enough. The bytes remain in
    // the file, and the count alone decides that slot 3 no longer exists.
    ASSERT_TRUE(f.RemoveAt(3));
    EXPECT_EQ(f.GetCount(), 3);
    EXPECT_EQ(f.GetAt(3), nullptr);
    f.Close();
    std::ifstream in(Path(), std::ios::binary);
    // 256 + 3 * 40 + 4 = 380 is the tag of slot 3, just behind its id.
    in.seekg(256 + 3 * kSize + 4);
    std::int32_t stale = 0;
    in.read(reinterpret_cast<char*>(&stale), 4);
    EXPECT_EQ(stale, 104);
}

TEST_F(RecordFileTest, SearchesByIdAcrossGaps) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    EXPECT_EQ(f.IndexOfId(1), -1);
    EXPECT_EQ(f.GetById(1), nullptr);
    f.RemoveById(1); // nothing to remove on an empty store
    EXPECT_EQ(f.GetCount(), 0);

    for (int tag = 1; tag <= 50; ++tag)
        Append(f, tag);
    // Removes 2, 5, 8 and so on up to 50, 17 ids in all, so the remaining 33 have indexes that no
    // longer follow from their ids. Id 3, for example, is now at index 1.
    for (int id = 2; id <= 50; id += 3)
        f.RemoveById(id);
    for (int id = 1; id <= 50; ++id) {
        bool removed = (id - 2) % 3 == 0;
        SCOPED_TRACE(id);
        if (removed) {
            EXPECT_EQ(f.IndexOfId(id), -1);
        } else {
            int index = f.IndexOfId(id);
            ASSERT_GE(index, 0);
            EXPECT_EQ(TagAt(f, index), id);
        }
    }
    // Just below the first id and just above the last, the two ends where a search could run out
    // of the records.
    EXPECT_EQ(f.IndexOfId(0), -1);
    EXPECT_EQ(f.IndexOfId(51), -1);
}

TEST_F(RecordFileTest, SetAtOverwritesInPlaceAndRefusesMissingSlots) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    Append(f, 1);
    Append(f, 2);
    auto r = Record(99);
    // Slot 1 holds id 2; the replacement carries the same id, so the ids stay in ascending order.
    std::int32_t id = 2;
    std::memcpy(r.data(), &id, 4);
    EXPECT_TRUE(f.SetAt(1, r.data()));
    EXPECT_EQ(TagAt(f, 1), 99);
    EXPECT_EQ(f.GetCount(), 2);
    // Index 2 equals the count: SetAt does not extend the file, even by the very next slot.
    EXPECT_FALSE(f.SetAt(2, r.data()));
    EXPECT_FALSE(f.SetAt(-1, r.data()));
    EXPECT_FALSE(f.RemoveAt(2));
    EXPECT_EQ(f.GetLastId(), 2);
}

// After 499 counted changes the file is mapped again with room for 500 more;
// nothing in it changes.
TEST_F(RecordFileTest, RemapsAfter499ChangesWithContentsUnchanged) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    // One change short of the limit, so the file still has its first size.
    for (int i = 0; i < 498; ++i)
        Append(f, i);
    EXPECT_EQ(std::filesystem::file_size(Path()), 256u + 500u * kSize);
    auto before = f.GetAt(0);
    Append(f, 498); // the 499th change
    EXPECT_EQ(f.GetCount(), 499);
    // 256 + 999 * 40 = 40,216: the 499 records present plus 500 free slots.
    EXPECT_EQ(std::filesystem::file_size(Path()), 256u + 999u * kSize);
    (void)before; // the old view is gone; only ids are kept across changes
    for (int i = 0; i < 499; ++i) {
        ASSERT_EQ(IdAt(f, i), i + 1);
        ASSERT_EQ(TagAt(f, i), i);
    }
    // Goes well past the 500 slots of the first mapping. Append keeps returning the count, which
    // equals the id here because nothing was removed.
    for (int i = 499; i < 998; ++i)
        ASSERT_EQ(Append(f, i), i + 1);
    EXPECT_EQ(f.GetLastId(), 998);
    EXPECT_EQ(TagAt(f, 997), 997);
    f.Close();
    CRecordFile again;
    ASSERT_TRUE(again.OpenFile(Path(), kSize));
    EXPECT_EQ(again.GetCount(), 998);
    EXPECT_EQ(TagAt(again, 997), 997);
}

// A closed file answers like an empty one, with count 0 and null records, and refuses appends with
// -1, so callers get a result rather than an access to a mapping that is gone.
TEST_F(RecordFileTest, FlushAndAccessOnAClosedFile) {
    CRecordFile f;
    ASSERT_TRUE(f.OpenFile(Path(), kSize));
    EXPECT_TRUE(f.Flush()); // nothing counted yet
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetCount(), 0);
    EXPECT_EQ(f.GetAt(0), nullptr);
    EXPECT_EQ(Append(f, 1), -1);
}

// Damaged or unreachable files are refused with the text of the step that failed;
// a damaged file is left as it was.
TEST_F(RecordFileTest, OpenFailuresNameThePathAndTheStep) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> header; // written at the start of the file
        std::size_t length;               // total file length
    };
    // The first case claims 10 records in a file with bytes for 9. The huge count would need
    // 2,147,483,647 * 40 bytes, far more than 32 bits can hold, so a size check done in 32 bits
    // could wrap and let it through. The last case has 5 bytes, less than the two header numbers.
    const Case cases[] = {
        {"count beyond the file", {10, 10}, 256 + 9 * kSize},
        {"negative count", {-1, 0}, 256},
        {"negative last id", {0, -5}, 256},
        {"huge count", {0x7fffffff, 0x7fffffff}, 256},
        {"header cut short", {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / (std::string(c.name) + ".dat");
        {
            std::vector<char> bytes(c.length, 0);
            if (!c.header.empty()) // memcpy takes no null source, even for no bytes
                std::memcpy(bytes.data(), c.header.data(), std::min(bytes.size(), c.header.size() * 4));
            // The temporary stream is closed at the end of this statement, so the bytes are in the
            // file before OpenFile looks at it.
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        CRecordFile f;
        EXPECT_FALSE(f.OpenFile(path, kSize));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.GetError(), "File(" + path.string() + ") mapping failed.");
        EXPECT_EQ(f.GetAt(0), nullptr);
        // The size is unchanged, so the header is judged before any room for new records is added.
        EXPECT_EQ(std::filesystem::file_size(path), c.length);
    }

    CRecordFile missing;
    // A missing file is created, but a missing folder is not: this fails in the open step, hence
    // the other error text.
    auto nowhere = dir / "no-folder" / "r.dat";
    EXPECT_FALSE(missing.OpenFile(nowhere, kSize));
    EXPECT_EQ(missing.GetError(), "File(" + nowhere.string() + ") open failed.");
}

// Open of a typed file returns the record count, 0 for a new file, or -1 on failure. The first
// object must still be open when the second one tries.
TEST_F(RecordFileTest, ASecondOpenerOfTheSameFileIsRefused) {
    CShipmentFile first;
    ASSERT_EQ(first.Open(Path()), 0);
    CShipmentFile second;
    EXPECT_EQ(second.Open(Path()), -1);
    EXPECT_EQ(second.GetError(), "File(" + Path().string() + ") open failed.");
}

ShipmentRecord Shipment(const char* waybill, const char* relabel) {
    ShipmentRecord s{};
    SetFieldText(s.cnum, waybill);
    SetFieldText(s.cno, relabel);
    return s;
}

// The four shipments get ids 1 to 4. "SF100" is in ids 1 and 3, and the newer one wins; "SF1001"
// and "sf100" must not match it, nor may the prefix "SF10" match anything. "N1" is in ids 1 and 4,
// so 4 is found.
TEST_F(RecordFileTest, TextFindersCompareExactlyAndPreferTheNewest) {
    CShipmentFile f;
    ASSERT_EQ(f.Open(Path()), 0);
    EXPECT_EQ(f.FindByWaybill("A1"), nullptr);
    for (auto [num, no] : {std::pair{"SF100", "N1"}, {"SF1001", "N2"}, {"SF100", "N3"}, {"sf100", "N1"}}) {
        ShipmentRecord s = Shipment(num, no);
        f.Append(&s);
    }
    ShipmentRecord* found = f.FindByWaybill("SF100");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Packed(found->iid), 3);
    EXPECT_EQ(f.FindByWaybill("SF10"), nullptr);
    ASSERT_NE(f.FindByNewWaybill("N1"), nullptr);
    EXPECT_EQ(f.FindByNewWaybill("N1")->iid, 4);
    EXPECT_EQ(f.FindByNewWaybill("n1"), nullptr);

    CCheckpointFile checks;
    ASSERT_EQ(checks.Open(dir / "c.dat"), 0);
    CheckpointRecord c{};
    SetFieldText(c.waybill, "EC123456");
    checks.Append(&c);
    c.kind = 3;
    // The buffer still holds the id that the first append wrote into it. That record 1 keeps kind
    // 0 shows that the second append made a new record instead of replacing the first.
    checks.Append(&c);
    ASSERT_NE(checks.FindByWaybill("EC123456"), nullptr);
    EXPECT_EQ(checks.FindByWaybill("EC123456")->kind, 3);
    EXPECT_EQ(checks.RecordById(1)->kind, 0);
}

// A field filled to its last byte without a terminator must not be read past.
TEST_F(RecordFileTest, FinderStaysInsideAnUnterminatedField) {
    CShipmentFile f;
    ASSERT_EQ(f.Open(Path()), 0);
    ShipmentRecord s{};
    // Both fields are filled with the same letter, so a finder that ran past cnum would see more
    // than 32 of them. It would then miss the 32-letter text, or accept the 33-letter one.
    std::memset(s.cnum, 'A', sizeof s.cnum);
    std::memset(s.crno, 'A', sizeof s.crno); // the bytes right after cnum
    f.Append(&s);
    std::string full(32, 'A');
    EXPECT_NE(f.FindByWaybill(full.c_str()), nullptr);
    EXPECT_EQ(f.FindByWaybill((full + "A").c_str()), nullptr);
}

GoodsRecord Line(int owner, const char* goods) {
    GoodsRecord g{};
    g.ownerId = owner;
    SetFieldText(g.cgoods, goods);
    return g;
}

// Lines of one owner stand next to each other, and the owner functions work on that run. Here
// owner 7 has index 0, owner 9 indexes 1 to 3 and owner 12 index 4.
TEST_F(RecordFileTest, OwnerRunsAreFoundCopiedAndRemoved) {
    CGoodsFile f;
    ASSERT_EQ(f.Open(Path()), 0);
    for (auto [owner, goods] : {std::pair{7, "a"}, {9, "b1"}, {9, "b2"}, {9, "b3"}, {12, "c"}}) {
        GoodsRecord g = Line(owner, goods);
        f.Append(&g);
    }
    EXPECT_EQ(f.IndexOfOwner(9), 1);
    EXPECT_EQ(f.IndexOfOwner(8), -1);

    std::vector<GoodsRecord> lines(2); // emptied before copying
    // The result is the index just behind the run, not the number of lines: owner 9 ends at index
    // 3, which gives 4. For owner 12, whose run ends the file, it equals the record count, 5.
    EXPECT_EQ(f.CopyByOwner(lines, 9), 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[2].cgoods, "b3");
    EXPECT_EQ(Packed(lines[2].id), 4);

    EXPECT_EQ(f.CopyByOwner(lines, 12), 5);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(f.CopyByOwner(lines, 8), -1); // a shipment without lines
    EXPECT_TRUE(lines.empty());

    // Takes out the whole run and closes the gap, so owner 12 moves from index 4 to index 1.
    f.RemoveByOwner(9);
    EXPECT_EQ(f.GetCount(), 2);
    EXPECT_EQ(Packed(f.RecordAt(0)->ownerId), 7);
    EXPECT_EQ(Packed(f.RecordAt(1)->ownerId), 12);

    CPieceFile pieces;
    ASSERT_EQ(pieces.Open(dir / "p.dat"), 0);
    std::vector<PieceRecord> none;
    EXPECT_EQ(pieces.CopyByOwner(none, 1), -1);
    PieceRecord p{};
    p.ownerId = 1;
    p.iweight = 1500;
    pieces.Append(&p);
    EXPECT_EQ(pieces.CopyByOwner(none, 1), 1);
    EXPECT_EQ(Packed(none.at(0).iweight), 1500);
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// A batch of removals written through once: the same records and header as
// one by one, across a re-mapping, and closing ends the batch.
TEST_F(RecordFileTest, DeferredWriteThroughKeepsEveryChange) {
    {
        // Not closed explicitly: leaving the block destroys f while write-through is still
        // deferred, and that must not lose the last removal.
        CRecordFile f;
        ASSERT_TRUE(f.OpenFile(Path(), kSize));
        for (int i = 0; i < 700; ++i)
            Append(f, i);
        f.SetSyncDeferred(true);
        for (int i = 0; i < 600; ++i) // past the 499th change: re-mapped on the way
            ASSERT_TRUE(f.RemoveAt(0));
        // The re-mapping on the way must not end the batch, so the deferral is still on here.
        EXPECT_TRUE(f.IsSyncDeferred());
        Append(f, 9999);
        f.SetSyncDeferred(false);
        EXPECT_FALSE(f.IsSyncDeferred());
        f.SetSyncDeferred(true);
        // Takes out the record with tag 9999 that was appended above as id 701.
        f.RemoveById(701); // still deferred when the file is closed
    }
    CRecordFile again;
    ASSERT_TRUE(again.OpenFile(Path(), kSize));
    // 700 appended less 600 from the front leaves 100, with ids 601 to 700 and tags 600 to 699.
    // The added and removed record leaves its trace in the last id, 701.
    ASSERT_EQ(again.GetCount(), 100);
    EXPECT_EQ(ReadHeader(Path()).count, 100);
    EXPECT_EQ(TagAt(again, 0), 600);
    EXPECT_EQ(IdAt(again, 0), 601);
    EXPECT_EQ(TagAt(again, 99), 699);
    EXPECT_EQ(again.GetLastId(), 701);
}

} // namespace
} // namespace orvik
