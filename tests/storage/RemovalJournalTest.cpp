// Accepted shipments leave the three record files in one compaction per
// batch, through the journal of accepted ids; a program killed at any point of
// a batch leaves files from which no accepted shipment can be sent again and
// no other shipment is lost.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"
#include "storage/RemovalJournal.h"
#include "support/Packed.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string WaybillFor(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "W%06d", id);
    return text;
}

// Shipment i (id i) has i % 3 goods lines (0, 1 or 2) and one piece line;
// every line names its shipment in its texts.
struct Store {
    explicit Store(const std::filesystem::path& folder) : folder(folder) {}
    bool Open() {
        return shipments.Open(folder / "recinput.dat") >= 0 && goods.Open(folder / "recgoods.dat") >= 0 &&
               pieces.Open(folder / "recweight.dat") >= 0;
    }
    void Fill(int count) {
        for (CRecordFile* f : {static_cast<CRecordFile*>(&shipments), static_cast<CRecordFile*>(&goods),
                               static_cast<CRecordFile*>(&pieces)})
            f->SetSyncDeferred(true);
        for (int i = 1; i <= count; ++i) {
            ShipmentRecord s{};
            SetFieldText(s.cnum, WaybillFor(i));
            shipments.Append(&s);
            for (int g = 0; g < i % 3; ++g) {
                GoodsRecord line{};
                line.ownerId = s.iid;
                SetFieldText(line.cgoods, WaybillFor(s.iid));
                line.iquantity = g + 1;
                goods.Append(&line);
            }
            PieceRecord piece{};
            piece.ownerId = s.iid;
            SetFieldText(piece.cgoods, WaybillFor(s.iid));
            pieces.Append(&piece);
        }
        for (CRecordFile* f : {static_cast<CRecordFile*>(&shipments), static_cast<CRecordFile*>(&goods),
                               static_cast<CRecordFile*>(&pieces)})
            f->SetSyncDeferred(false);
    }
    std::filesystem::path folder;
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
};

// The three files hold exactly the shipments `kept` (ascending), each whole
// with its own lines, in id order.
void ExpectHolds(Store& store, const std::vector<int>& kept, int lastId) {
    ASSERT_EQ(store.shipments.GetCount(), static_cast<int>(kept.size()));
    EXPECT_EQ(store.shipments.GetLastId(), lastId);
    int goodsAt = 0;
    int piecesAt = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const ShipmentRecord* s = store.shipments.RecordAt(static_cast<int>(i));
        ASSERT_EQ(Packed(s->iid), kept[i]);
        ASSERT_EQ(FieldText(s->cnum), WaybillFor(kept[i]));
        for (int g = 0; g < kept[i] % 3; ++g, ++goodsAt) {
            const GoodsRecord* line = store.goods.RecordAt(goodsAt);
            ASSERT_NE(line, nullptr) << "goods of " << kept[i];
            ASSERT_EQ(Packed(line->ownerId), kept[i]);
            ASSERT_EQ(FieldText(line->cgoods), WaybillFor(kept[i]));
            ASSERT_EQ(Packed(line->iquantity), g + 1);
        }
        const PieceRecord* piece = store.pieces.RecordAt(piecesAt++);
        ASSERT_NE(piece, nullptr) << "piece of " << kept[i];
        ASSERT_EQ(Packed(piece->ownerId), kept[i]);
        ASSERT_EQ(FieldText(piece->cgoods), WaybillFor(kept[i]));
    }
    EXPECT_EQ(store.goods.GetCount(), goodsAt);
    EXPECT_EQ(store.pieces.GetCount(), piecesAt);
    for (const CRecordFile* f : {static_cast<const CRecordFile*>(&store.goods),
                                 static_cast<const CRecordFile*>(&store.pieces)})
        for (int i = 1; i < f->GetCount(); ++i) {
            std::int32_t before;
            std::int32_t after;
            std::memcpy(&before, f->GetAt(i - 1), 4);
            std::memcpy(&after, f->GetAt(i), 4);
            ASSERT_LT(before, after) << "line ids out of order at " << i;
        }
}

// What the independent reader finds: header count, last id and the ids and
// owners of the records, in order.
struct ReadBack {
    int count = -1;
    int lastId = -1;
    std::vector<int> ids;
};

ReadBack ReadWithPython(const char* kind, const std::filesystem::path& file, const char* idField) {
    int status = 0;
    std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/read_records.py " +
                                           kind + " '" + file.string() + "'",
                                       &status);
    EXPECT_EQ(status, 0) << out.substr(0, 2000);
    std::map<std::string, std::string> values = test::KeyValueLines(out);
    ReadBack r;
    r.count = std::stoi(values["count"]);
    r.lastId = std::stoi(values["last_id"]);
    for (int i = 0; i < r.count; ++i)
        r.ids.push_back(std::stoi(values[std::to_string(i) + "." + idField]));
    return r;
}

std::vector<int> Without(int count, const std::set<int>& removed) {
    std::vector<int> kept;
    for (int id = 1; id <= count; ++id)
        if (!removed.contains(id))
            kept.push_back(id);
    return kept;
}

TEST(RemovalJournalTest, ABatchOfRemovalsCompactsOnceAndKeepsTheRestInOrder) {
    const struct {
        const char* name;
        std::vector<int> removed;
    } cases[] = {
        {"none of the ids is there", {41, 99}},
        {"the front", {1, 2, 3, 4, 5}},
        {"the back", {36, 38, 39, 40}},
        {"scattered, some without goods", {2, 3, 7, 12, 13, 14, 30}},
        {"every other", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
        {"all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Store store(dir.path());
        ASSERT_TRUE(store.Open());
        store.Fill(40);
        std::vector<int> removed = c.removed;
        if (removed.empty())
            for (int id = 1; id <= 40; ++id)
                removed.push_back(id);
        CRemovalJournal journal;
        ASSERT_TRUE(journal.Open(CRemovalJournal::PathBeside(store.shipments)));
        // Accepted in any order, some reported twice.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            ASSERT_TRUE(journal.Record(*it));
        ASSERT_TRUE(journal.Record(removed.front()));
        // Until the compaction the files are untouched.
        EXPECT_EQ(store.shipments.GetCount(), 40);
        ASSERT_TRUE(CompactAccepted(journal, store.shipments, store.goods, store.pieces));
        EXPECT_FALSE(journal.HasPending());
        std::set<int> gone(removed.begin(), removed.end());
        std::vector<int> kept = Without(40, gone);
        ExpectHolds(store, kept, 40);

        // The files on the disk say the same to a reader of their own, and so
        // do they after opening again; the journal is empty.
        ReadBack shipments = ReadWithPython("shipment", dir / "recinput.dat", "iid");
        EXPECT_EQ(shipments.count, static_cast<int>(kept.size()));
        EXPECT_EQ(shipments.lastId, 40);
        EXPECT_EQ(shipments.ids, kept);
        ReadBack pieces = ReadWithPython("piece", dir / "recweight.dat", "owner");
        EXPECT_EQ(pieces.ids, kept);
        EXPECT_EQ(std::filesystem::file_size(CRemovalJournal::PathBeside(store.shipments)),
                  CRemovalJournal::kHeaderSize);
        journal.Close();
        for (CRecordFile* f : {static_cast<CRecordFile*>(&store.shipments), static_cast<CRecordFile*>(&store.goods),
                               static_cast<CRecordFile*>(&store.pieces)})
            f->Close();
        Store again(dir.path());
        ASSERT_TRUE(again.Open());
        ExpectHolds(again, kept, 40);
        // Ids are never reused after a compaction.
        ShipmentRecord next{};
        again.shipments.Append(&next);
        EXPECT_EQ(Packed(next.iid), 41);
    }
}

// The user-interface thread compacts in memory and leaves the wait for the
// disk to the journal's writer, which empties the journal after, unless more
// ids came meanwhile.
TEST(RemovalJournalTest, TheWriteThroughOfACompactionCanRunOnTheWriterThread) {
    test::TempDir dir;
    Store store(dir.path());
    ASSERT_TRUE(store.Open());
    store.Fill(30);
    std::mutex lock;
    CRemovalJournal journal;
    ASSERT_TRUE(journal.Open(CRemovalJournal::PathBeside(store.shipments)));
    for (int id : {4, 5, 6})
        ASSERT_TRUE(journal.Record(id));
    CompactAcceptedInBackground(journal, store.shipments, store.goods, store.pieces, lock);
    journal.JoinWriter();
    EXPECT_FALSE(journal.IsPending(5));
    EXPECT_FALSE(store.shipments.IsSyncDeferred());
    EXPECT_EQ(std::filesystem::file_size(CRemovalJournal::PathBeside(store.shipments)), CRemovalJournal::kHeaderSize);
    ExpectHolds(store, Without(30, {4, 5, 6}), 30);

    // While the writer waits for the store lock, more ids come: it takes them
    // too before it ends.
    ASSERT_TRUE(journal.Record(9));
    {
        std::lock_guard held(lock);
        CompactAcceptedInBackground(journal, store.shipments, store.goods, store.pieces, lock);
        ASSERT_TRUE(journal.Record(12));
        CompactAcceptedInBackground(journal, store.shipments, store.goods, store.pieces, lock); // runs already
    }
    journal.JoinWriter();
    EXPECT_FALSE(journal.HasPending());
    ExpectHolds(store, Without(30, {4, 5, 6, 9, 12}), 30);
    journal.Close();
    ASSERT_TRUE(journal.Open(CRemovalJournal::PathBeside(store.shipments)));
    EXPECT_FALSE(journal.IsPending(9) || journal.IsPending(12));
}

TEST(RemovalJournalTest, TheJournalReadsWholeEntriesOnly) {
    auto entry = [](std::int32_t v) {
        std::string bytes(8, '\0');
        std::int32_t words[2] = {v, ~v};
        std::memcpy(bytes.data(), words, 8);
        return bytes;
    };
    const std::string magic(CRemovalJournal::kMagic);
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> ids;
        bool interrupted;
        bool recognised;
        std::size_t whole;
    } cases[] = {
        {"empty file", "", {}, false, false, 0},
        {"another file's bytes", "ORVKXXXX" + entry(5), {}, false, false, 0},
        {"header only", magic, {}, false, true, 8},
        {"two ids", magic + entry(5) + entry(9), {5, 9}, false, true, 24},
        {"a cut last entry", magic + entry(5) + entry(9).substr(0, 5), {5}, false, true, 16},
        {"a torn entry ends it", magic + entry(5) + "\x09\0\0\0\0\0\0\0" + entry(7), {5}, false, true, 16},
        {"a negative id ends it", magic + entry(5) + entry(-3) + entry(7), {5}, false, true, 16},
        {"a compaction begun", magic + entry(5) + entry(0), {5}, true, true, 24},
        {"ids after a compaction begun", magic + entry(5) + entry(0) + entry(8), {5, 8}, true, true, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalContents read = CRemovalJournal::Read(
            std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
        EXPECT_EQ(read.ids, c.ids);
        EXPECT_EQ(read.interrupted, c.interrupted);
        EXPECT_EQ(read.recognised, c.recognised);
        EXPECT_EQ(read.wholeBytes, c.whole);

        // Opening keeps what reads whole and appends after it.
        test::TempDir dir;
        auto path = dir / "recaccept.dat";
        std::ofstream(path, std::ios::binary) << c.bytes;
        CRemovalJournal journal;
        ASSERT_TRUE(journal.Open(path));
        std::set<int> distinct(c.ids.begin(), c.ids.end());
        EXPECT_EQ(journal.PendingIds(), std::vector<int>(distinct.begin(), distinct.end()));
        ASSERT_TRUE(journal.Record(11));
        journal.Close();
        ASSERT_TRUE(journal.Open(path));
        EXPECT_TRUE(journal.IsPending(11));
        EXPECT_EQ(journal.Interrupted(), c.interrupted);
    }
}

// The states a compaction killed midway leaves, made by hand: kept records
// moved down, the slots behind them holding records already handled (one of
// them half overwritten), the header count as it was, and the journal's mark.
TEST(RemovalJournalTest, ACompactionCutShortIsFinishedByTheNextStart) {
    // A compaction moves the kept records down, each slot written with id 0
    // first and its id last. Killed part way, it leaves whole records moved,
    // then one slot torn: the new body under the old id or under id 0.
    struct Case {
        const char* name;
        std::vector<int> removed;
        int moved;      // slots that took their new record whole
        int tornSlot;   // the next slot: the body of its new record...
        int tornSource; // ...taken from this slot...
        std::int32_t tornId; // ...and this id (0, or the old one left standing)
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"old id over a new body", {2, 3}, 2, 3, 5, 4, {1, 4, 5, 6, 7, 8, 9, 10}},
        {"id 0 over a new body", {2, 3}, 2, 3, 5, 0, {1, 4, 5, 6, 7, 8, 9, 10}},
        {"id 0 in the first slot", {1, 2}, 0, 0, 2, 0, {3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        {
            Store store(dir.path());
            ASSERT_TRUE(store.Open());
            store.Fill(10);
            int gap = static_cast<int>(c.removed.size());
            int first = c.tornSlot - c.moved;
            for (int slot = first; slot < c.tornSlot; ++slot)
                std::memcpy(store.shipments.GetAt(slot), store.shipments.GetAt(slot + gap), 4000);
            std::vector<std::uint8_t> body(store.shipments.GetAt(c.tornSource),
                                           store.shipments.GetAt(c.tornSource) + 4000);
            std::memcpy(store.shipments.GetAt(c.tornSlot) + 4, body.data() + 4, 4000 - 4);
            std::memcpy(store.shipments.GetAt(c.tornSlot), &c.tornId, 4);
            store.shipments.WriteThrough();
            CRemovalJournal journal;
            ASSERT_TRUE(journal.Open(CRemovalJournal::PathBeside(store.shipments)));
            for (int id : c.removed)
                ASSERT_TRUE(journal.Record(id));
            ASSERT_TRUE(journal.BeginCompaction());
        }
        Store store(dir.path());
        ASSERT_TRUE(store.Open());
        ASSERT_EQ(store.shipments.GetCount(), 10);
        ASSERT_TRUE(ReplayRemovalJournal(store.shipments, store.goods, store.pieces));
        ExpectHolds(store, c.expected, 10);
        CRemovalJournal journal;
        ASSERT_TRUE(journal.Open(CRemovalJournal::PathBeside(store.shipments)));
        EXPECT_FALSE(journal.HasPending());
        EXPECT_FALSE(journal.Interrupted());
    }
}

// A process stopped between the two writes of a chunk (ids 0 written, the
// real ids not yet) at the 1st, 2nd, 5th and 20th chunk written: the
// next start keeps every record that was not accepted. The gaps are small
// (every third shipment goes), so a chunk is as short as its gap.
TEST(RemovalJournalTest, AStopBetweenTheTwoWritesOfAChunkLosesNoRecord) {
    constexpr int kShipments = 900;
    for (int stopAt : {1, 2, 5, 20}) {
        SCOPED_TRACE("stopped at chunk write " + std::to_string(stopAt));
        test::TempDir dir;
        {
            Store store(dir.path());
            ASSERT_TRUE(store.Open());
            store.Fill(kShipments);
        }
        std::set<int> accepted;
        for (int id = 2; id <= kShipments; id += 3)
            accepted.insert(id);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static int calls = 0;
            static int stop = 0;
            stop = stopAt;
            CRecordFile::s_compactionProbe = [] {
                if (++calls == stop)
                    _exit(7);
            };
            Store store(dir.path());
            CRemovalJournal journal;
            if (!store.Open() || !journal.Open(CRemovalJournal::PathBeside(store.shipments)))
                _exit(2);
            for (int id : accepted)
                if (!journal.Record(id))
                    _exit(3);
            _exit(CompactAccepted(journal, store.shipments, store.goods, store.pieces) ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7) << "the probe was not reached";
        Store store(dir.path());
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(ReplayRemovalJournal(store.shipments, store.goods, store.pieces));
        ExpectHolds(store, Without(kShipments, accepted), kShipments);
    }
}

// Without an interrupted compaction a record out of id order (which only a
// damaged file holds) is kept: the rule that drops left-overs is not applied.
TEST(RemovalJournalTest, AnOrdinaryCompactionKeepsRecordsOutOfOrder) {
    test::TempDir dir;
    Store store(dir.path());
    ASSERT_TRUE(store.Open());
    store.Fill(6);
    // Slot 4 (id 5) carries id 2 instead.
    std::int32_t two = 2;
    std::memcpy(store.shipments.GetAt(4), &two, 4);
    EXPECT_EQ(store.shipments.RemoveKeys({3}, 0), 1);
    ASSERT_EQ(store.shipments.GetCount(), 5);
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Packed(store.shipments.RecordAt(i)->iid));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 2, 6}));
}

// The child accepts 500 of 1,500 shipments as the upload does: each id into
// the journal, and a compaction after every 50 (as when results pause) and at
// the end. It reports each id on a pipe once the journal holds it, and the
// start and end of each compaction. The first round runs to its end; in the
// others the parent kills it, by turns at a random moment of the batch and
// inside a compaction (the child stops itself between the two writes of a
// chunk, at a random one of the compactions' chunk writes, and the parent
// kills it there); then it starts again on the files the child left.
TEST(RemovalJournalTest, KilledAnywhereInABatchNeverLeavesAnAcceptedShipmentNorLosesAnother) {
    constexpr int kShipments = 1500;
    constexpr int kRounds = 11;
    constexpr std::int32_t kCompactionStart = -1, kCompactionEnd = -2, kStopped = -3;
    constexpr std::int32_t kWritesBase = -100; // kWritesBase - n: the run made n chunk writes in compactions
    std::mt19937 random(20261215);
    long long batchMicros = 0;
    int chunkWrites = 0;
    int killedInCompaction = 0;
    int stoppedInCompaction = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir dir;
        {
            Store store(dir.path());
            ASSERT_TRUE(store.Open());
            store.Fill(kShipments);
        }
        // Every third shipment, from a random start, in list order.
        std::vector<int> upload;
        for (int id = 1 + static_cast<int>(random() % 3); id <= kShipments && upload.size() < 500; id += 3)
            upload.push_back(id);
        const bool stopInside = round > 0 && round % 2 == 0;
        // Within the first four fifths of the writes the whole batch made: a
        // batch from another start makes a few writes more or fewer.
        const int stopAt =
            stopInside ? 1 + static_cast<int>(random() % static_cast<unsigned>(std::max(1, chunkWrites * 4 / 5))) : 0;

        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            static int writes = 0;
            static int stop = 0;
            static int out = -1;
            stop = stopAt;
            out = pipeFds[1];
            CRecordFile::s_compactionProbe = [] {
                if (++writes != stop)
                    return;
                const std::int32_t mark = kStopped;
                (void)::write(out, &mark, sizeof mark);
                for (;;)
                    ::pause();
            };
            Store store(dir.path());
            CRemovalJournal journal;
            if (!store.Open() || !journal.Open(CRemovalJournal::PathBeside(store.shipments)))
                _exit(2);
            for (std::size_t i = 0; i < upload.size(); ++i) {
                if (!journal.Record(upload[i]))
                    _exit(3);
                std::int32_t id = upload[i];
                if (::write(pipeFds[1], &id, sizeof id) != sizeof id)
                    _exit(4);
                if ((i + 1) % 50 == 0) {
                    (void)::write(pipeFds[1], &kCompactionStart, sizeof kCompactionStart);
                    if (!CompactAccepted(journal, store.shipments, store.goods, store.pieces))
                        _exit(5);
                    (void)::write(pipeFds[1], &kCompactionEnd, sizeof kCompactionEnd);
                }
            }
            const std::int32_t count = kWritesBase - writes;
            (void)::write(pipeFds[1], &count, sizeof count);
            _exit(0);
        }
        ::close(pipeFds[1]);
        std::set<int> accepted;
        bool inCompaction = false;
        bool stopped = false;
        auto readReports = [&](bool untilStopped) {
            std::int32_t value;
            while (::read(pipeFds[0], &value, sizeof value) == sizeof value) {
                if (value > 0)
                    accepted.insert(value);
                else if (value == kCompactionStart || value == kCompactionEnd)
                    inCompaction = value == kCompactionStart;
                else if (value == kStopped)
                    stopped = true;
                else if (value <= kWritesBase)
                    chunkWrites = kWritesBase - value;
                if (untilStopped && stopped)
                    return;
            }
        };
        auto started = std::chrono::steady_clock::now();
        if (stopInside) {
            readReports(true);
            ASSERT_TRUE(stopped) << "the child ended before chunk write " << stopAt;
            ::kill(child, SIGKILL);
        } else if (round > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<long long>(1, batchMicros)));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        if (round == 0)
            batchMicros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                started)
                              .count();
        readReports(false);
        ::close(pipeFds[0]);
        if (round == 0)
            ASSERT_GT(chunkWrites, 0) << "a whole batch made no chunk write in its compactions";
        killedInCompaction += inCompaction ? 1 : 0;
        stoppedInCompaction += stopInside && inCompaction ? 1 : 0;
        // The id after the last one reported may or may not have reached the journal.
        int maybe = accepted.size() < upload.size() ? upload[accepted.size()] : 0;

        // The next start.
        Store store(dir.path());
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(ReplayRemovalJournal(store.shipments, store.goods, store.pieces));
        std::set<int> gone = accepted;
        if (maybe != 0 && store.shipments.IndexOfId(maybe) < 0)
            gone.insert(maybe);
        std::vector<int> kept = Without(kShipments, gone);
        ExpectHolds(store, kept, kShipments);
        // What the next upload would offer: nothing accepted, read by the independent reader.
        ReadBack read = ReadWithPython("shipment", dir / "recinput.dat", "iid");
        EXPECT_EQ(read.count, static_cast<int>(kept.size()));
        EXPECT_EQ(read.lastId, kShipments);
        EXPECT_EQ(read.ids, kept);
        RecordProperty("round" + std::to_string(round) + "_accepted", static_cast<int>(accepted.size()));
    }
    RecordProperty("killed_in_compaction", killedInCompaction);
    RecordProperty("batch_microseconds", static_cast<int>(batchMicros));
    // Every stop between the two writes of a chunk was a kill inside a compaction.
    EXPECT_EQ(stoppedInCompaction, (kRounds - 1) / 2);
    EXPECT_GE(killedInCompaction, stoppedInCompaction);
}

} // namespace
} // namespace orvik
