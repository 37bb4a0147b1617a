/*
 * Pins down the byte buffer: how its capacity grows, when a write shortens it, which calls do
 * nothing and which raise, how copies stay independent, and how the hex dump is laid out. The
 * helpers of and bytes turn strings into buffers and back, zero bytes included, so that contents
 * can be compared as text. errorOf runs an operation and reduces a raised argument error to its
 * source name, which the table of bad arguments compares. Many expected values depend on the trim
 * flag, which is on in a new buffer.
 */
#include "MByteBuffer.h"
#include "MBufClassRef.h"
#include "MClassRef.h"
#include "MException.h"
#include "MTrace.h"
#include "TLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

using mutil::MArgumentException;
using mutil::MBufClassRef;
using mutil::MByteBuffer;

namespace {

std::string bytes(const MByteBuffer& b)
{
    // The explicit length keeps zero bytes; building from the pointer alone would stop at the
    // first one.
    return std::string(reinterpret_cast<const char*>(b.getConstBuffer()), static_cast<size_t>(b.length()));
}

MByteBuffer of(const std::string& s)
{
    return MByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

// Runs op and returns the source of the argument error it raised ("" if none).
std::string errorOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (MArgumentException* e) {
        // Errors are thrown as pointers, so the handle takes ownership and disposes of the object
        // on leaving. The returned source is copied before that happens.
        mutil::MClassRef<mutil::MException> guard(e);
        EXPECT_EQ(70, e->GetLine());
        EXPECT_EQ("[" + e->GetSource() + "(70)] Argument Error: Exception", e->what());
        return e->GetSource();
    } catch (...) {
        // A distinct text makes an unexpected exception fail the caller's comparison instead of
        // passing for "no error".
        return "other exception";
    }
    return "";
}

} // namespace

TEST(MByteBuffer, GrowthRule)
{
    MByteBuffer b;
    EXPECT_EQ(0, b.getAllocLen());
    EXPECT_EQ(nullptr, b.getConstBuffer());
    std::vector<int> caps;
    // Below 100 bytes the capacity becomes the needed length plus 10. The first append needs 1 and
    // gets 11, which lasts for eleven bytes; the twelfth needs 12 and gets 22.
    for (int i = 1; i <= 12; ++i) {
        b.append(i);
        caps.push_back(b.getAllocLen());
    }
    EXPECT_EQ(11, caps[0]);
    EXPECT_EQ(11, caps[10]);
    EXPECT_EQ(22, caps[11]);
    EXPECT_EQ(12, b.length());

    MByteBuffer big;
    // 99 and 100 sit on either side of the change in the rule: 99 + 10 = 109, but from 100 on a
    // quarter is added, 100 + 25 = 125.
    big.set(0, 0x55, 99);
    EXPECT_EQ(109, big.getAllocLen());
    MByteBuffer hundred;
    hundred.set(0, 0x55, 100);
    EXPECT_EQ(125, hundred.getAllocLen());
    // The quarter is rounded down: 130 / 4 = 32, and 130 + 32 = 162.
    hundred.append(1, 30);  // need 130 -> 162
    EXPECT_EQ(162, hundred.getAllocLen());
}

TEST(MByteBuffer, TrimFlagLengthRule)
{
    // With trim on, the end of the write becomes the new length, even if that cuts off old bytes:
    // position 2 with count 0 leaves "ab". With trim off the length can only grow. A write that
    // starts past the end, as at position 7 of five bytes, fills the gap with zeros.
    const struct {
        int trim;
        int pos, count;
        int len;
        std::string result;
    } cases[] = {
        {1, 0, 3, 3, "XXX"},     // write inside with trim: shortened
        {0, 0, 3, 5, "XXXde"},   // without trim: kept
        {1, 3, 3, 6, "abcXXX"},  // beyond the end: extended either way
        {0, 3, 3, 6, "abcXXX"},
        {1, 2, 0, 2, "ab"},      // count 0 still applies the rule
        {0, 2, 0, 5, "abcde"},
        {1, 7, 1, 8, std::string("abcde\0\0X", 8)},
    };
    for (const auto& c : cases) {
        MByteBuffer b = of("abcde");
        b.setTrim(c.trim);
        b.set(c.pos, 'X', c.count);
        ASSERT_EQ(c.len, b.length()) << c.trim << " " << c.pos << " " << c.count;
        EXPECT_EQ(c.result, bytes(b));
    }
    MByteBuffer ten(10);
    // Trim was never set here, so this also shows that a new buffer has it on: writing nothing at
    // 5 cuts ten bytes to five.
    ten.set(5, 0, 0);
    EXPECT_EQ(5, ten.length());

    MByteBuffer one = of("hello");
    // The single-value form replaces the whole content and keeps only the low byte, so 0x141
    // becomes 0x41, 'A'.
    one.set(0x141);
    EXPECT_EQ("A", bytes(one));
}

TEST(MByteBuffer, WritesThatLeaveTheBufferUnchanged)
{
    // An empty or null source returns before the length rule is applied, so nothing is cut
    // although trim is on. That differs from a fill with count 0, which does shorten. In the last
    // entry the start 2 is already the end of "ab", which leaves no characters to copy.
    const std::vector<std::function<void(MByteBuffer&)>> noOps = {
        [](MByteBuffer& b) { b.append(std::wstring()); },
        [](MByteBuffer& b) { b.set(std::wstring()); },
        [](MByteBuffer& b) { b.set(nullptr, 5); },
        [](MByteBuffer& b) { b.set(reinterpret_cast<const unsigned char*>("x"), 0); },
        [](MByteBuffer& b) { b.set(MByteBuffer()); },
        [](MByteBuffer& b) { b.set(0, MByteBuffer(), 0, 4); },
        [](MByteBuffer& b) { b.set(1, std::wstring(L"ab"), 2, 5); },
    };
    for (size_t i = 0; i < noOps.size(); ++i) {
        MByteBuffer b = of("abcde");
        noOps[i](b);
        EXPECT_EQ("abcde", bytes(b)) << i;
    }
}

TEST(MByteBuffer, CopyingWritesAndReads)
{
    MByteBuffer b;
    b.append(0x1B);
    b.append(static_cast<unsigned char>('@'));
    // Wide characters keep only their low byte: 0x141 is stored as 0x41 and 0x263A below as 0x3A.
    b.append(L'\x141');
    b.append('-', 2);
    b.append(std::wstring(L"xy\x263A"));
    // Integers are stored lowest byte first on every platform, so this adds 01 02 03 04 at
    // positions 8 to 11.
    b.appendInt(0x04030201);
    EXPECT_EQ(std::string("\x1B@A--xy\x3A\x01\x02\x03\x04", 12), bytes(b));
    EXPECT_EQ(0x04030201, b.getInt(8));
    EXPECT_EQ(0x3A, b.get(7));
    EXPECT_EQ(0x04, b.get(b.length() - 1));
    EXPECT_EQ('@', b.getChar(1));
    unsigned char one = 0;
    EXPECT_TRUE(b.get(2, one));
    EXPECT_EQ('A', one);

    unsigned char dst[20] = {};
    // The count is lowered to what is left: 12 - 9 = 3 bytes, placed from dst[2] on.
    EXPECT_EQ(3, b.get(9, dst, 2, 100));
    EXPECT_EQ(0x02, dst[2]);
    // A block read that starts exactly at the end returns 0, while reading a single byte there
    // raises an error.
    EXPECT_EQ(0, b.get(b.length(), dst, 0, 5));
    // Without a count the whole content is copied, so the caller must provide room for length()
    // bytes.
    EXPECT_EQ(12, b.get(dst));
    EXPECT_EQ(2, b.get(dst, 2));

    std::wstring w;
    EXPECT_EQ(3, b.get(4, w, 3));
    EXPECT_EQ(L"-xy", w);
    // Starting past the end is no error for the string form; it returns 0 and empties the string,
    // so no old text remains.
    EXPECT_EQ(0, b.get(50, w, 3));
    EXPECT_EQ(L"", w);
    EXPECT_EQ(12, b.get(w));
    EXPECT_EQ(L'\x3A', w[7]);

    MByteBuffer part;
    part.set(2, b, 5, 100);  // count lowered to what b holds past 5
    EXPECT_EQ(2 + 7, part.length());
    EXPECT_EQ(std::string("\0\0xy\x3A\x01\x02\x03\x04", 9), bytes(part));
    // This write starts at 0 and trim is on, so the nine bytes shrink to the two copied.
    part.set(b, 2);
    EXPECT_EQ("\x1B@", bytes(part));
    part.append(b, 10, 1);
    EXPECT_EQ("\x1B@\x03", bytes(part));

    MByteBuffer wide(std::wstring(L"AB\x1C3"));
    EXPECT_EQ("AB\xC3", bytes(wide));
    // Construction allocates exactly what the text needs, without the extra room an append would
    // add.
    EXPECT_EQ(3, wide.getAllocLen());

    MByteBuffer i;
    i.setInt(-2);
    EXPECT_EQ(std::string("\xFE\xFF\xFF\xFF", 4), bytes(i));
    i.update(0, 0x10);
    // The first mask is ANDed and the second ORed: 0xFF & 0x0F = 0x0F, and 0x0F | 0x30 = 0x3F.
    i.update(1, 0x0F, 0x30);
    EXPECT_EQ(std::string("\x10\x3F\xFF\xFF", 4), bytes(i));
}

TEST(MByteBuffer, LengthControl)
{
    MByteBuffer b = of("abcdef");
    // Shortening changes only the length; the capacity of 6 stays.
    b.setLen(3);
    EXPECT_EQ(3, b.length());
    EXPECT_EQ(6, b.getAllocLen());
    // The capacity becomes exactly 8, not 18 as in the growth rule. The d, e and f cut off above
    // do not reappear.
    b.setLen(8);  // bytes that were never written come back as zero
    EXPECT_EQ(8, b.getAllocLen());
    EXPECT_EQ(std::string("abc\0\0\0\0\0", 8), bytes(b));

    // Only the bytes added by the call get the fill value; the five zeros before them stay.
    b.setLenAndFill(10, '*');
    EXPECT_EQ(std::string("abc\0\0\0\0\0**", 10), bytes(b));
    EXPECT_EQ(10, b.getAllocLen());
    b.setLenAndFill(2, '*');
    EXPECT_EQ("ab", bytes(b));

    // Unlike setLen, this brings the capacity down to the length as well, here from 10 to 4, and
    // keeps the bytes that fit.
    b.setLenAndTrim(4);
    EXPECT_EQ(4, b.getAllocLen());
    EXPECT_EQ(std::string("ab\0\0", 4), bytes(b));
    b.setLenAndTrim(1);
    EXPECT_EQ("a", bytes(b));
    EXPECT_EQ(1, b.getAllocLen());

    // Setting the capacity discards the old content: the 'a' is gone, and the length becomes 5
    // along with the capacity.
    b.setAllocLen(5);
    EXPECT_EQ(std::string(5, '\0'), bytes(b));
    b.setAllocLen(5, 'z');
    EXPECT_EQ("zzzzz", bytes(b));
    b.setAllocLen(0);
    EXPECT_EQ(nullptr, b.getConstBuffer());
    EXPECT_TRUE(b.isEmpty());

    // Room ahead of a fill: the bytes and the length stay, no capacity is lost.
    MByteBuffer room = of("ab");
    room.reserve(100);
    EXPECT_EQ(100, room.getAllocLen());
    EXPECT_EQ("ab", bytes(room));
    room.reserve(10);
    EXPECT_EQ(100, room.getAllocLen());

    MByteBuffer sized(6);
    EXPECT_EQ(std::string(6, '\0'), bytes(sized));
    // Clearing gives up the storage too, not just the length.
    sized.clear();
    EXPECT_EQ(0, sized.getAllocLen());
    EXPECT_FALSE(sized.notEmpty());
}

TEST(MByteBuffer, BadArgumentsRaiseAndLeaveTheBufferUnchanged)
{
    // The source names the method that found the error, which isn't always the one called:
    // getInt(-1) fails in get3, while getInt(2) gets past that check and fails in getInt, as only
    // 3 of 4 bytes are left. append('x', -1) ends in set1. In the last entry 0x7FFFFFF0 + 0x20
    // exceeds the largest int and has to be refused before any allocation.
    const struct {
        const char* source;
        std::function<void(MByteBuffer&)> op;
    } cases[] = {
        {"MByteBuffer.set1", [](MByteBuffer& b) { b.set(-1, 'x', 1); }},
        {"MByteBuffer.set1", [](MByteBuffer& b) { b.append('x', -1); }},
        {"MByteBuffer.set2", [](MByteBuffer& b) { b.set(-1, reinterpret_cast<const unsigned char*>("x"), 0, 1); }},
        {"MByteBuffer.set2", [](MByteBuffer& b) { b.set(0, reinterpret_cast<const unsigned char*>("x"), -1, 1); }},
        {"MByteBuffer.set2", [](MByteBuffer& b) { b.set(0, b, 6, 1); }},
        {"MByteBuffer.set3", [](MByteBuffer& b) { b.set(0, std::wstring(L"x"), -1, 1); }},
        {"MByteBuffer.set3", [](MByteBuffer& b) { b.set(-2, std::wstring(L"x")); }},
        {"MByteBuffer.update1", [](MByteBuffer& b) { b.update(5, 1); }},
        {"MByteBuffer.update2", [](MByteBuffer& b) { b.update(-1, 1, 1); }},
        {"MByteBuffer.get1", [](MByteBuffer& b) { b.get(5); }},
        {"MByteBuffer.get1", [](MByteBuffer& b) { b.get(-1); }},
        {"MByteBuffer.getChar", [](MByteBuffer& b) { b.getChar(5); }},
        {"MByteBuffer.get2", [](MByteBuffer& b) { unsigned char c; b.get(5, c); }},
        {"MByteBuffer.get3", [](MByteBuffer& b) { unsigned char d[4]; b.get(-1, d, 0, 1); }},
        {"MByteBuffer.get3", [](MByteBuffer& b) { unsigned char d[4]; b.get(0, d, 0, -1); }},
        {"MByteBuffer.get3", [](MByteBuffer& b) { b.getInt(-1); }},
        {"MByteBuffer.getInt", [](MByteBuffer& b) { b.getInt(2); }},
        {"MByteBuffer.get4", [](MByteBuffer& b) { std::wstring w; b.get(-1, w, 1); }},
        {"MByteBuffer.setAllocLen1", [](MByteBuffer& b) { b.setAllocLen(-1); }},
        {"MByteBuffer.setAllocLen2", [](MByteBuffer& b) { b.setAllocLen(-1, 0); }},
        {"MByteBuffer.setLenAndTrim", [](MByteBuffer& b) { b.setLenAndTrim(-1); }},
        {"MByteBuffer.setLenAndFill", [](MByteBuffer& b) { b.setLenAndFill(-1, 0); }},
        {"MByteBuffer.setLen", [](MByteBuffer& b) { b.setLen(-1); }},
        {"MByteBuffer.reserve", [](MByteBuffer& b) { b.reserve(-1); }},
        {"MByteBuffer.set1", [](MByteBuffer& b) { b.set(0x7FFFFFF0, 'x', 0x20); }},
    };
    for (const auto& c : cases) {
        MByteBuffer b = of("abcde");
        // Trim is switched off first so that the check at the end can tell an untouched flag from
        // one reset to its default.
        b.setTrim(0);
        EXPECT_EQ(c.source, errorOf([&] { c.op(b); }));
        EXPECT_EQ("abcde", bytes(b)) << c.source;
        EXPECT_EQ(0, b.getTrim());
    }
    // The counterpart that must succeed: exactly four bytes from position 0, with 'a' (0x61) as
    // the lowest.
    EXPECT_EQ("", errorOf([] { MByteBuffer b = of("abcd"); EXPECT_EQ(0x64636261, b.getInt(0)); }));
}

TEST(MByteBuffer, ValueSemantics)
{
    MByteBuffer src = of("0123456789");
    src.setLen(4);
    MByteBuffer copy(src);
    // The copy is sized by the length of 4, not by the source's capacity of 10, and starts with no
    // handles counted.
    EXPECT_EQ(4, copy.getAllocLen());
    EXPECT_EQ(0, copy.refCount());
    copy.update(0, 'X');
    EXPECT_EQ("0123", bytes(src));

    MByteBuffer assigned;
    assigned = src;
    assigned.append('!');
    EXPECT_EQ("0123", bytes(src));
    EXPECT_EQ("0123!", bytes(assigned));
    assigned = assigned;
    EXPECT_EQ("0123!", bytes(assigned));

    // Moving a chunk out of a list, as a reader does with its queue.
    std::list<MByteBuffer> chunks;
    chunks.push_back(of("first"));
    chunks.push_back(of("second"));
    // The chunk must be taken out before pop_front, which destroys the list element.
    MByteBuffer front = std::move(chunks.front());
    chunks.pop_front();
    EXPECT_EQ("first", bytes(front));
    EXPECT_EQ(1u, chunks.size());
}

TEST(MByteBuffer, SelfAliasingWrites)
{
    MByteBuffer b = of("abc");
    // The source lies in the storage being replaced, so the old block has to stay readable until
    // its bytes are copied.
    b.append(b);  // must grow while reading its own bytes
    EXPECT_EQ("abcabc", bytes(b));
    for (int i = 0; i < 6; ++i)
        b.append(b);
    // Six bytes doubled six times are 6 * 64 = 384, so position 378 starts the last six.
    EXPECT_EQ(6 * 64, b.length());
    EXPECT_EQ("abcabc", bytes(b).substr(378));

    MByteBuffer o = of("abcdef");
    // With trim on, the second move would cut the buffer to four bytes.
    o.setTrim(0);
    // Source and target overlap. A plain forward byte loop would read bytes it had just written
    // and give "ababab".
    o.set(2, o, 0, 4);  // overlapping move
    EXPECT_EQ("ababcd", bytes(o));
    // The opposite direction, where a loop running from the end would go wrong instead, giving
    // "cdcdcd".
    o.set(0, o, 2, 4);
    EXPECT_EQ("abcdcd", bytes(o));
}

TEST(MByteBuffer, CountedBufferSurvivesAssignmentAndSharing)
{
    // This buffer has no handles, so its count is 0. Had the assignment below copied that,
    // releasing h would bring the count to 0 while h2 still points to the object.
    MByteBuffer local = of("shared bytes");
    MBufClassRef<MByteBuffer> h(new MByteBuffer(of("x")));
    *h = local;
    EXPECT_EQ(1, h->refCount());  // assignment never copies the count
    MBufClassRef<MByteBuffer> h2(h);
    h.Release();
    EXPECT_EQ(1, h2->refCount());
    EXPECT_EQ("shared bytes", bytes(*h2));
    h2.Release();
    EXPECT_EQ("shared bytes", bytes(local));
}

TEST(MByteBuffer, Dump)
{
    EXPECT_EQ("3 bytes\r\n  000: 1B 40 41  |.@A|", of("\x1B@A").dump());
    EXPECT_EQ("0 bytes", MByteBuffer().dump());
    // A limit of 0 leaves just the header, without the dots that mark a shortened dump.
    EXPECT_EQ("5 bytes", of("abcde").dump(0));

    std::string seventeen;
    for (int i = 0; i <= 16; ++i)
        seventeen += static_cast<char>(i);
    // A short last row is padded so the text column stays aligned: 15 missing bytes at three
    // columns each are 45 spaces.
    EXPECT_EQ("17 bytes\r\n  000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  |................|"
              "\r\n  010: 10 " + std::string(45, ' ') + " |.|",
              of(seventeen).dump());

    std::string a16;
    for (int i = 0; i < 16; ++i)
        a16 += "41 ";
    // The header gives the full length of 40 although only 32 bytes are shown; the trailing dots
    // mark the cut.
    EXPECT_EQ("40 bytes\r\n  000: " + a16 + " |AAAAAAAAAAAAAAAA|\r\n  010: " + a16 + " |AAAAAAAAAAAAAAAA|...",
              of(std::string(40, 'A')).dump(32));
    EXPECT_EQ(L"40 bytes\r\n  000: 41 ", of(std::string(40, 'A')).ToString().substr(0, 20));

    std::string out = "pre:";
    // This form appends to the string it is given. Of the three bytes only 7F is shown as a dot;
    // the tilde and the space are printable.
    of("\x7F~ ").dump(out, 10);
    EXPECT_EQ("pre:3 bytes\r\n  000: 7F 7E 20  |.~ |", out);

    // Offsets above 0xFFF widen the field; above 0xFFFFF only five digits remain.
    MByteBuffer large(0x100010);
    std::string d = large.dump();
    EXPECT_NE(std::string::npos, d.find("\r\n  FF0: "));
    EXPECT_NE(std::string::npos, d.find("\r\n 1000: "));
    EXPECT_NE(std::string::npos, d.find("\r\nFFFF0: "));
    EXPECT_NE(std::string::npos, d.find("\r\n00000: "));
    // Only the low four bits count: 0x1F gives F and 16 gives 0.
    EXPECT_EQ('F', MByteBuffer::NibbleToHexchar(0x1F));
    EXPECT_EQ('0', MByteBuffer::NibbleToHexchar(16));
}

TEST(MByteBuffer, DumpLenFollowsTheTracer)
{
    MByteBuffer b(100);
    // Without a tracer the result is the smaller of length and limit: 32 of 100, then 100 when the
    // limit is 500.
    EXPECT_EQ(32, b.dumpLen(nullptr, mutil::TLevel::FINEST, 32));
    EXPECT_EQ(100, b.dumpLen(nullptr, mutil::TLevel::FINEST, 500));
    mutil::MClassRef<mutil::MTrace> t(new mutil::MTrace(0, L"Printerlog/"));
    t->SetLevel(mutil::TLevel::ALL);
    // When the tracer's level admits the message, the limit is ignored and the whole length is
    // returned.
    EXPECT_EQ(100, b.dumpLen(t, mutil::TLevel::FINEST, 32));
    t->SetLevel(mutil::TLevel::OFF);
    EXPECT_EQ(32, b.dumpLen(t, mutil::TLevel::FINEST, 32));
}
