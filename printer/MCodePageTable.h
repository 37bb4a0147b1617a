#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The characters of one single-byte code page with the byte each converts
// to, built once per code page from the C library's own converter, so that
// a text of these characters converts without a converter call. A
// character the table does not hold is left to the full conversion, which
// decides about it exactly as before.
class MCodePageTable {
public:
    // The table of codePage, built on first use and kept for the life of
    // the process; null when the code page is not single-byte or the
    // library has no converter for it. Safe on any number of threads.
    static const MCodePageTable* get(int codePage);

    // The byte of c, or -1 when the table does not hold c.
    int byteOf(uint32_t c) const
    {
        if (c < 0x80 && m_ascii[c] >= 0)
            return m_ascii[c];
        return lookup(c);
    }

    // Converts n characters into out (room for n bytes). False, with out
    // partly written, when a character is not in the table.
    bool convert(const wchar_t* text, int n, unsigned char* out) const;

private:
    explicit MCodePageTable(int codePage);
    MCodePageTable(const MCodePageTable&) = delete;
    MCodePageTable& operator=(const MCodePageTable&) = delete;

    int lookup(uint32_t c) const;

    bool m_singleByte;
    int16_t m_ascii[0x80];
    // Characters from U+0080 up, sorted, with their bytes.
    std::vector<std::pair<uint32_t, unsigned char>> m_others;
};
