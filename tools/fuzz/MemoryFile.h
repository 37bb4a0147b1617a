#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A file that lives in memory (memfd) and has a path the code under test
// can open by name, so targets that go through files run at memory speed
// and leave nothing behind. Aborts when the system gives none.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // "/proc/self/fd/N": opening it opens this file; "w" modes truncate it.
    const std::string& path() const { return m_path; }
    // Replaces the content.
    void write(const uint8_t* data, size_t size);
    // The whole content.
    std::vector<uint8_t> read() const;

private:
    int m_fd;
    std::string m_path;
};

} // namespace fuzz
