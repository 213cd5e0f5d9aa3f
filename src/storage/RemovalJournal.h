#pragma once
// The journal of accepted shipments (DATA/recaccept.dat): the ids of shipments
// the server accepted whose records may still stand in the shipment, goods and
// piece files. The upload does not move the files for every accepted shipment;
// it writes the id here and compacts the three files once per batch. The
// entry is in the file (and survives the process) when Record returns; a
// thread of the journal waits for the disk meanwhile, so the upload goes on
// with the next shipment. The compaction's mark is written through before the
// files change, and with it every id before it. A program that dies before the compaction
// leaves the ids here, and the next start (or the next compaction) removes
// them: a shipment the server accepted is never offered for upload again.
//
//   offset 0  8 bytes "ORVKACC1"
//   offset 8  entries of 8 bytes: int32 value, int32 its bitwise complement
//             value > 0  a shipment id the server accepted
//             value 0    a compaction of the ids before it began
//
// An entry whose second word is not the complement of the first (a write cut
// short) ends the journal; opening cuts the file back to what reads whole.
// The journal is emptied only after the compacted files were written through.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "storage/RecordFiles.h"

namespace orvik {

struct JournalContents {
    std::vector<int> ids;        // accepted ids, in journal order, repeats kept
    bool interrupted = false;    // a compaction began and did not finish
    std::size_t wholeBytes = 0;  // length of the part that reads whole (header included)
    bool recognised = false;     // the header is the journal's
};

class CRemovalJournal {
public:
    static constexpr std::string_view kFileName = "recaccept.dat";
    static constexpr std::string_view kMagic = "ORVKACC1";
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kEntrySize = 8;

    CRemovalJournal() = default;
    ~CRemovalJournal();
    CRemovalJournal(const CRemovalJournal&) = delete;
    CRemovalJournal& operator=(const CRemovalJournal&) = delete;

    // Opens (creating) the journal and reads what it holds. A file that is not
    // a journal is started afresh.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const;
    static std::filesystem::path PathBeside(const CShipmentFile& shipments) {
        return shipments.GetPath().parent_path() / kFileName;
    }

    // Every operation takes the journal's own lock: the user-interface thread
    // records ids without waiting for the store lock that a compaction holds.

    // Appends an accepted id (written through by the journal's sync thread);
    // false when it could not (the caller then removes the shipment at once).
    // After the sync thread failed, an id is written through before it returns.
    bool Record(int id);
    // Accepted and either still in the files or compacted out of them while
    // the disk has not been waited for.
    bool IsPending(int id) const;
    // Ids waiting for a compaction.
    bool HasPending() const;
    bool HasUnwritten() const;
    std::vector<int> PendingIds() const;
    // The last compaction began and did not finish.
    bool Interrupted() const;

    // A compaction's share of the journal: its mark written, the pending ids
    // taken (they stay pending until the journal is emptied).
    struct Batch {
        std::vector<int> ids;
        bool afterInterruption = false;
        std::uint64_t generation = 0;
        bool begun = false;
    };
    Batch TakeForCompaction();
    // Empties the journal once the files are written through, unless ids were
    // recorded after `generation` (the next compaction empties it then).
    bool EndCompaction(std::uint64_t generation);
    bool BeginCompaction(); // the mark alone (tests make the states of a cut compaction with it)

    // The writer thread, one at a time: false when one runs already (it takes
    // what was recorded meanwhile before it ends).
    bool StartWriter(std::function<void()> work);
    // For the writer: ends it unless ids came meanwhile (then it goes on).
    bool WriterMayEnd();
    void WriterEnded();
    void JoinWriter();
    std::uint64_t Generation() const;

    // The reader of the journal's bytes (used by Open; outside bytes).
    static JournalContents Read(std::span<const std::uint8_t> bytes);

private:
    bool Append(std::int32_t value, bool writeThrough = true);
    bool Truncate();
    void StopSyncer();
    void SyncLoop();
    mutable std::mutex m_lock;
    int m_fd = -1;
    std::int64_t m_end = 0;
    std::set<int> m_pending;
    std::set<int> m_unwritten;
    bool m_interrupted = false;
    bool m_writing = false;
    std::uint64_t m_generation = 0;
    std::thread m_writer;
    // The sync thread: it writes through the entries Record appended.
    std::thread m_syncer;
    std::condition_variable m_syncWanted;
    bool m_unsynced = false;
    bool m_stopSyncer = false;
    bool m_syncFailed = false;
};

// Removes the shipments `ids` (sorted ascending) and their goods and piece
// lines: one pass over each file (CRecordFile::RemoveKeys). Returns the number
// of shipment records removed.
int RemoveShipmentsAtOnce(CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces,
                          const std::vector<int>& ids, bool afterInterruption = false);

// Removes what the journal holds from the three files, writes them through and
// empties the journal. True when nothing is left pending. The start-up runs it
// on the journal beside the files; the upload at the end of every batch.
//
// Until the journal is emptied it keeps the ids, so a program that dies
// meanwhile removes them at its next start.
// The caller holds the store lock (or is alone with the files).
bool CompactAccepted(CRemovalJournal& journal, CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces);
// The same on the journal's writer thread, which takes the store lock for the
// compaction and waits for the disk without it; nothing when the writer runs
// already (it compacts what came meanwhile before it ends). The caller does
// not hold the store lock.
void CompactAcceptedInBackground(CRemovalJournal& journal, CShipmentFile& shipments, CGoodsFile& goods,
                                 CPieceFile& pieces, std::mutex& storeLock);
// The writer's loop of any journal. Under `storeLock`: the writer ends when
// `filesOpen` says no; else `removeTaken` takes a batch's ids out of its
// files in memory and returns the files to wait for on the disk. The disk is
// waited for without the lock; the ids leave the journal once every file is
// on it. Nothing when the writer runs already.
void CompactOnWriter(CRemovalJournal& journal, std::mutex& storeLock, std::function<bool()> filesOpen,
                     std::function<std::vector<std::filesystem::path>(const CRemovalJournal::Batch& batch)> removeTaken);

// At start: opens the journal beside the shipment file, compacts what a
// program that died mid-batch left in it, and closes it. False only when the
// journal holds ids it could not clear.
bool ReplayRemovalJournal(CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces);

} // namespace orvik
