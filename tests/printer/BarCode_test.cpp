// The barcode escape sequence and the service's barcode operation.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "BarCodeEscape.h"
#include "PrintDataTestSupport.h"

using namespace printdata_test;
using mutil::MByteBuffer;

namespace {

// Tests barcodes in two layers: BarCodeEscape, which writes and reads the escape sequence, and the
// printer's parseBarCode, which turns sizes and options into printer bytes. The sequence is
// written, read back and tried at its limits and with malformed blocks. The parseBarCode tests
// check the dots returned in h and w, the bytes and the result code. Buffers are compared by
// length, so zero bytes count.
std::string str(const MByteBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.getConstBuffer()), static_cast<size_t>(b.length()));
}

TEST(BarCodeEscape, WritesTheCountOfTheBytesAfterR)
{
    BarCodeEscape b;
    b.symbology = 104;
    b.height = 100;
    b.width = 300;
    b.alignment = -2;
    b.textPosition = -13;
    b.data = bytesOf("4901234567894");
    MByteBuffer out = bytesOf("x");
    ASSERT_TRUE(b.write(out));
    // The count 034 is 19 bytes for the five lettered numbers, the d, 13 digits and the closing e.
    // The x stays in front because write appends.
    EXPECT_EQ(str(out), "x\x1b|034Rs104h100w300a-2t-13d4901234567894e");

    BarCodeEscape back;
    const unsigned char* block = out.getConstBuffer() + 7;
    ASSERT_TRUE(back.read(block, 34));
    EXPECT_EQ(back.symbology, 104);
    EXPECT_EQ(back.height, 100);
    EXPECT_EQ(back.width, 300);
    EXPECT_EQ(back.alignment, -2);
    EXPECT_EQ(back.textPosition, -13);
    EXPECT_EQ(str(back.data), "4901234567894");
}

TEST(BarCodeEscape, RefusesASequenceBeyondTheCountField)
{
    BarCodeEscape b;
    b.symbology = 110;
    // Parameters "s110h0w0a0t0d" are 13 bytes, "e" one more.
    b.data = bytesOf(std::string(999 - 14, 'A'));
    MByteBuffer out;
    ASSERT_TRUE(b.write(out));
    EXPECT_EQ(str(out).substr(0, 6), "\x1b|999R");
    // One more byte needs a count of 1000, which three digits cannot hold. write must refuse
    // before it changes the buffer.
    b.data.append(static_cast<unsigned char>('A'));
    MByteBuffer refused = bytesOf("keep");
    EXPECT_FALSE(b.write(refused));
    EXPECT_EQ(str(refused), "keep");
}

TEST(BarCodeEscape, ReadsOnlyWellFormedBlocks)
{
    // A block needs s, h, w, a, t and d in this order, a number after each of the first five, and
    // a final e. Numbers out of range stop at INT_MAX or INT_MIN, and data may be empty or contain
    // a zero byte. Values in refused rows are not compared.
    struct {
        std::string block;
        bool ok;
        int symbology;
        int height;
        std::string data;
    } rows[] = {
        {"s104h100w300a-2t-13d12e", true, 104, 100, "12"},
        {"s1h2w3a4t5de", true, 1, 2, ""},
        {"s 1h+2w3a4t5dxe", true, 1, 2, "x"},
        {std::string("s1h2w3a4t5da\0be", 15), true, 1, 2, std::string("a\0b", 3)},
        {"s99999999999999999999h-99999999999999999999w3a4t5dxe", true, INT_MAX, INT_MIN, "x"},
        {"s1h2w3a4t5d12", false, 0, 0, ""},
        {"s1h2w3a4t5e", false, 0, 0, ""},
        {"s1h2w3a4d12e", false, 0, 0, ""},
        {"h1s2w3a4t5d1e", false, 0, 0, ""},
        {"s1hxw3a4t5d1e", false, 0, 0, ""},
        {"s-h2w3a4t5d1e", false, 0, 0, ""},
        {"e", false, 0, 0, ""},
    };
    for (const auto& row : rows) {
        BarCodeEscape b;
        const bool ok = b.read(reinterpret_cast<const unsigned char*>(row.block.data()),
                               static_cast<int>(row.block.size()));
        EXPECT_EQ(ok, row.ok) << row.block;
        if (ok && row.ok) {
            EXPECT_EQ(b.symbology, row.symbology) << row.block;
            EXPECT_EQ(b.height, row.height) << row.block;
            EXPECT_EQ(str(b.data), row.data) << row.block;
        }
    }
    BarCodeEscape b;
    EXPECT_FALSE(b.read(nullptr, 5));
    EXPECT_FALSE(b.read(reinterpret_cast<const unsigned char*>("e"), 0));
}

TEST(ParseBarCode, SizesInDotsWithTheModelsTables)
{
    // Tevan: 180 dpi down, 203 across, so the two axes convert differently.
    auto p = printerOn(L"OLM-Tevan");
    p->properties().setMapMode(4); // 0.01 mm
    MByteBuffer data = bytesOf("4901234567894");
    // An inch is 2540 units and 1270 rounds to the nearest dot. Upright, 1000 by 3000 gives 71 by
    // 240 dots; sideways the two resolutions change places, giving 80 by 213.
    struct {
        int sideways;
        int height;
        int width;
    } rows[] = {{0, (1000 * 180 + 1270) / 2540, (3000 * 203 + 1270) / 2540},
                {1, (1000 * 203 + 1270) / 2540, (3000 * 180 + 1270) / 2540}};
    for (const auto& row : rows) {
        p->printMode().setSideways(row.sideways);
        int h = 1000, w = 3000;
        MByteBuffer out;
        EXPECT_EQ(p->parseBarCode(104, h, w, -1, -11, data, out), 1);
        EXPECT_EQ(h, row.height);
        EXPECT_EQ(w, row.width);
        const std::string bytes = hex(out);
        // The line feed that makes the barcode take one line's place.
        const std::string feed = "1B 4A 06";
        // The size is tested first because the subtraction would wrap around on a string shorter
        // than the feed.
        EXPECT_EQ(bytes.size() >= feed.size() && bytes.compare(bytes.size() - feed.size(), feed.size(), feed) == 0,
                  row.sideways == 0)
            << bytes;
    }

    auto q = printerOn();
    int h = 100, w = 300;
    MByteBuffer out;
    EXPECT_EQ(q->parseBarCode(104, h, w, -2, -13, data, out), 1);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(w, 300);
    // Here 64 is the height of 100 dots and 0D the count of 13 data bytes. The alignment goes back
    // to 00 before the feed.
    EXPECT_EQ(hex(out), cat({"1B 61 01 1D 48 02 1D 66 01 1D 68 64 1D 77 03 1D 6B 43 0D", hex(data), "1B 61 00 1B 4A 06"}));
}

TEST(ParseBarCode, ModelRefusalBecomesTheResultCode)
{
    auto p = printerOn();
    MByteBuffer data = bytesOf("4901234567894");
    struct {
        int symbology;
        int alignment;
        int textPosition;
    } rows[] = {{104, 5, -11}, {104, -1, 7}, {4242, -1, -11}};
    for (const auto& row : rows) {
        // Cleared for each row, so a 106 left by the row before cannot pass for this one.
        p->ResultCode = 0;
        int h = 100, w = 300;
        MByteBuffer out;
        EXPECT_EQ(p->parseBarCode(row.symbology, h, w, row.alignment, row.textPosition, data, out), 0);
        EXPECT_EQ(p->ResultCode.load(), 106);
    }
}

} // namespace
