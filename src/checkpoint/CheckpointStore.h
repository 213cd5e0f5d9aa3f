#pragma once
// The scans of DATA/reccheck.dat as the page and the upload change them: every
// change under the store lock (the upload job reads and removes scans on its
// worker thread), messages only after the lock is released.
//
// The duplicate check asks an index of the waybill numbers instead of reading
// the file: a scanner saves a scan every few hundred milliseconds into a file
// of tens of thousands. The index is rebuilt whenever the file's count or last
// id is not what this store left (someone else changed the file).
//
// Scans the server accepted wait in a journal beside the file (its ids are on
// the disk when RemoveAccepted returns) and leave the file in one compaction
// when the upload ends: removing each at once would move, and write through,
// every later scan once per accepted one. A waiting scan counts as gone for
// everything here, and a run that dies first has it removed at the next open.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "checkpoint/CheckpointRecord.h"
#include "storage/RecordFiles.h"
#include "storage/RemovalJournal.h"

namespace orvik {

class Prompt;

class CheckpointStore {
public:
    static constexpr std::string_view kJournalName = "reccheckacc.dat";

    CheckpointStore(CCheckpointFile& file, std::mutex& storeLock) : m_file(file), m_lock(storeLock) {}

    // Opens the journal of accepted scans beside the file and removes the
    // scans a previous run left in it; false when it cannot be opened
    // (accepted scans then leave the file one by one).
    bool OpenJournal();

    enum class Outcome { Appended, Replaced, Duplicate, Gone, Failed };
    // Saves a built record: refused when another scan has its waybill number;
    // an edited one (id above 0) replaces its slot, refused when that scan is
    // gone; a new one (id 0) is appended and gets its id. Shows the refusal's
    // message through `prompt` (after the lock is released).
    Outcome Save(CheckpointRecord& record, Prompt& prompt);

    // Removes the scan with that id; false when there is none (nothing changes).
    bool Remove(int id);
    // An accepted upload: the scan leaves the file by its id, whether or not a
    // list row still shows it (through the journal when there is one).
    bool RemoveAccepted(int id);
    // Accepted and waiting in the journal for the compaction.
    bool IsAccepted(int id) const { return m_journal && m_journal->IsPending(id); }
    // The compaction of the accepted scans, written through; the upload's end calls it.
    void EndAcceptedBatch();
    // The same on the journal's writer thread: the store lock is held for the
    // removal only, the disk is waited for without it; nothing when the
    // writer runs already (it takes what came meanwhile before it ends).
    void EndAcceptedBatchInBackground();
    // The ids of the scans in file order, accepted ones left out.
    std::vector<int> Ids();

    // A copy of the scan, taken under the lock.
    std::optional<CheckpointRecord> Copy(int id);
    // Copies of every scan in file order.
    std::vector<CheckpointRecord> CopyAll();

    CCheckpointFile& File() { return m_file; }
    std::mutex& Lock() { return m_lock; }

private:
    // The caller holds the lock.
    // Under the lock: a taken batch's scans out of the file, in memory.
    void RemoveTaken(const CRemovalJournal::Batch& batch);
    void EnsureIndex();
    void Rebuild();
    void NoteFile();
    int IdOfWaybill(const std::string& waybill);

    CCheckpointFile& m_file;
    std::mutex& m_lock;
    std::unordered_map<std::string, int> m_byWaybill; // waybill number -> id
    std::unique_ptr<CRemovalJournal> m_journal;
    bool m_indexed = false;
    int m_count = -1;
    int m_lastId = -1;
};

} // namespace orvik
