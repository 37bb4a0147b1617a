#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

// Fixed-size, always terminated narrow text of the 2ST escape records.
// Copies are values: every record owns its own buffer, and a longer text
// is cut at N - 1 bytes instead of running past the buffer.
template <std::size_t N>
class S_2ST_TEXT {
public:
    S_2ST_TEXT() { m_buf.fill(0); }

    void set(const char* s)
    {
        m_buf.fill(0);
        if (!s)
            return;
        std::size_t n = 0;
        while (n < N - 1 && s[n] != '\0')
            ++n;
        std::memcpy(m_buf.data(), s, n);
    }
    void set(const std::string& s)
    {
        m_buf.fill(0);
        std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
        std::memcpy(m_buf.data(), s.data(), n);
        // An embedded terminator ends the text, as it would in the printer.
    }

    const char* c_str() const { return m_buf.data(); }
    char* data() { return m_buf.data(); }
    std::size_t length() const { return std::strlen(m_buf.data()); }
    bool empty() const { return m_buf[0] == '\0'; }
    static constexpr std::size_t capacity() { return N; }

private:
    std::array<char, N> m_buf;
};
