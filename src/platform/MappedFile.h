#pragma once
// A file held open for the whole run and mapped into memory, shared with the
// page cache so that changes through the mapping are the file's contents.
//
// Opening takes an exclusive, non-blocking advisory lock on the file: a second
// opener (another running copy of the program, or a second object in this one)
// is refused, which is what keeps two programs from changing the same records.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvik {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens read-write, creating the file when missing, and locks it.
    // False when the file cannot be opened or another opener holds it;
    // ErrorNumber() tells why.
    bool Open(const std::filesystem::path& path);
    bool IsFileOpen() const { return m_fd >= 0; }

    // Current length of the file in bytes, -1 on failure.
    std::int64_t FileSize() const;

    // Reads up to `length` bytes at `offset` without the mapping; returns the
    // number of bytes read (short at the end of the file), -1 on failure.
    long ReadAt(std::int64_t offset, void* buffer, std::size_t length) const;

    // Makes sure the file is at least `length` bytes long. The new room is
    // written with zeros, not left as a hole: a full disk is reported here
    // instead of killing the program on its first write through the mapping,
    // and later writes into it change no block allocation that a sync would
    // have to commit.
    bool Reserve(std::size_t length);

    // Maps `length` bytes from the start of the file, read-write and shared.
    // The file must already be that long (see Reserve).
    bool Map(std::size_t length);
    void Unmap();
    bool IsMapped() const { return m_view != nullptr; }

    // Writes `length` bytes at `offset` through the file rather than the
    // mapping: the mapping sees them at once (both are the page cache), and no
    // write fault is taken on pages the last Sync made clean.
    bool WriteAt(std::int64_t offset, const void* data, std::size_t length);

    // Writes every change of the file, through the mapping or WriteAt, to the
    // disk and waits for it.
    bool Sync();

    // Unmaps (the kernel keeps every change) and closes, releasing the lock.
    void Close();

    std::uint8_t* View() const { return m_view; }
    std::size_t ViewLength() const { return m_length; }
    int ErrorNumber() const { return m_errno; }

private:
    int m_fd = -1;
    std::uint8_t* m_view = nullptr;
    std::size_t m_length = 0;
    int m_errno = 0;
};

} // namespace orvik
