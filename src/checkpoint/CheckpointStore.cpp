/*
 * Keeps the scans in the record file, with an index from waybill number to id beside it that is
 * built on demand and rebuilt when the file's count or last id no longer match those noted. m_lock
 * guards file and index; the index helpers don't take it and rely on their caller. A scan whose
 * removal is journaled is passed over by lookups and copies while its record still stands in the
 * file, until EndAcceptedBatch or its background form takes the batch out.
 */
#include "checkpoint/CheckpointStore.h"

#include <algorithm>
#include <cstring>

#include "checkpoint/CheckpointScan.h"
#include "common/FieldToText.h"
#include "platform/Prompt.h"
#include "storage/RecordText.h"

namespace orvik {

void CheckpointStore::Rebuild() {
    m_byWaybill.clear();
    const int count = m_file.GetCount();
    m_byWaybill.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    // Later scans win, as the file's own search finds the newest.
    for (int i = 0; i < count; ++i) {
        const CheckpointRecord* r = m_file.RecordAt(i);
        if (!IsAccepted(r->id))
            m_byWaybill[std::string(FieldText(r->waybill))] = r->id;
    }
    m_indexed = true;
    NoteFile();
}

void CheckpointStore::NoteFile() {
    m_count = m_file.GetCount();
    m_lastId = m_file.GetLastId();
}

// A replacement in place changes neither count nor last id and goes unnoticed here, so Save
// corrects the map itself.
void CheckpointStore::EnsureIndex() {
    if (!m_indexed || m_count != m_file.GetCount() || m_lastId != m_file.GetLastId())
        Rebuild();
}

int CheckpointStore::IdOfWaybill(const std::string& waybill) {
    EnsureIndex();
    auto it = m_byWaybill.find(waybill);
    if (it == m_byWaybill.end())
        return -1;
    // The entry is checked against the file: an index that went wrong costs a
    // rebuild, never a wrong answer.
    const CheckpointRecord* r = m_file.RecordById(it->second);
    if (r != nullptr && FieldText(r->waybill) == waybill && !IsAccepted(r->id))
        return r->id;
    Rebuild();
    it = m_byWaybill.find(waybill);
    return it == m_byWaybill.end() ? -1 : it->second;
}

CheckpointStore::Outcome CheckpointStore::Save(CheckpointRecord& record, Prompt& prompt) {
    Outcome outcome;
    {
        std::lock_guard lock(m_lock);
        const std::string waybill(FieldText(record.waybill));
        // This also brings the index up to date, so the NoteFile at the end can't pass off a stale
        // index as current.
        const int same = IdOfWaybill(waybill);
        // A scan may keep its own number: editing id 7 finds 7 and passes, while a new scan with
        // id 0 and the same number is a duplicate.
        if (same >= 0 && same != record.id) {
            outcome = Outcome::Duplicate;
        } else if (record.id > 0) {
            const int index = IsAccepted(record.id) ? -1 : m_file.IndexOfId(record.id);
            if (index < 0) {
                outcome = Outcome::Gone;
            } else {
                const CheckpointRecord* old = m_file.RecordAt(index);
                // Copied out before SetAt writes over the record.
                std::string oldWaybill(FieldText(old->waybill));
                if (!m_file.SetAt(index, &record)) {
                    outcome = Outcome::Failed;
                } else {
                    outcome = Outcome::Replaced;
                    if (oldWaybill != waybill)
                        m_byWaybill.erase(oldWaybill);
                    m_byWaybill[waybill] = record.id;
                }
            }
        } else {
            record.id = 0;
            if (m_file.Append(&record) < 0) {
                outcome = Outcome::Failed;
            } else {
                outcome = Outcome::Appended;
                m_byWaybill[waybill] = record.id;
            }
        }
        NoteFile();
    }
    // Shown after the lock is released: a message may wait for the operator, and other threads
    // would wait for the store as long.
    switch (outcome) {
    case Outcome::Duplicate: prompt.Message(kCheckpointDuplicateText, kFieldErrorCaption, PromptIcon::Error); break;
    case Outcome::Gone: prompt.Message(kCheckpointGoneText, kFieldErrorCaption, PromptIcon::Error); break;
    case Outcome::Failed: prompt.Message(kCheckpointWriteFailedText, kFieldErrorCaption, PromptIcon::Error); break;
    default: break;
    }
    return outcome;
}

bool CheckpointStore::Remove(int id) {
    if (id <= 0)
        return false;
    std::lock_guard lock(m_lock);
    EnsureIndex();
    const int index = IsAccepted(id) ? -1 : m_file.IndexOfId(id);
    if (index < 0)
        return false;
    std::string waybill(FieldText(m_file.RecordAt(index)->waybill));
    bool removed = m_file.RemoveAt(index);
    if (removed) {
        auto it = m_byWaybill.find(waybill);
        // Two records can share a number, and the index holds the later one. Removing the earlier,
        // say 5 when the entry says 9, must leave the entry alone.
        if (it != m_byWaybill.end() && it->second == id)
            m_byWaybill.erase(it);
    }
    NoteFile();
    return removed;
}

std::optional<CheckpointRecord> CheckpointStore::Copy(int id) {
    std::lock_guard lock(m_lock);
    const CheckpointRecord* r = IsAccepted(id) ? nullptr : m_file.RecordById(id);
    if (r == nullptr)
        return std::nullopt;
    // A copy, because the pointer leads to the file's own record, which may change once the lock
    // is gone.
    CheckpointRecord copy;
    std::memcpy(&copy, r, sizeof copy);
    return copy;
}

std::vector<CheckpointRecord> CheckpointStore::CopyAll() {
    std::lock_guard lock(m_lock);
    std::vector<CheckpointRecord> all;
    all.reserve(static_cast<std::size_t>(std::max(m_file.GetCount(), 0)));
    for (int i = 0; i < m_file.GetCount(); ++i)
        if (const CheckpointRecord* r = m_file.RecordAt(i); !IsAccepted(r->id))
            std::memcpy(&all.emplace_back(), r, sizeof(CheckpointRecord));
    return all;
}

std::vector<int> CheckpointStore::Ids() {
    std::lock_guard lock(m_lock);
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(std::max(m_file.GetCount(), 0)));
    for (int i = 0; i < m_file.GetCount(); ++i)
        if (int id = m_file.RecordAt(i)->id; !IsAccepted(id))
            ids.push_back(id);
    return ids;
}

bool CheckpointStore::OpenJournal() {
    if (!m_file.IsOpen())
        return false;
    auto journal = std::make_unique<CRemovalJournal>();
    if (!journal->Open(m_file.GetPath().parent_path() / kJournalName))
        return false;
    m_journal = std::move(journal);
    EndAcceptedBatch(); // what a run that died left
    return true;
}

// With a journal the scan is only noted as gone and its record stays in the file for the batch.
// Without one, or when noting fails, Remove takes it out directly; that call stands outside the
// guard's block because Remove locks m_lock itself.
bool CheckpointStore::RemoveAccepted(int id) {
    if (id <= 0)
        return false;
    if (m_journal) {
        std::lock_guard lock(m_lock);
        if (m_journal->IsPending(id) || m_file.IndexOfId(id) < 0)
            return false; // reported again, or gone already
        if (m_journal->Record(id)) {
            // Count and last id haven't changed, so EnsureIndex wouldn't notice by itself.
            m_indexed = false; // rebuilt without it when next asked
            return true;
        }
    }
    return Remove(id);
}

void CheckpointStore::RemoveTaken(const CRemovalJournal::Batch& batch) {
    std::vector<int> keys = batch.ids;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    m_file.RemoveKeys(keys, 0, batch.afterInterruption);
}

void CheckpointStore::EndAcceptedBatchInBackground() {
    if (!m_journal)
        return;
    CompactOnWriter(*m_journal, m_lock, [this] { return m_file.IsOpen(); },
                    [this](const CRemovalJournal::Batch& batch) {
                        // The deferral is ended below only if it was begun here; one already
                        // running stays in force.
                        const bool deferred = m_file.IsSyncDeferred();
                        m_file.SetSyncDeferred(true); // the writer waits for the disk, without the lock
                        RemoveTaken(batch);
                        if (!deferred)
                            m_file.EndSyncDeferralWrittenElsewhere();
                        // The map still lists what it held before the batch, and NoteFile alone
                        // would make it look current.
                        m_indexed = false;
                        NoteFile();
                        return std::vector<std::filesystem::path>{m_file.GetPath()};
                    });
}

void CheckpointStore::EndAcceptedBatch() {
    if (!m_journal)
        return;
    // Joined before locking: waiting for the writer with the lock held could leave each waiting
    // for the other.
    m_journal->JoinWriter(); // it takes the store lock
    std::lock_guard lock(m_lock);
    if (!m_journal->HasPending() && !m_journal->HasUnwritten())
        return;
    CRemovalJournal::Batch batch = m_journal->TakeForCompaction();
    // Not begun with nothing pending is a different case: an earlier batch is still unwritten, and
    // only the write below remains to be done.
    if (!batch.begun && m_journal->HasPending())
        return; // the mark could not be written: the ids stay for the next time
    if (batch.begun)
        RemoveTaken(batch);
    // A batch taken now is closed under its own generation, a leftover one under the journal's
    // current. If WriteThrough fails, neither is closed.
    const std::uint64_t generation = batch.begun ? batch.generation : m_journal->Generation();
    // The ids leave the journal only once the file without them is on the disk.
    if (m_file.WriteThrough())
        m_journal->EndCompaction(generation);
    m_indexed = false;
    NoteFile();
}

} // namespace orvik
