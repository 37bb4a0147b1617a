#pragma once

#include <string>

#include "MClassBase.h"

namespace mutil {

class MTrace;
class TLevel;

// Growable byte buffer: bytes, used length, capacity and a trim flag.
// Value semantics: the destructor frees the bytes, copies copy them and
// moves move them. Bytes that join the used length without being written
// are zero. Every bad argument raises (by pointer) an MArgumentException
// naming the operation, and leaves the buffer unchanged.
class MByteBuffer : public MClassBase {
public:
    MByteBuffer();
    explicit MByteBuffer(int size);
    MByteBuffer(const unsigned char* bytes, int n);
    MByteBuffer(const MByteBuffer& other);
    MByteBuffer(MByteBuffer&& other) noexcept;
    explicit MByteBuffer(const std::wstring& s);
    ~MByteBuffer();

    MByteBuffer& operator=(const MByteBuffer& other);
    MByteBuffer& operator=(MByteBuffer&& other) noexcept;

    void clear();
    bool isEmpty() const { return m_len == 0; }
    bool notEmpty() const { return m_len != 0; }
    int length() const { return m_len; }
    int getLen() const { return m_len; }
    int getAllocLen() const { return m_cap; }
    const unsigned char* getConstBuffer() const { return m_buf; }
    unsigned char* getBuffer() { return m_buf; }
    // When set (the default), a write that ends inside the used bytes
    // shortens the used length to the end of that write.
    void setTrim(int flag) { m_trim = flag; }
    int getTrim() const { return m_trim; }

    // Length control: the capacity becomes exactly n when it must change.
    void setLen(int n);
    void setLenAndFill(int n, unsigned char fill);
    void setLenAndTrim(int n);
    // A fresh array of exactly n zero bytes (when the capacity differs) and
    // used length n.
    void setAllocLen(int n);
    void setAllocLen(int n, unsigned char fill);
    // Capacity at least n, bytes and length unchanged: for a buffer about to
    // be filled, so that it does not grow step by step.
    void reserve(int n);

    // Writing; pos and counts in bytes.
    void set(int pos, unsigned char value, int count);
    void set(int value);
    void set(int pos, unsigned char value);
    void set(int pos, int value);
    void set(int pos, wchar_t c);
    void append(unsigned char b);
    void append(int b);
    void append(wchar_t c);
    void append(unsigned char b, int count);
    void append(int b, int count);
    void append(wchar_t c, int count);

    void set(int pos, const unsigned char* src, int start, int n);
    void set(const unsigned char* src, int n);
    void append(const unsigned char* src, int start, int n);
    void append(const unsigned char* src, int n);

    void set(const MByteBuffer& b);
    void set(int pos, const MByteBuffer& b);
    void set(int pos, const MByteBuffer& b, int start, int n);
    void set(const MByteBuffer& b, int n);
    void append(const MByteBuffer& b);
    void append(const MByteBuffer& b, int start, int n);

    void setInt(int v);
    void appendInt(int v);

    // The low 8 bits of each character.
    void set(int pos, const std::wstring& s, int start, int n);
    void set(const std::wstring& s);
    void set(int pos, const std::wstring& s);
    void append(const std::wstring& s);
    void append(const std::wstring& s, int start, int n);

    void update(int i, int value);
    void update(int i, int andMask, int orValue);

    // Reading.
    int get(int i) const;
    char getChar(int i) const;
    bool get(int i, unsigned char& out) const;
    int get(int i, unsigned char* dst, int dstStart, int n) const;
    int get(unsigned char* dst) const;
    int get(unsigned char* dst, int n) const;
    int get(int i, unsigned char* dst) const;
    int getInt(int i) const;
    int get(int i, std::wstring& out, int n) const;
    int get(std::wstring& out) const;
    int get(int i, std::wstring& out) const;

    // Hex dump for traces: "<len> bytes", then rows of 16 bytes.
    void dump(std::string& out, int max) const;
    std::string dump(int max) const;
    std::string dump() const;
    std::wstring ToString() const;
    static char NibbleToHexchar(int n);

    // How many bytes a trace record of this buffer shows: all of them when
    // trace is set and traces level, else at most max.
    int dumpLen(MTrace* trace, const TLevel* level, int max) const;

private:
    [[noreturn]] static void fail(const char* source);
    void grow(long long need, unsigned char*& oldArray);
    void place(long long pos, const unsigned char* src, int n, bool fill, unsigned char value);
    void resizeExactly(int n, bool keep);

    unsigned char* m_buf;
    int m_trim;
    int m_len;
    int m_cap;
};

} // namespace mutil
