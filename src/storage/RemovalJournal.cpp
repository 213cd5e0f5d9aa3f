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

void CRemovalJournal::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_end = 0;
    m_pending.clear();
    m_interrupted = false;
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
            Close();
            return false;
        }
        m_end = kHeaderSize;
        return true;
    }
    // What follows a cut entry is dropped, so that new entries read whole.
    if (contents.wholeBytes != bytes.size() && ::ftruncate(fd, static_cast<off_t>(contents.wholeBytes)) != 0) {
        Close();
        return false;
    }
    m_end = static_cast<std::int64_t>(contents.wholeBytes);
    m_pending.insert(contents.ids.begin(), contents.ids.end());
    m_interrupted = contents.interrupted;
    return true;
}

bool CRemovalJournal::Append(std::int32_t value) {
    if (m_fd < 0)
        return false;
    std::int32_t entry[2] = {value, ~value};
    if (!WriteAll(m_fd, m_end, entry, sizeof entry) || ::fdatasync(m_fd) != 0) {
        // Whatever part of the entry landed is cut off again.
        if (::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) {
        }
        return false;
    }
    m_end += static_cast<std::int64_t>(sizeof entry);
    return true;
}

bool CRemovalJournal::Record(int id) {
    if (id <= 0 || !Append(id))
        return false;
    m_pending.insert(id);
    return true;
}

bool CRemovalJournal::BeginCompaction() {
    if (!Append(0))
        return false;
    m_interrupted = true;
    return true;
}

bool CRemovalJournal::EndCompaction() {
    if (m_fd < 0)
        return false;
    if (::ftruncate(m_fd, static_cast<off_t>(kHeaderSize)) != 0 || ::fdatasync(m_fd) != 0)
        return false;
    m_end = static_cast<std::int64_t>(kHeaderSize);
    m_pending.clear();
    m_interrupted = false;
    return true;
}

int RemoveShipmentsAtOnce(CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces,
                          const std::vector<int>& ids, bool afterInterruption) {
    // Lines first: a shipment whose lines went and whose record stayed is
    // removed again by the next compaction; never the other way round.
    goods.RemoveKeys(ids, recordlayout::kLineOwnerOffset, afterInterruption);
    pieces.RemoveKeys(ids, recordlayout::kLineOwnerOffset, afterInterruption);
    return shipments.RemoveKeys(ids, 0, afterInterruption);
}

bool CompactAccepted(CRemovalJournal& journal, CShipmentFile& shipments, CGoodsFile& goods, CPieceFile& pieces) {
    if (!journal.HasPending())
        return true;
    if (!shipments.IsOpen() || !goods.IsOpen() || !pieces.IsOpen())
        return false;
    bool afterInterruption = journal.Interrupted();
    // The mark lets the next start tell the left-overs of a compaction cut
    // short from records that only a damaged file holds out of order.
    if (!journal.BeginCompaction())
        return false;
    RemoveShipmentsAtOnce(shipments, goods, pieces, journal.PendingIds(), afterInterruption);
    // The ids leave the journal only once the files that no longer hold them are on the disk.
    bool written = goods.WriteThrough() && pieces.WriteThrough() && shipments.WriteThrough();
    return written && journal.EndCompaction();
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
