#include "storage/RemovalJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orvik {

namespace {

std::int32_t ReadInt(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool WriteAll(int fd, std::int64_t offset, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        bytes += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

CRemovalJournal::~CRemovalJournal() { Close(); }

namespace {
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

void CRemovalJournal::StopSyncer() {
    {
        std::lock_guard lock(m_lock);
        m_stopSyncer = true;
    }
    m_syncWanted.notify_all();
    if (m_syncer.joinable())
        m_syncer.join();
    std::lock_guard lock(m_lock);
    m_stopSyncer = false;
    if (m_unsynced && m_fd >= 0)
        ::fdatasync(m_fd);
    m_unsynced = false;
    m_syncFailed = false;
}

void CRemovalJournal::SyncLoop() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_syncWanted.wait(lock, [this] { return m_unsynced || m_stopSyncer; });
        if (m_stopSyncer)
            return;
        m_unsynced = false;
        int fd = m_fd; // closed only after this thread was joined
        lock.unlock();
        bool synced = ::fdatasync(fd) == 0;
        lock.lock();
        if (!synced)
            m_syncFailed = true;
    }
}

void CRemovalJournal::Close() {
    JoinWriter();
    StopSyncer();
    std::lock_guard lock(m_lock);
    CloseFd(m_fd);
    m_end = 0;
    m_pending.clear();
    m_unwritten.clear();
    m_interrupted = false;
}

bool CRemovalJournal::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

JournalContents CRemovalJournal::Read(std::span<const std::uint8_t> bytes) {
    JournalContents contents;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic.data(), kHeaderSize) != 0)
        return contents;
    contents.recognised = true;
    std::size_t at = kHeaderSize;
    for (; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        std::int32_t value = ReadInt(bytes.data() + at);
        std::int32_t check = ReadInt(bytes.data() + at + 4);
        if (check != ~value || value < 0)
            break;
        // Every compaction that finishes empties the journal: a mark in it
        // is one that did not.
        if (value == 0)
            contents.interrupted = true;
        else
            contents.ids.push_back(value);
    }
    contents.wholeBytes = at;
    return contents;
}

bool CRemovalJournal::Open(const std::filesystem::path& path) {
    Close();
    std::lock_guard lock(m_lock);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // A journal holds a few bytes per shipment; anything far larger is not one.
        std::size_t size = static_cast<std::size_t>(std::min<off_t>(st.st_size, 64 << 20));
        bytes.resize(size);
        ssize_t n = ::pread(fd, bytes.data(), size, 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    JournalContents contents = Read(bytes);
    m_fd = fd;
    if (!contents.recognised) {
        // Empty, or not a journal: start it afresh.
        if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, 0, kMagic.data(), kHeaderSize) || ::fdatasync(fd) != 0) {
            CloseFd(m_fd);
            return false;
        }
        m_end = kHeaderSize;
        return true;
    }
    // What follows a cut entry is dropped, so that new entries read whole.
    if (contents.wholeBytes != bytes.size() && ::ftruncate(fd, static_cast<off_t>(contents.wholeBytes)) != 0) {
        CloseFd(m_fd);
        return false;
    }
    m_end = static_cast<std::int64_t>(contents.wholeBytes);
    m_pending.insert(contents.ids.begin(), contents.ids.end());
    m_interrupted = contents.interrupted;
    return true;
}

bool CRemovalJournal::Append(std::int32_t value, bool writeThrough) {
    if (m_fd < 0)
        return false;
    ++m_generation;
    std::int32_t entry[2] = {value, ~value};
    // A sync covers every entry before it: the sync thread has nothing left.
    if (!WriteAll(m_fd, m_end, entry, sizeof entry) || (writeThrough && ::fdatasync(m_fd) != 0)) {
        // Whatever part of the entry landed is cut off again.
        if (::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) {
        }
        return false;
    }
    m_end += static_cast<std::int64_t>(sizeof entry);
    if (writeThrough) {
        m_unsynced = false;
        m_syncFailed = false;
    }
    return true;
}

bool CRemovalJournal::Record(int id) {
    {
        std::lock_guard lock(m_lock);
        // After a failed sync the disk is waited for here, so that the failure
        // reaches the caller.
        bool behind = !m_syncFailed;
        if (id <= 0 || !Append(id, !behind))
            return false;
        m_pending.insert(id);
        if (!behind)
            return true;
        m_unsynced = true;
        if (!m_syncer.joinable())
            m_syncer = std::thread([this] { SyncLoop(); });
    }
    m_syncWanted.notify_one();
    return true;
}

bool CRemovalJournal::IsPending(int id) const {
    std::lock_guard lock(m_lock);
    return m_pending.contains(id) || m_unwritten.contains(id);
}

bool CRemovalJournal::HasPending() const {
    std::lock_guard lock(m_lock);
    return !m_pending.empty();
}

bool CRemovalJournal::HasUnwritten() const {
    std::lock_guard lock(m_lock);
    return !m_unwritten.empty();
}

std::vector<int> CRemovalJournal::PendingIds() const {
    std::lock_guard lock(m_lock);
    std::vector<int> ids(m_pending.begin(), m_pending.end());
    ids.insert(ids.end(), m_unwritten.begin(), m_unwritten.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool CRemovalJournal::Interrupted() const {
    std::lock_guard lock(m_lock);
    return m_interrupted;
}

bool CRemovalJournal::BeginCompaction() {
    std::lock_guard lock(m_lock);
    if (!Append(0))
        return false;
    m_interrupted = true;
    return true;
}

CRemovalJournal::Batch CRemovalJournal::TakeForCompaction() {
    std::lock_guard lock(m_lock);
    Batch batch;
    if (m_pending.empty())
        return batch;
    // The mark lets the next start tell the left-overs of a compaction cut
    // short from records that only a damaged file holds out of order.
    if (!Append(0))
        return batch;
    batch.begun = true;
    batch.afterInterruption = m_interrupted;
    batch.ids.assign(m_pending.begin(), m_pending.end());
    batch.generation = m_generation;
    m_unwritten.insert(m_pending.begin(), m_pending.end());
    m_pending.clear();
    // The compaction follows under the store lock: once it is done the page
    // cache holds it whole, whenever the program dies.
    m_interrupted = false;
    return batch;
}

bool CRemovalJournal::Truncate() {
    if (m_fd < 0)
        return false;
    if (::ftruncate(m_fd, static_cast<off_t>(kHeaderSize)) != 0 || ::fdatasync(m_fd) != 0)
        return false;
    m_end = static_cast<std::int64_t>(kHeaderSize);
    m_unwritten.clear();
    m_interrupted = false;
    return true;
}

bool CRemovalJournal::EndCompaction(std::uint64_t generation) {
    std::lock_guard lock(m_lock);
    if (generation != m_generation)
        return true; // ids came after the compaction: the next one empties the journal
    return Truncate();
}

bool CRemovalJournal::StartWriter(std::function<void()> work) {
    std::lock_guard lock(m_lock);
    if (m_writing)
        return false;
    if (m_writer.joinable())
        m_writer.join(); // it ended already
    m_writing = true;
    m_writer = std::thread(std::move(work));
    return true;
}

bool CRemovalJournal::WriterMayEnd() {
    std::lock_guard lock(m_lock);
    if (!m_pending.empty())
        return false;
    m_writing = false;
    return true;
}

void CRemovalJournal::WriterEnded() {
    std::lock_guard lock(m_lock);
    m_writing = false;
}

std::uint64_t CRemovalJournal::Generation() const {
    std::lock_guard lock(m_lock);
    return m_generation;
}

void CRemovalJournal::JoinWriter() {
    std::thread writer;
    {
        std::lock_guard lock(m_lock);
        writer = std::move(m_writer);
    }
    if (writer.joinable())
        writer.join();
}

int RemoveShipmentsAtOnce(CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces,
                          const std::vector<int>& ids, bool afterInterruption) {
    // Lines first: a shipment whose lines went and whose record stayed is
    // removed again by the next compaction; never the other way round.
    goods.RemoveKeys(ids, recordlayout::kLineOwnerOffset, afterInterruption);
    pieces.RemoveKeys(ids, recordlayout::kLineOwnerOffset, afterInterruption);
    return shipments.RemoveKeys(ids, 0, afterInterruption);
}

namespace {

// Under the store lock: the batch's ids out of the three files, in memory only.
void CompactTaken(const CRemovalJournal::Batch& batch, CShipmentFile& shipments, CGoodsFile& goods,
                  CPieceFile& pieces) {
    CRecordFile* files[] = {&goods, &pieces, &shipments};
    bool deferred[3];
    for (int i = 0; i < 3; ++i) {
        deferred[i] = files[i]->IsSyncDeferred();
        files[i]->SetSyncDeferred(true); // the disk is waited for by the caller
    }
    RemoveShipmentsAtOnce(shipments, goods, pieces, batch.ids, batch.afterInterruption);
    for (int i = 0; i < 3; ++i)
        if (!deferred[i])
            files[i]->EndSyncDeferralWrittenElsewhere();
}

} // namespace

bool CompactAccepted(CRemovalJournal& journal, CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces) {
    if (!journal.HasPending() && !journal.HasUnwritten())
        return true;
    if (!shipments.IsOpen() || !goods.IsOpen() || !pieces.IsOpen())
        return false;
    CRemovalJournal::Batch batch = journal.TakeForCompaction();
    if (batch.begun)
        CompactTaken(batch, shipments, goods, pieces);
    else if (journal.HasPending())
        return false; // the mark could not be written
    // (Without a batch the ids were compacted before and only the write-through was missing.)
    std::uint64_t generation = batch.begun ? batch.generation : journal.Generation();
    // The ids leave the journal only once the files that no longer hold them are on the disk.
    for (CRecordFile* file : {static_cast<CRecordFile*>(&goods), static_cast<CRecordFile*>(&pieces),
                              static_cast<CRecordFile*>(&shipments)})
        if (!file->WriteThrough())
            return false;
    return journal.EndCompaction(generation);
}

void CompactAcceptedInBackground(CRemovalJournal& journal, CShipmentFile& shipments, CGoodsFile& goods,
                                 CPieceFile& pieces, std::mutex& storeLock) {
    CompactOnWriter(
        journal, storeLock, [&] { return shipments.IsOpen() && goods.IsOpen() && pieces.IsOpen(); },
        [&shipments, &goods, &pieces](const CRemovalJournal::Batch& batch) {
            CompactTaken(batch, shipments, goods, pieces);
            return std::vector<std::filesystem::path>{goods.GetPath(), pieces.GetPath(), shipments.GetPath()};
        });
}

void CompactOnWriter(CRemovalJournal& journal, std::mutex& storeLock, std::function<bool()> filesOpen,
                     std::function<std::vector<std::filesystem::path>(const CRemovalJournal::Batch& batch)> removeTaken) {
    if (!journal.HasPending())
        return;
    journal.StartWriter([&journal, &storeLock, filesOpen = std::move(filesOpen), removeTaken = std::move(removeTaken)] {
        do {
            CRemovalJournal::Batch batch;
            std::vector<std::filesystem::path> paths;
            {
                std::lock_guard lock(storeLock);
                if (!filesOpen()) {
                    journal.WriterEnded();
                    return;
                }
                batch = journal.TakeForCompaction();
                if (!batch.begun)
                    continue; // taken by another compaction meanwhile
                paths = removeTaken(batch);
            }
            bool written = true;
            for (const std::filesystem::path& path : paths) {
                int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                written = written && fd >= 0 && ::fdatasync(fd) == 0;
                if (fd >= 0)
                    ::close(fd);
            }
            if (written)
                journal.EndCompaction(batch.generation);
        } while (!journal.WriterMayEnd());
    });
}

bool ReplayRemovalJournal(CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces) {
    std::filesystem::path path = CRemovalJournal::PathBeside(shipments);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    CRemovalJournal journal;
    if (!journal.Open(path))
        return false;
    return CompactAccepted(journal, shipments, goods, pieces);
}

} // namespace orvik
