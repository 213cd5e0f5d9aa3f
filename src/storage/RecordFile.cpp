#include "storage/RecordFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace orvik {

namespace {

std::int32_t ReadInt(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteInt(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, sizeof v); }

} // namespace

bool FieldEquals(const std::uint8_t* field, int fieldSize, const char* text) {
    std::size_t n = std::strlen(text);
    return FieldLength(field, fieldSize) == n && std::memcmp(field, text, n) == 0;
}

std::size_t FieldLength(const std::uint8_t* field, int fieldSize) {
    return strnlen(reinterpret_cast<const char*>(field), static_cast<std::size_t>(fieldSize));
}

CRecordFile::CRecordFile() { Reset(); m_nRecordSize = 0; }

CRecordFile::~CRecordFile() { Close(); }

void CRecordFile::Reset() {
    m_nChanges = 1;
    m_pView = nullptr;
    m_nCount = 0;
    m_nLastId = 0;
    m_bOpen = false;
}

void CRecordFile::Close() {
    SetSyncDeferred(false);
    m_hFile.Close();
    Reset();
}

bool CRecordFile::OpenFile(const std::filesystem::path& path, int recordSize) {
    m_nRecordSize = recordSize;
    m_szPath = path;
    return OpenMapping();
}

bool CRecordFile::Fail(const char* format) {
    char text[1024];
    std::snprintf(text, sizeof text, format, m_szPath.c_str());
    m_szError = text;
    m_hFile.Close();
    Reset();
    return false;
}

bool CRecordFile::OpenMapping() {
    m_nChanges = 1;
    if (m_nRecordSize < static_cast<int>(sizeof(std::int32_t)))
        return Fail("File(%s) open failed.");
    // A re-mapping keeps the file (and its lock) open; only a first mapping opens it.
    if (!m_hFile.IsFileOpen() && !m_hFile.Open(m_szPath))
        return Fail("File(%s) open failed.");

    std::int64_t size = m_hFile.FileSize();
    if (size < 0)
        return Fail("File(%s) open failed.");
    std::int32_t count = 0;
    std::int32_t lastId = 0;
    if (size > 0) {
        std::uint8_t header[8];
        if (m_hFile.ReadAt(0, header, sizeof header) != static_cast<long>(sizeof header))
            return Fail("File(%s) mapping failed.");
        count = ReadInt(header);
        lastId = ReadInt(header + 4);
    }
    // A damaged header must not make the mapping smaller than the records it
    // claims, nor claim records the file never held.
    if (count < 0 || lastId < 0 ||
        (count > 0 && size < kHeaderSize + static_cast<std::int64_t>(count) * m_nRecordSize))
        return Fail("File(%s) mapping failed.");

    std::size_t length = (static_cast<std::size_t>(count) + kSpareSlots) * static_cast<std::size_t>(m_nRecordSize) + kHeaderSize;
    if (!m_hFile.Reserve(length))
        return Fail("File(%s) mapping failed.");
    if (!m_hFile.Map(length))
        return Fail("File(%s) mapview failed(0).");

    m_pView = m_hFile.View();
    m_nCount = count;
    m_nLastId = lastId;
    m_bOpen = true;
    return true;
}

bool CRecordFile::IsOpen() const { return m_bOpen; }

int CRecordFile::GetCount() const { return m_nCount; }

std::uint8_t* CRecordFile::GetAt(int index) const {
    if (!m_bOpen || index < 0 || index >= m_nCount)
        return nullptr;
    return m_pView + kHeaderSize + static_cast<std::size_t>(index) * static_cast<std::size_t>(m_nRecordSize);
}

int CRecordFile::Append(void* record) {
    if (!m_bOpen)
        return -1;
    std::size_t slotEnd = kHeaderSize + (static_cast<std::size_t>(m_nCount) + 1) * static_cast<std::size_t>(m_nRecordSize);
    if (slotEnd > m_hFile.ViewLength())
        return -1;
    // Ids are never reused, so a file whose last id is the largest int takes
    // no more records; it stays open and readable.
    if (m_nLastId == INT32_MAX) {
        char text[1024];
        std::snprintf(text, sizeof text, "File(%s) is full.", m_szPath.c_str());
        m_szError = text;
        return -1;
    }
    // Written through the file, not the mapping: the mapping sees the same
    // bytes, and an append costs no write faults on pages the last flush cleaned.
    std::int32_t id = m_nLastId + 1;
    WriteInt(static_cast<std::uint8_t*>(record), id);
    if (!m_hFile.WriteAt(static_cast<std::int64_t>(slotEnd) - m_nRecordSize, record,
                         static_cast<std::size_t>(m_nRecordSize)))
        return -1;
    // The last id goes first: a process killed between the two header writes
    // leaves an id skipped, never one that a later Append would issue again.
    std::int32_t header[2] = {m_nCount + 1, id};
    if (!m_hFile.WriteAt(4, &header[1], 4) || !m_hFile.WriteAt(0, &header[0], 4))
        return -1;
    m_nLastId = id;
    m_nCount += 1;
    m_nChanges += 1;
    Flush();
    return m_nCount;
}

bool CRecordFile::RemoveAt(int index) {
    std::uint8_t* slot = GetAt(index);
    if (slot == nullptr)
        return false;
    std::size_t after = static_cast<std::size_t>(m_nCount - index - 1) * static_cast<std::size_t>(m_nRecordSize);
    std::memmove(slot, slot + m_nRecordSize, after);
    m_nCount -= 1;
    WriteInt(m_pView, m_nCount);
    m_nChanges += 1;
    Flush();
    return true;
}

bool CRecordFile::SetAt(int index, const void* record) {
    std::uint8_t* slot = GetAt(index);
    if (slot == nullptr)
        return false;
    std::memcpy(slot, record, static_cast<std::size_t>(m_nRecordSize));
    m_nChanges += 1;
    Flush();
    return true;
}

bool CRecordFile::Flush() {
    if (m_nChanges <= 1)
        return true;
    if (!m_bOpen || m_pView == nullptr || !m_hFile.IsFileOpen())
        return false;
    if (m_nChanges < kRemapChanges) {
        if (m_bSyncDeferred) {
            m_bUnsynced = true;
            return true;
        }
        return m_hFile.Sync();
    }
    // Re-map for 500 more records. The change that brought us here is written
    // through first, like every other counted change.
    m_hFile.Sync();
    m_bUnsynced = false;
    m_hFile.Unmap();
    Reset();
    return OpenMapping();
}

void CRecordFile::SetSyncDeferred(bool deferred) {
    m_bSyncDeferred = deferred;
    if (!deferred && m_bUnsynced) {
        m_bUnsynced = false;
        if (m_bOpen && m_hFile.IsFileOpen())
            m_hFile.Sync();
    }
}

bool CRecordFile::WriteThrough() {
    if (!m_bOpen || !m_hFile.IsFileOpen())
        return false;
    m_bUnsynced = false;
    return m_hFile.Sync();
}

int CRecordFile::IndexOfId(int id) const {
    int lo = 0;
    int hi = m_nCount - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int midId = ReadInt(GetAt(mid));
        if (midId == id)
            return mid;
        if (midId > id)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

std::uint8_t* CRecordFile::GetById(int id) const { return GetAt(IndexOfId(id)); }

void CRecordFile::RemoveById(int id) {
    int index = IndexOfId(id);
    if (index >= 0)
        RemoveAt(index);
}

void (*CRecordFile::s_compactionProbe)() = nullptr;

int CRecordFile::RemoveKeys(const std::vector<int>& keys, int keyOffset, bool afterInterruption) {
    if (!m_bOpen || keys.empty() || keyOffset < 0 || keyOffset + 4 > m_nRecordSize)
        return 0;
    const std::size_t size = static_cast<std::size_t>(m_nRecordSize);
    const std::uint8_t* base = m_pView + kHeaderSize;
    auto removed = [&](const std::uint8_t* record) {
        return std::binary_search(keys.begin(), keys.end(), ReadInt(record + keyOffset));
    };
    // The kept records move forward through the file (pwrite), not through the
    // mapping: storing into mapped pages that the last sync cleaned takes a
    // write fault per page, about forty times slower for a big file. They go
    // in chunks through a buffer, each chunk twice: first with id 0 in every
    // slot, then whole. A process killed in the middle thus leaves no slot that
    // carries a new id over a body not wholly written; the replay drops ids of
    // 0 and ids not above the last kept one. A chunk is never longer than the
    // gap its records close, so its first write covers none of the records it
    // moves: until their ids are written, each one still stands whole where it was.
    const int perChunk = std::max<int>(1, static_cast<int>(kCompactionChunk / size));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(perChunk) * size);
    int chunkFirst = 0; // slot of the chunk's first record
    int inChunk = 0;
    int chunkLimit = perChunk;
    bool throughMapping = false; // after a failed write: the old, slower way
    auto storeInMapping = [&](int slotIndex, const std::uint8_t* record) {
        std::uint8_t* slot = m_pView + kHeaderSize + static_cast<std::size_t>(slotIndex) * size;
        // Body first, id last: a slot is a whole record as soon as it carries the new id.
        std::memcpy(slot + 4, record + 4, size - 4);
        std::atomic_signal_fence(std::memory_order_release);
        WriteInt(slot, ReadInt(record));
    };
    auto writeChunk = [&] {
        if (inChunk == 0)
            return;
        const std::int64_t offset = static_cast<std::int64_t>(kHeaderSize + static_cast<std::size_t>(chunkFirst) * size);
        const std::size_t length = static_cast<std::size_t>(inChunk) * size;
        std::vector<std::int32_t> ids(static_cast<std::size_t>(inChunk));
        for (int i = 0; i < inChunk; ++i) {
            std::uint8_t* record = chunk.data() + static_cast<std::size_t>(i) * size;
            ids[static_cast<std::size_t>(i)] = ReadInt(record);
            WriteInt(record, 0);
        }
        bool written = m_hFile.WriteAt(offset, chunk.data(), length);
        if (written && s_compactionProbe != nullptr)
            s_compactionProbe();
        for (int i = 0; i < inChunk; ++i)
            WriteInt(chunk.data() + static_cast<std::size_t>(i) * size, ids[static_cast<std::size_t>(i)]);
        written = written && m_hFile.WriteAt(offset, chunk.data(), length);
        if (!written) {
            throughMapping = true;
            for (int i = 0; i < inChunk; ++i)
                storeInMapping(chunkFirst + i, chunk.data() + static_cast<std::size_t>(i) * size);
        }
        chunkFirst += inChunk;
        inChunk = 0;
    };
    // Every key is read (a line's owner may stand anywhere), but records
    // before the first one removed are not written. The records are read in
    // blocks through the file too, which spares the faults of a mapping not
    // yet touched; a block is read whole before any slot in it is written.
    std::vector<std::uint8_t> block(chunk.size());
    bool keptAny = false;
    std::int32_t lastKept = 0;
    int write = 0;
    for (int blockFirst = 0; blockFirst < m_nCount; blockFirst += perChunk) {
        const int inBlock = std::min(perChunk, m_nCount - blockFirst);
        const std::size_t blockBytes = static_cast<std::size_t>(inBlock) * size;
        const std::uint8_t* records = base + static_cast<std::size_t>(blockFirst) * size;
        if (!throughMapping &&
            m_hFile.ReadAt(static_cast<std::int64_t>(kHeaderSize + static_cast<std::size_t>(blockFirst) * size),
                           block.data(), blockBytes) == static_cast<long>(blockBytes))
            records = block.data();
        for (int i = 0; i < inBlock; ++i) {
            const int read = blockFirst + i;
            const std::uint8_t* record = records + static_cast<std::size_t>(i) * size;
            std::int32_t id = ReadInt(record);
            if (removed(record) || (afterInterruption && (id <= 0 || (keptAny && id <= lastKept))))
                continue;
            if (write != read) {
                if (throughMapping) {
                    storeInMapping(write, record);
                } else {
                    if (inChunk == 0) {
                        chunkFirst = write;
                        chunkLimit = std::min(perChunk, read - write); // the gap, at least 1
                    }
                    // Every slot written lies before the record read.
                    std::memcpy(chunk.data() + static_cast<std::size_t>(inChunk) * size, record, size);
                    if (++inChunk == chunkLimit)
                        writeChunk();
                }
            }
            keptAny = true;
            lastKept = id;
            ++write;
        }
    }
    writeChunk();
    int gone = m_nCount - write;
    if (gone == 0)
        return 0;
    m_nCount = write;
    std::int32_t count = m_nCount;
    if (throughMapping || !m_hFile.WriteAt(0, &count, 4)) {
        std::atomic_signal_fence(std::memory_order_release);
        WriteInt(m_pView, m_nCount);
    }
    m_nChanges += 1;
    Flush();
    return gone;
}

std::uint8_t* CRecordFile::FindLastByText(int fieldOffset, int fieldSize, const char* text) const {
    for (int i = m_nCount - 1; i >= 0; --i) {
        std::uint8_t* record = GetAt(i);
        if (FieldEquals(record + fieldOffset, fieldSize, text))
            return record;
    }
    return nullptr;
}

int CRecordFile::OwnerAt(int index) const { return ReadInt(GetAt(index) + kOwnerOffset); }

int CRecordFile::IndexOfOwner(int ownerId) const {
    for (int i = 0; i < m_nCount; ++i)
        if (OwnerAt(i) == ownerId)
            return i;
    return -1;
}

void CRecordFile::RemoveByOwner(int ownerId) {
    for (int i = IndexOfOwner(ownerId); i >= 0; i = IndexOfOwner(ownerId))
        RemoveAt(i);
}

} // namespace orvik
