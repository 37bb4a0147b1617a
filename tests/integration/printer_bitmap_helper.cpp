// Malformed and hostile bitmaps, in a process of its own: outside the
// sanitizer builds the process may use no more than 512 MiB of address
// space, so a header that talks the library into a large allocation fails
// the test instead of passing unnoticed.
#include <sys/resource.h>

#include "BitmapHost.h"

using upostest::BmpBytes;
using upostest::PictureSpec;
using upostest::TcpPrinter;

namespace bitmaptest {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

const rlim_t kAddressSpace = static_cast<rlim_t>(512) << 20;

BmpBytes changed(BmpBytes b, size_t at, uint32_t value)
{
    upostest::BmpSpec::set32(b, at, value);
    return b;
}

BmpBytes changed16(BmpBytes b, size_t at, uint16_t value)
{
    upostest::setU16(b, at, value);
    return b;
}

using Host = BitmapHost;

TEST_F(Host, MalformedBitmapsAreRefused)
{
    // The sanitizers reserve far more address space than any limit allows.
    if (!kSanitized) {
        struct rlimit limit = {kAddressSpace, kAddressSpace};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    }
    TcpPrinter p("127.0.4.11");
    ready(p, config(p));

    const BmpBytes a = upostest::fixtureA();
    BmpBytes notBmp = a;
    notBmp[1] = 'A';
    PictureSpec wide24;
    wide24.width = 1;
    wide24.height = 1;
    wide24.bitCount = 24;
    BmpBytes huge24 = upostest::makeBmp(wide24, [](int, int) { return 0u; });
    huge24.resize(100, 0);
    upostest::BmpSpec::set32(huge24, 2, 100);
    upostest::BmpSpec::set32(huge24, 18, 0x7FFFFFFF);

    // Every case gives 114/207 and prints nothing.
    struct {
        const char* what;
        BmpBytes bytes;
        long type;
    } cases[] = {
        {"13 bytes", BmpBytes(a.begin(), a.begin() + 13), 1},
        {"not BM", notBmp, 1},
        {"file size past the bytes", changed(a, 2, 0xFFFFFFF0u), 1},
        {"file size 10", changed(a, 2, 10), 1},
        {"info header 12", changed(a, 14, 12), 1},
        {"info header 0x7FFFFFFF", changed(a, 14, 0x7FFFFFFF), 1},
        {"colours 0x40000000", changed(a, 46, 0x40000000), 1},
        {"24 bits, width 0x7FFFFFFF", huge24, 1},
        {"top-down", changed(a, 22, static_cast<uint32_t>(-2)), 1},
        {"compressed", changed(a, 30, 1), 1},
        {"width 0", changed(a, 18, 0), 1},
        {"bit count 0", changed16(a, 28, 0), 1},
        {"type 2", a, 2},
        {"type 2, garbage", BmpBytes(40, 0xEE), 2},
    };
    for (const auto& c : cases) {
        const size_t from = p.sim.receivedSize();
        EXPECT_EQ(printMemory(c.bytes, c.type), 114) << c.what;
        EXPECT_EQ(get("CGetResultCodeExtended"), 207) << c.what;
        expectNoBitImage(p, from, c.what);
    }
    // No bytes at all, and a negative count.
    auto printMemoryRaw = host.fn<long (*)(long, char*, long, long, long, long)>("CPrintMemoryBitmap");
    BmpBytes copy = a;
    EXPECT_EQ(printMemoryRaw(2, nullptr, 1, -11, -1, 70), 0);
    EXPECT_EQ(get("CGetResultCode"), 114);
    EXPECT_EQ(printMemoryRaw(2, reinterpret_cast<char*>(copy.data()), 1, -11, -1, -70), 0);
    EXPECT_EQ(get("CGetResultCode"), 114);

    // Files whose headers claim more than they hold.
    BmpBytes head = a;
    head.resize(62);
    const Bytes none;
    struct {
        const char* what;
        BmpBytes bytes;
    } files[] = {
        {"width 0x7FFFFFFF", changed(head, 18, 0x7FFFFFFF)},
        {"height 0x7FFFFFFF", changed(head, 22, 0x7FFFFFFF)},
        {"height -8", changed(head, 22, static_cast<uint32_t>(-8))},
        {"a header and nothing else", BmpBytes(a.begin(), a.begin() + 54)},
        {"30 bytes", BmpBytes(a.begin(), a.begin() + 30)},
    };
    for (const auto& f : files) {
        const size_t from = p.sim.receivedSize();
        EXPECT_EQ(printBitmap(file("hostile.bmp", f.bytes)), 106) << f.what;
        expectNoBitImage(p, from, f.what);
    }

    // The printer still prints.
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(printMemory(a), 0);
    EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from));
}

} // namespace
} // namespace bitmaptest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
