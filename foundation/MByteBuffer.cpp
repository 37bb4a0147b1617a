/*
 * Holds a growable array of bytes with a used length m_len and a capacity m_cap, where 0 <= m_len
 * <= m_cap and the array is null when the capacity is 0. The many set and append overloads narrow
 * their arguments and end in a few range-checked forms, which grow the array, zero any gap and
 * apply one length rule governed by m_trim; append is simply set at m_len. Block reads are cut to
 * the bytes present, while single-element access outside the used length throws. The dump methods
 * render the content as hex and text for traces.
 */
#include "MByteBuffer.h"

#include <climits>
#include <cstring>

#include "CWString.h"
#include "MException.h"
#include "MTrace.h"

namespace mutil {

namespace {

// Stands for "all there is": the ranged methods cut it to the available length. It is still a real
// count, so a longer source gives up only its first 9999999 bytes.
const int kAll = 9999999;

} // namespace

// Never returns, and the callers rely on that by having no return after it. The exception is
// thrown as a pointer, so whoever catches it has to delete it.
void MByteBuffer::fail(const char* source)
{
    throw new MArgumentException(source, nullptr, 70);
}

MByteBuffer::MByteBuffer() : m_buf(nullptr), m_trim(1), m_len(0), m_cap(0) {}

// The size becomes the used length as well: the buffer starts as that many zero bytes and an
// append goes after them. Use reserve for room without content.
MByteBuffer::MByteBuffer(int size) : m_buf(nullptr), m_trim(1), m_len(0), m_cap(0)
{
    if (size < 0)
        fail("MByteBuffer.MByteBuffer");
    if (size > 0) {
        m_buf = new unsigned char[size]();
        m_len = m_cap = size;
    }
}

// A null pointer gives an empty buffer whatever the count, but a negative count still throws.
MByteBuffer::MByteBuffer(const unsigned char* bytes, int n) : m_buf(nullptr), m_trim(1), m_len(0), m_cap(0)
{
    if (n < 0)
        fail("MByteBuffer.set2");
    if (bytes && n > 0) {
        m_buf = new unsigned char[n];
        std::memcpy(m_buf, bytes, static_cast<size_t>(n));
        m_len = m_cap = n;
    }
}

// Takes only the used bytes, so spare capacity is not carried over. The base is
// default-constructed, which keeps the sharing count of the source out of the copy.
MByteBuffer::MByteBuffer(const MByteBuffer& other)
    : MClassBase(), m_buf(nullptr), m_trim(1), m_len(0), m_cap(0)
{
    if (other.m_len > 0) {
        m_buf = new unsigned char[other.m_len];
        std::memcpy(m_buf, other.m_buf, static_cast<size_t>(other.m_len));
        m_len = m_cap = other.m_len;
    }
}

MByteBuffer::MByteBuffer(MByteBuffer&& other) noexcept
    : MClassBase(), m_buf(other.m_buf), m_trim(other.m_trim), m_len(other.m_len), m_cap(other.m_cap)
{
    // The source is left as a valid empty buffer, and its destructor has nothing to free.
    other.m_buf = nullptr;
    other.m_len = other.m_cap = 0;
}

MByteBuffer::MByteBuffer(const std::wstring& s) : m_buf(nullptr), m_trim(1), m_len(0), m_cap(0)
{
    if (s.length() > static_cast<size_t>(INT_MAX))
        fail("MByteBuffer.set3");
    int n = static_cast<int>(s.length());
    if (n > 0) {
        // Allocating exactly n here means the set below finds enough room and adds no growth
        // reserve.
        m_buf = new unsigned char[n];
        m_cap = n;
    }
    set(0, s, 0, n);
}

MByteBuffer::~MByteBuffer()
{
    delete[] m_buf;
}

// The count of the target stays its own: assignment copies bytes, not sharing.
MByteBuffer& MByteBuffer::operator=(const MByteBuffer& other)
{
    if (this == &other)
        return *this;
    // The new array is complete before the old one is freed, so a failed allocation leaves the
    // target unchanged.
    unsigned char* fresh = nullptr;
    if (other.m_len > 0) {
        fresh = new unsigned char[other.m_len];
        std::memcpy(fresh, other.m_buf, static_cast<size_t>(other.m_len));
    }
    delete[] m_buf;
    m_buf = fresh;
    m_len = m_cap = other.m_len;
    m_trim = other.m_trim;
    return *this;
}

MByteBuffer& MByteBuffer::operator=(MByteBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    delete[] m_buf;
    m_buf = other.m_buf;
    m_len = other.m_len;
    m_cap = other.m_cap;
    m_trim = other.m_trim;
    other.m_buf = nullptr;
    other.m_len = other.m_cap = 0;
    return *this;
}

// Gives the memory back too; setLen(0) empties the buffer but keeps its capacity.
void MByteBuffer::clear()
{
    delete[] m_buf;
    m_buf = nullptr;
    m_len = m_cap = 0;
}

// Raises the capacity to at least need by the growth rule. The old array is
// handed back, not freed, so a source inside it stays readable until the
// caller has copied from it.
void MByteBuffer::grow(long long need, unsigned char*& oldArray)
{
    oldArray = nullptr;
    if (need <= m_cap)
        return;
    // A need of 50 allocates 60 and a need of 100 allocates 125, so repeated small appends do not
    // reallocate each time. The arithmetic is in long long because the reserve could pass INT_MAX
    // before it is capped.
    long long cap = need > 99 ? need + need * 25 / 100 : need + 10;
    if (cap > INT_MAX)
        cap = INT_MAX;
    unsigned char* fresh = new unsigned char[static_cast<size_t>(cap)];
    if (m_len > 0)
        std::memcpy(fresh, m_buf, static_cast<size_t>(m_len));
    oldArray = m_buf;
    m_buf = fresh;
    m_cap = static_cast<int>(cap);
}

// Stores n bytes (from src, or value n times) at pos and applies the length
// rule. The caller has checked the arguments; pos + n fits in an int.
void MByteBuffer::place(long long pos, const unsigned char* src, int n, bool fill, unsigned char value)
{
    long long end = pos + n;
    unsigned char* oldArray = nullptr;
    grow(end, oldArray);
    // Bytes past the used length may be uninitialized or left from earlier content. Writing 2
    // bytes at 5 into a buffer of length 3 zeroes bytes 3 and 4 and ends at length 7.
    if (pos > m_len)
        std::memset(m_buf + m_len, 0, static_cast<size_t>(pos - m_len));
    if (n > 0) {
        if (fill)
            std::memset(m_buf + pos, value, static_cast<size_t>(n));
        else
            std::memmove(m_buf + pos, src, static_cast<size_t>(n));
    }
    // Freed only now, because src may point into the old array when a buffer is copied into
    // itself.
    delete[] oldArray;
    // With m_trim set, a write ends the content: 2 bytes stored at 0 in a 10-byte buffer leave a
    // length of 2. With m_trim at 0 the length stays 10 and can only grow.
    if (end > m_len || m_trim)
        m_len = static_cast<int>(end);
}

// Capacity exactly n (when different), keeping the first min(len, n)
// bytes if keep; the used length is left to the caller.
void MByteBuffer::resizeExactly(int n, bool keep)
{
    if (n == m_cap)
        return;
    // Zero capacity is kept as a null array.
    unsigned char* fresh = n > 0 ? new unsigned char[n] : nullptr;
    if (keep) {
        int k = m_len < n ? m_len : n;
        if (k > 0)
            std::memcpy(fresh, m_buf, static_cast<size_t>(k));
    }
    delete[] m_buf;
    m_buf = fresh;
    m_cap = n;
    if (m_len > n)
        m_len = n;
}

// Grows to exactly n, without the reserve that grow adds, and never lowers the capacity.
// Shortening only moves m_len; if the length is raised again, the bytes regained are zeroed, so
// old content does not reappear.
void MByteBuffer::setLen(int n)
{
    if (n < 0)
        fail("MByteBuffer.setLen");
    if (m_cap < n)
        resizeExactly(n, true);
    if (n > m_len)
        std::memset(m_buf + m_len, 0, static_cast<size_t>(n - m_len));
    m_len = n;
}

void MByteBuffer::setLenAndFill(int n, unsigned char fill)
{
    if (n < 0)
        fail("MByteBuffer.setLenAndFill");
    if (m_cap < n)
        resizeExactly(n, true);
    if (n > m_len)
        std::memset(m_buf + m_len, fill, static_cast<size_t>(n - m_len));
    m_len = n;
}

// Unlike setLen this also gives up spare capacity, so it reallocates whenever n differs from it; 0
// frees the array.
void MByteBuffer::setLenAndTrim(int n)
{
    if (n < 0)
        fail("MByteBuffer.setLenAndTrim");
    resizeExactly(n, true);
    if (n > m_len)
        std::memset(m_buf + m_len, 0, static_cast<size_t>(n - m_len));
    m_len = n;
}

// Changes neither length nor content; it only lets later writes up to n bytes go without
// reallocation.
void MByteBuffer::reserve(int n)
{
    if (n < 0)
        fail("MByteBuffer.reserve");
    if (n > m_cap)
        resizeExactly(n, true);
}

// Discards the old content: all n bytes are zero afterwards. The array is reused when its capacity
// is already n.
void MByteBuffer::setAllocLen(int n)
{
    if (n < 0)
        fail("MByteBuffer.setAllocLen1");
    if (n != m_cap) {
        m_len = 0;
        resizeExactly(n, false);
    }
    if (n > 0)
        std::memset(m_buf, 0, static_cast<size_t>(n));
    m_len = n;
}

void MByteBuffer::setAllocLen(int n, unsigned char fill)
{
    if (n < 0)
        fail("MByteBuffer.setAllocLen2");
    setAllocLen(n);
    if (n > 0)
        std::memset(m_buf, fill, static_cast<size_t>(n));
}

// A count of 0 stores nothing, yet the length rule still applies: with m_trim set the buffer is
// cut, or zero-extended, to pos. The sum is formed in long long so that it cannot overflow before
// the test.
void MByteBuffer::set(int pos, unsigned char value, int count)
{
    if (pos < 0 || count < 0 || static_cast<long long>(pos) + count > INT_MAX)
        fail("MByteBuffer.set1");
    place(pos, nullptr, count, true, value);
}

// Stores one byte, the low one: 0x141 is written as 0x41. setInt stores the whole int.
void MByteBuffer::set(int value)
{
    set(0, static_cast<unsigned char>(value), 1);
}

void MByteBuffer::set(int pos, unsigned char value)
{
    set(pos, value, 1);
}

void MByteBuffer::set(int pos, int value)
{
    set(pos, static_cast<unsigned char>(value), 1);
}

void MByteBuffer::set(int pos, wchar_t c)
{
    set(pos, static_cast<unsigned char>(c), 1);
}

// Writing at m_len always extends the content, so the appends behave the same whatever m_trim is.
void MByteBuffer::append(unsigned char b)
{
    set(m_len, b, 1);
}

void MByteBuffer::append(int b)
{
    set(m_len, static_cast<unsigned char>(b), 1);
}

void MByteBuffer::append(wchar_t c)
{
    set(m_len, static_cast<unsigned char>(c), 1);
}

void MByteBuffer::append(unsigned char b, int count)
{
    set(m_len, b, count);
}

void MByteBuffer::append(int b, int count)
{
    set(m_len, static_cast<unsigned char>(b), count);
}

void MByteBuffer::append(wchar_t c, int count)
{
    set(m_len, static_cast<unsigned char>(c), count);
}

// A null source or a count of 0 returns before the length rule, so nothing is trimmed, in contrast
// to the fill form.
void MByteBuffer::set(int pos, const unsigned char* src, int start, int n)
{
    if (pos < 0 || start < 0 || n < 0 || static_cast<long long>(pos) + n > INT_MAX)
        fail("MByteBuffer.set2");
    if (!src || n < 1)
        return;
    place(pos, src + start, n, false, 0);
}

void MByteBuffer::set(const unsigned char* src, int n)
{
    set(0, src, 0, n);
}

void MByteBuffer::append(const unsigned char* src, int start, int n)
{
    set(m_len, src, start, n);
}

void MByteBuffer::append(const unsigned char* src, int n)
{
    set(m_len, src, 0, n);
}

void MByteBuffer::set(const MByteBuffer& b)
{
    set(0, b, 0, kAll);
}

void MByteBuffer::set(int pos, const MByteBuffer& b)
{
    set(pos, b, 0, kAll);
}

void MByteBuffer::set(int pos, const MByteBuffer& b, int start, int n)
{
    // Cuts n to what b holds from start on. A start equal to its length gives 0 and does nothing;
    // one beyond gives a negative n, which the called set refuses. A negative start is passed on
    // to be refused there as well.
    if (start >= 0 && n > b.m_len - start)
        n = b.m_len - start;
    // b may be this buffer: place() keeps the source alive across growth.
    set(pos, b.m_buf, start, n);
}

void MByteBuffer::set(const MByteBuffer& b, int n)
{
    set(0, b, 0, n);
}

void MByteBuffer::append(const MByteBuffer& b)
{
    set(m_len, b, 0, kAll);
}

void MByteBuffer::append(const MByteBuffer& b, int start, int n)
{
    set(m_len, b, start, n);
}

// Uses the machine's own byte order, the one getInt reads back.
void MByteBuffer::setInt(int v)
{
    set(0, reinterpret_cast<const unsigned char*>(&v), 0, static_cast<int>(sizeof v));
}

void MByteBuffer::appendInt(int v)
{
    set(m_len, reinterpret_cast<const unsigned char*>(&v), 0, static_cast<int>(sizeof v));
}

// Keeps the low byte of each character with no locale conversion, so 0x141 becomes 0x41. A start
// at or past the end of the text changes nothing and does not throw.
void MByteBuffer::set(int pos, const std::wstring& s, int start, int n)
{
    if (pos < 0 || start < 0 || n < 0)
        fail("MByteBuffer.set3");
    long long avail = static_cast<long long>(s.length()) - start;
    long long count = n < avail ? n : avail;
    if (count < 1)
        return;
    if (pos + count > INT_MAX)
        fail("MByteBuffer.set3");
    unsigned char* oldArray = nullptr;
    grow(pos + count, oldArray);
    // Can be freed before copying, unlike in place(), because the source is a separate string and
    // not part of this buffer.
    delete[] oldArray;
    if (pos > m_len)
        std::memset(m_buf + m_len, 0, static_cast<size_t>(pos - m_len));
    const wchar_t* p = s.data() + start;
    for (long long k = 0; k < count; ++k)
        m_buf[pos + k] = static_cast<unsigned char>(p[k]);
    long long end = pos + count;
    // The same length rule as in place().
    if (end > m_len || m_trim)
        m_len = static_cast<int>(end);
}

void MByteBuffer::set(const std::wstring& s)
{
    set(0, s, 0, kAll);
}

void MByteBuffer::set(int pos, const std::wstring& s)
{
    set(pos, s, 0, kAll);
}

void MByteBuffer::append(const std::wstring& s)
{
    set(m_len, s, 0, kAll);
}

void MByteBuffer::append(const std::wstring& s, int start, int n)
{
    set(m_len, s, start, n);
}

// Changes a byte already in use; it never extends the buffer.
void MByteBuffer::update(int i, int value)
{
    if (i < 0 || i >= m_len)
        fail("MByteBuffer.update1");
    m_buf[i] = static_cast<unsigned char>(value);
}

// The mask is applied first: 0x5A with andMask 0xF0 and orValue 0x03 becomes 0x53.
void MByteBuffer::update(int i, int andMask, int orValue)
{
    if (i < 0 || i >= m_len)
        fail("MByteBuffer.update2");
    m_buf[i] = static_cast<unsigned char>((m_buf[i] & andMask) | orValue);
}

// The result is 0 to 255. getChar returns the same byte as a char, which can be negative from 0x80
// up where char is signed.
int MByteBuffer::get(int i) const
{
    if (i < 0 || i >= m_len)
        fail("MByteBuffer.get1");
    return m_buf[i];
}

char MByteBuffer::getChar(int i) const
{
    if (i < 0 || i >= m_len)
        fail("MByteBuffer.getChar");
    return static_cast<char>(m_buf[i]);
}

bool MByteBuffer::get(int i, unsigned char& out) const
{
    if (i < 0 || i >= m_len)
        fail("MByteBuffer.get2");
    out = m_buf[i];
    return true;
}

// Returns the number of bytes copied: length 10, i = 7 and n = 5 give 3. An i at or past the end
// gives 0, not an exception. Nothing terminates the copy.
int MByteBuffer::get(int i, unsigned char* dst, int dstStart, int n) const
{
    if (i < 0 || dstStart < 0 || n < 0)
        fail("MByteBuffer.get3");
    long long k = static_cast<long long>(m_len) - i;
    if (n < k)
        k = n;
    if (k < 1 || !dst)
        return 0;
    std::memmove(dst + dstStart, m_buf + i, static_cast<size_t>(k));
    return static_cast<int>(k);
}

// No size is passed, so dst must have room for the whole used length.
int MByteBuffer::get(unsigned char* dst) const
{
    return get(0, dst, 0, kAll);
}

int MByteBuffer::get(unsigned char* dst, int n) const
{
    return get(0, dst, 0, n);
}

int MByteBuffer::get(int i, unsigned char* dst) const
{
    return get(i, dst, 0, kAll);
}

int MByteBuffer::getInt(int i) const
{
    if (i < 0)
        fail("MByteBuffer.get3");
    if (static_cast<long long>(m_len) - i < static_cast<long long>(sizeof(int)))
        fail("MByteBuffer.getInt");
    int v;
    // Copied bytewise because i need not be aligned for an int.
    std::memcpy(&v, m_buf + i, sizeof v);
    return v;
}

int MByteBuffer::get(int i, std::wstring& out, int n) const
{
    if (i < 0 || n < 0)
        fail("MByteBuffer.get4");
    long long k = static_cast<long long>(m_len) - i;
    if (n < k)
        k = n;
    if (k < 0)
        k = 0;
    // Replaces the text in out, leaving it empty when i is past the end. Each byte becomes the
    // character with the same number.
    out.resize(static_cast<size_t>(k));
    for (long long j = 0; j < k; ++j)
        out[static_cast<size_t>(j)] = static_cast<wchar_t>(m_buf[i + j]);
    return static_cast<int>(k);
}

int MByteBuffer::get(std::wstring& out) const
{
    return get(0, out, kAll);
}

int MByteBuffer::get(int i, std::wstring& out) const
{
    return get(i, out, kAll);
}

// Masks its argument, so a caller may pass a whole byte to get its low digit, as dump does.
char MByteBuffer::NibbleToHexchar(int n)
{
    return "0123456789ABCDEF"[n & 15];
}

// Appends to out: first the full length, then rows of up to 16 bytes with offset, hex and text. At
// most max bytes are shown, and "..." marks a cut; a max of zero or less shows none.
void MByteBuffer::dump(std::string& out, int max) const
{
    int n = m_len < max ? m_len : max;
    if (n < 0)
        n = 0;
    out += std::to_string(m_len);
    out += " bytes";
    if (n == 0 || !m_buf)
        return;
    for (int row = 0; row < n; row += 16) {
        int count = n - row < 16 ? n - row : 16;
        char off[8];
        // Twenty bits are five hex digits, the size of tmp; longer offsets lose their upper
        // digits.
        unsigned v = static_cast<unsigned>(row) & 0xFFFFF;
        int digits = 0;
        char tmp[5];
        do {
            // Digits come out lowest first and are reversed on the way into off. Row 16 gives "0"
            // and "1", gets a third digit "0", and is printed as "010" behind two spaces.
            tmp[digits++] = NibbleToHexchar(static_cast<int>(v & 15));
            v >>= 4;
        } while (v && digits < 5);
        // At least three digits; past 0xFFFFF the low five, zeros included.
        int minDigits = row > 0xFFFFF ? 5 : 3;
        while (digits < minDigits)
            tmp[digits++] = '0';
        int k = 0;
        for (int pad = digits; pad < 5; ++pad)
            off[k++] = ' ';
        while (digits)
            off[k++] = tmp[--digits];
        off[k] = '\0';
        out += "\r\n";
        out += off;
        out += ": ";
        for (int j = 0; j < count; ++j) {
            unsigned char b = m_buf[row + j];
            out += NibbleToHexchar(b >> 4);
            out += NibbleToHexchar(b);
            out += ' ';
        }
        // Lines up the text column of a short last row: with 4 bytes, 12 missing ones need 36
        // spaces. A dump of a single row has nothing to line up with.
        if (count < 16 && n > 16)
            out.append(static_cast<size_t>(3 * (16 - count)), ' ');
        out += " |";
        for (int j = 0; j < count; ++j) {
            unsigned char b = m_buf[row + j];
            out += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
        }
        out += '|';
    }
    if (m_len > n)
        out += "...";
}

std::string MByteBuffer::dump(int max) const
{
    std::string s;
    dump(s, max);
    return s;
}

std::string MByteBuffer::dump() const
{
    return dump(kAll);
}

std::wstring MByteBuffer::ToString() const
{
    // Limited to 32 bytes, which is two rows. The string s has to outlive cw, which only borrows
    // its text.
    std::string s = dump(32);
    _CW cw(s.c_str(), static_cast<int>(s.size()));
    return std::wstring(cw.GetStrWide(), static_cast<size_t>(cw.GetCharsWide()));
}

// Gives the max to use for a dump: the full length if the level is being traced, otherwise no more
// than max. A null trace counts as not tracing.
int MByteBuffer::dumpLen(MTrace* trace, const TLevel* level, int max) const
{
    if (trace && trace->IsTracing(level))
        return m_len;
    return m_len < max ? m_len : max;
}

} // namespace mutil
