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

int CRecordFile::RemoveKeys(const std::vector<int>& keys, int keyOffset, bool afterInterruption) {
    if (!m_bOpen || keys.empty() || keyOffset < 0 || keyOffset + 4 > m_nRecordSize)
        return 0;
    const std::size_t size = static_cast<std::size_t>(m_nRecordSize);
    std::uint8_t* base = m_pView + kHeaderSize;
    auto removed = [&](const std::uint8_t* record) {
        return std::binary_search(keys.begin(), keys.end(), ReadInt(record + keyOffset));
    };
    // Every key is read (a line's owner may stand anywhere), but records
    // before the first one removed are not written.
    bool keptAny = false;
    std::int32_t lastKept = 0;
    int write = 0;
    for (int read = 0; read < m_nCount; ++read) {
        std::uint8_t* record = base + static_cast<std::size_t>(read) * size;
        std::int32_t id = ReadInt(record);
        if (removed(record) || (afterInterruption && keptAny && id <= lastKept))
            continue;
        if (write != read) {
            std::uint8_t* slot = base + static_cast<std::size_t>(write) * size;
            // Body first, id last: a slot is a whole record as soon as it carries the new id.
            std::memcpy(slot + 4, record + 4, size - 4);
            std::atomic_signal_fence(std::memory_order_release);
            WriteInt(slot, id);
        }
        keptAny = true;
        lastKept = id;
        ++write;
    }
    int gone = m_nCount - write;
    if (gone == 0)
        return 0;
    m_nCount = write;
    std::atomic_signal_fence(std::memory_order_release);
    WriteInt(m_pView, m_nCount);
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
