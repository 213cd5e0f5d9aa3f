/*
 * Keeps one file open and locked, with a shared mapping over its start. The usual order is Open,
 * Reserve for the wanted length, then Map; bytes are then changed through the view or WriteAt, and
 * Sync, which needs a mapping, puts both on the disk. Opening or mapping again first drops what
 * was held before.
 */
#include "platform/MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::filesystem::path& path) {
    // Runs before anything can fail, so after a failed Open the object holds no file, not the
    // previous one.
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    // The lock belongs to this open file description, not to the process, so a second open in the
    // same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        m_errno = errno;
        ::close(fd);
        return false;
    }
    // The records are read front to back by the scans and the searches.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    m_errno = 0;
    return true;
}

std::int64_t MappedFile::FileSize() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

long MappedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t length) const {
    if (m_fd < 0)
        return -1;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // pread may deliver less than asked, so the loop goes on from `done`. In a 100-byte file, 20
    // bytes at offset 90 give 10, then 0, and the result is 10.
    while (done < length) {
        ssize_t n = ::pread(m_fd, out + done, length - done, offset + static_cast<std::int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool MappedFile::Reserve(std::size_t length) {
    std::int64_t size = FileSize();
    if (size < 0) {
        m_errno = errno;
        return false;
    }
    // A longer file is left as it is; nothing here shortens it.
    if (static_cast<std::uint64_t>(size) >= length)
        return true;
    static const char zeros[1 << 16] = {};
    for (std::uint64_t at = static_cast<std::uint64_t>(size); at < length;) {
        // Growing from 100000 to 200000 bytes writes 65536 zeros, then the remaining 34464.
        std::size_t n = std::min<std::uint64_t>(sizeof zeros, length - at);
        ssize_t w = ::pwrite(m_fd, zeros, n, static_cast<off_t>(at));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            return false;
        }
        at += static_cast<std::uint64_t>(w);
    }
    return true;
}

bool MappedFile::Map(std::size_t length) {
    // Pointers taken from View() earlier are invalid from here on, even if the new mapping fails.
    Unmap();
    if (m_fd < 0 || length == 0) {
        m_errno = EBADF;
        return false;
    }
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) {
        m_errno = errno;
        return false;
    }
    m_view = static_cast<std::uint8_t*>(p);
    m_length = length;
    return true;
}

void MappedFile::Unmap() {
    if (m_view != nullptr) {
        ::munmap(m_view, m_length);
        m_view = nullptr;
        m_length = 0;
    }
}

bool MappedFile::WriteAt(std::int64_t offset, const void* data, std::size_t length) {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(m_fd, in + done, length - done, offset + static_cast<std::int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool MappedFile::Sync() {
    if (m_view == nullptr)
        return false;
    // Pages changed through the mapping and through WriteAt are the same page
    // cache pages; one data sync writes both through.
    if (::fdatasync(m_fd) != 0) {
        m_errno = errno;
        return false;
    }
    return true;
}

void MappedFile::Close() {
    // Closing a descriptor does not remove its mapping, so the view has to be dropped separately.
    Unmap();
    if (m_fd >= 0) {
        ::close(m_fd); // closing the last descriptor releases the lock
        m_fd = -1;
    }
}

} // namespace orvik
