/*
 * Wraps an in-memory file whose descriptor lives as long as the object; writes and reads pass
 * explicit offsets, so the descriptor's own file position plays no part.
 */
#include "MemoryFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

namespace fuzz {

MemoryFile::MemoryFile(const char* name) : m_fd(memfd_create(name, MFD_CLOEXEC))
{
    if (m_fd < 0) {
        perror("memfd_create");
        abort();
    }
    // The path resolves per process and holds only while the descriptor is open, so it must not
    // outlive this object.
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile()
{
    close(m_fd);
}

void MemoryFile::write(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(ftruncate(m_fd, 0) == 0, "memory file truncate");
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        // A partial write continues at done; zero counts as failure, as the loop would otherwise
        // never end.
        FUZZ_CHECK(n > 0, "memory file write");
        done += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> MemoryFile::read() const
{
    struct stat st;
    FUZZ_CHECK(fstat(m_fd, &st) == 0, "memory file size");
    std::vector<uint8_t> out(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        FUZZ_CHECK(n > 0, "memory file read");
        done += static_cast<size_t>(n);
    }
    return out;
}

} // namespace fuzz
