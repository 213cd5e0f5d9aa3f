#pragma once
// The scans of DATA/reccheck.dat as the page and the upload change them: every
// change under the store lock (the upload job reads and removes scans on its
// worker thread), messages only after the lock is released.
//
// The duplicate check asks an index of the waybill numbers instead of reading
// the file: a scanner saves a scan every few hundred milliseconds into a file
// of tens of thousands. The index is rebuilt whenever the file's count or last
// id is not what this store left (someone else changed the file).

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "checkpoint/CheckpointRecord.h"
#include "storage/RecordFiles.h"

namespace orvik {

class Prompt;

class CheckpointStore {
public:
    CheckpointStore(CCheckpointFile& file, std::mutex& storeLock) : m_file(file), m_lock(storeLock) {}

    enum class Outcome { Appended, Replaced, Duplicate, Gone, Failed };
    // Saves a built record: refused when another scan has its waybill number;
    // an edited one (id above 0) replaces its slot, refused when that scan is
    // gone; a new one (id 0) is appended and gets its id. Shows the refusal's
    // message through `prompt` (after the lock is released).
    Outcome Save(CheckpointRecord& record, Prompt& prompt);

    // Removes the scan with that id; false when there is none (nothing changes).
    bool Remove(int id);
    // An accepted upload: the scan leaves the file by its id, whether or not a
    // list row still shows it.
    bool RemoveAccepted(int id) { return Remove(id); }

    // A copy of the scan, taken under the lock.
    std::optional<CheckpointRecord> Copy(int id);
    // Copies of every scan in file order.
    std::vector<CheckpointRecord> CopyAll();

    CCheckpointFile& File() { return m_file; }
    std::mutex& Lock() { return m_lock; }

private:
    // The caller holds the lock.
    void EnsureIndex();
    void Rebuild();
    void NoteFile();
    int IdOfWaybill(const std::string& waybill);

    CCheckpointFile& m_file;
    std::mutex& m_lock;
    std::unordered_map<std::string, int> m_byWaybill; // waybill number -> id
    bool m_indexed = false;
    int m_count = -1;
    int m_lastId = -1;
};

} // namespace orvik
