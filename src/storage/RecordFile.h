#pragma once
// A file of fixed-size records behind a 256-byte header, mapped into memory.
//
//   offset 0  int32  record count
//   offset 4  int32  last issued record id (never lowered, so ids are never reused)
//   offset 8  248 bytes reserved, zero
//   offset 256       record i at 256 + i * record size, then zero-filled spare slots
//
// Every record begins with its int32 id, issued by Append as last id + 1, so the
// records stand in ascending id order and can be searched by id with a binary
// search. The mapping always leaves room for 500 more records; the file is
// re-mapped (and grown) after 499 counted changes, so Append needs no capacity
// test of its own. Every counted change is written through to the disk at once.
//
// The files have no lock of their own: the program's store lock serialises
// changes made from different threads.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/MappedFile.h"

namespace orvik {

class CRecordFile {
public:
    static constexpr int kHeaderSize = 256;
    static constexpr int kSpareSlots = 500;
    // Counted changes after which Flush re-maps instead of writing through.
    static constexpr int kRemapChanges = 500;
    // Bytes moved per write when RemoveKeys closes the gaps.
    static constexpr std::size_t kCompactionChunk = std::size_t{1} << 20;

    CRecordFile();
    virtual ~CRecordFile();
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;

    // Stores the record size and the path, then maps the file.
    bool OpenFile(const std::filesystem::path& path, int recordSize);

    // Address of record `index` inside the mapping, or null outside 0..count-1.
    // Valid until the next change of the file (Append, RemoveAt, SetAt, or a
    // re-mapping in Flush). A caller may change the record in place and Flush.
    virtual std::uint8_t* GetAt(int index) const;
    virtual int GetCount() const;
    // Opens and maps the file; on failure m_szError holds one of
    // "File(%s) open failed.", "File(%s) mapping failed.", "File(%s) mapview failed(0).".
    virtual bool OpenMapping();
    virtual bool IsOpen() const;
    // Issues the next id into the caller's buffer (offset 0), adds the record at
    // the end and returns the new count; -1 when the file is not open or full
    // (its last id is the largest int: GetError says "File(%s) is full.").
    virtual int Append(void* record);
    // Removes record `index`, keeping the order of the rest. False for an index
    // outside the records or a closed file.
    virtual bool RemoveAt(int index);
    // Overwrites slot `index` with a whole record (the caller keeps the slot's id).
    virtual bool SetAt(int index, const void* record);
    virtual bool Flush();
    // While deferred, counted changes are not written through one by one (a
    // batch of removals would otherwise write the moved records again for
    // each one); ending the deferral, and closing, write them through once.
    void SetSyncDeferred(bool deferred);
    bool IsSyncDeferred() const { return m_bSyncDeferred; }
    // Writes every change made so far to the disk now, deferred or not.
    bool WriteThrough();
    // Ends a deferral without writing through: the caller has the file
    // written through elsewhere (another thread opening the same path).
    void EndSyncDeferralWrittenElsewhere() { m_bSyncDeferred = false; m_bUnsynced = false; }

    int GetLastId() const { return m_nLastId; }
    // -1 when the file is full.
    int GetNextId() const { return m_nLastId == INT32_MAX ? -1 : m_nLastId + 1; }

    int IndexOfId(int id) const;
    std::uint8_t* GetById(int id) const;
    void RemoveById(int id);

    // Removes, in one pass over the file, every record whose int32 at
    // `keyOffset` (0: its id; 4: a line's owner) is one of `keys` (sorted
    // ascending), keeping the order of the rest: one counted change however
    // many records go, where RemoveAt would move the later records once per
    // removal. Returns the number removed (0 when the file is closed).
    //
    // A process killed in the middle leaves the header count as it was and
    // the kept records moved down in front of records that were already
    // handled; each record is moved body first (with id 0) and id last, so a
    // slot holds its old id, id 0 or a whole new record. Running the same
    // removal again with `afterInterruption` finishes it: a record whose id is
    // 0 or not above the last one kept is then such a left-over and goes too. (Without it,
    // records out of id order, which only a damaged file holds, are kept.)
    int RemoveKeys(const std::vector<int>& keys, int keyOffset, bool afterInterruption = false);
    // Called by RemoveKeys between the two writes of a chunk (tests stop a
    // process there); null in the program.
    static void (*s_compactionProbe)();

    // Unmaps and closes the file (the destructor does the same).
    void Close();

    const std::string& GetError() const { return m_szError; }
    const std::filesystem::path& GetPath() const { return m_szPath; }
    int GetRecordSize() const { return m_nRecordSize; }

    // Typed view of a record; R is the record's packed layout.
    template <class R>
    R* At(int index) const {
        return reinterpret_cast<R*>(GetAt(index));
    }

protected:
    // What every file class's Open does: the record count, or -1 with the
    // reason in GetError().
    int OpenCounted(const std::filesystem::path& path, int recordSize) {
        return OpenFile(path, recordSize) ? GetCount() : -1;
    }

    // Searches shared by the file classes. Texts are zero-terminated GBK inside
    // fixed fields; "equal" is an exact byte comparison.
    std::uint8_t* FindLastByText(int fieldOffset, int fieldSize, const char* text) const;

    // Goods and piece lines: the int32 at offset 4 is the owning shipment's id and
    // the lines of one shipment stand together in one unbroken run.
    static constexpr int kOwnerOffset = 4;
    int OwnerAt(int index) const;
    int IndexOfOwner(int ownerId) const;
    void RemoveByOwner(int ownerId);
    // Replaces `lines` with copies of the owner's run; returns the index just
    // past the last copied record, or -1 when the owner has none.
    template <class Line>
    int CopyByOwner(std::vector<Line>& lines, int ownerId) const;

    int m_nChanges;
    MappedFile m_hFile;         // the open, locked file and its mapping
    std::uint8_t* m_pView;      // base of the mapping (the header); null when closed
    int m_nCount;
    int m_nLastId;
    bool m_bOpen;
    std::string m_szError;
    int m_nRecordSize;
    std::filesystem::path m_szPath;
    bool m_bSyncDeferred = false;
    bool m_bUnsynced = false;

private:
    void Reset();
    bool Fail(const char* format);
};

// Exact comparison of a fixed field's zero-terminated text with `text`.
bool FieldEquals(const std::uint8_t* field, int fieldSize, const char* text);
// Length of a fixed field's text: up to its terminator, never past the field.
std::size_t FieldLength(const std::uint8_t* field, int fieldSize);

template <class Line>
int CRecordFile::CopyByOwner(std::vector<Line>& lines, int ownerId) const {
    static_assert(std::is_trivially_copyable_v<Line>);
    lines.clear();
    if (static_cast<int>(sizeof(Line)) != m_nRecordSize)
        return -1;
    int i = IndexOfOwner(ownerId);
    if (i < 0)
        return -1;
    for (; i < m_nCount && OwnerAt(i) == ownerId; ++i) {
        Line& line = lines.emplace_back();
        std::memcpy(&line, GetAt(i), sizeof(Line));
    }
    return i;
}

} // namespace orvik
