/*
 * Feeds status replies to the recogniser isASB and to the two decoders, on every receipt model.
 * isASB answers 0 for bytes that cannot start an automatic status message, 1 for a beginning that
 * needs more bytes and 2 for a complete one of four bytes. parseASB decodes only what isASB
 * reports as complete, while parseRTS judges a single byte by itself.
 */
#include <gtest/gtest.h>

#include "ReceiptTestUtil.h"

namespace {

TEST(ReceiptStatus, RecognisesAutomaticStatusPrefixes)
{
    // The first byte must have bit 0x10 set and bits 0x80 and 0x02 clear, so 11 and 7D pass but 12
    // and 90 do not. The next three must have 0x80 and 0x10 clear. Bytes after the fourth are
    // ignored, and an empty buffer counts as a beginning.
    const struct {
        const char* bytes;
        int expected;
    } cases[] = {
        {"", 1},          {"10", 1},          {"12", 0},          {"90", 0},
        {"00", 0},        {"10 00 00", 1},    {"10 00 00 00", 2}, {"10 00 00 00 FF", 2},
        {"10 10", 0},     {"10 80", 0},       {"10 00 10", 0},    {"10 00 00 80", 0},
        {"7D 6F 6F 6F", 2}, {"3C 68 0F 00", 2}, {"11 00 00 00", 2}, {"30", 1},
    };
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases) {
            mutil::MByteBuffer b = bufferOfHex(c.bytes);
            EXPECT_EQ(e.model->isASB(&b), c.expected) << e.name << " [" << c.bytes << "]";
        }
}

TEST(ReceiptStatus, DecodesAutomaticStatusMessages)
{
    // Bits add up across the bytes. In 3C 68 0F 00 the 3C gives 0x8, 0x400 and 0x1, the 68 gives
    // 0x30, 0x50 and 0x90, which join to 0xF0, and the 0F gives 0x6: together 0x4FF. The fourth
    // byte adds nothing.
    const struct {
        const char* bytes;
        int result;
        int word;
    } cases[] = {
        {"10 00 00 00", 1, 0x0},     {"14 00 00 00", 1, 0x8},    {"18 00 00 00", 1, 0x400},
        {"30 00 00 00", 1, 0x1},     {"50 00 00 00", 1, 0x800},  {"11 00 00 00", 1, 0x1000},
        {"10 08 00 00", 1, 0x30},    {"10 20 00 00", 1, 0x50},   {"10 40 00 00", 1, 0x90},
        {"10 00 01 00", 1, 0x4},     {"10 00 02 00", 1, 0x4},    {"10 00 04 00", 1, 0x2},
        {"10 00 08 00", 1, 0x2},     {"10 00 03 00", 1, 0x4},    {"10 00 0C 00", 1, 0x2},
        {"10 00 0F 00", 1, 0x6},     {"10 00 00 0F", 1, 0x0},    {"10 00 0F 60", 1, 0x6},
        {"3C 68 0F 00", 1, 0x4FF},   {"10 00 00 00 FF FF", 1, 0x0},
        {"10 00 00", 0, -1},         {"", 0, -1},                {"12 00 00 00", 0, -1},
        {"10 00 00 10", 0, -1},
    };
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases) {
            mutil::MByteBuffer b = bufferOfHex(c.bytes);
            // A value that no case expects, so a decoder that fails without storing -1 is noticed.
            int word = 12345;
            EXPECT_EQ(e.model->parseASB(&b, &word), c.result) << e.name << " [" << c.bytes << "]";
            EXPECT_EQ(word, c.word) << e.name << " [" << c.bytes << "]";
        }
}

TEST(ReceiptStatus, DecodesRealTimeStatus)
{
    // 12 is accepted here but refused by isASB, and 10 the other way round, so the first byte
    // tells the two kinds of reply apart.
    const struct {
        const char* bytes;
        int result;
        int word;
    } cases[] = {
        {"12", 1, 0x0},   {"16", 1, 0x8},   {"1A", 1, 0x400}, {"1E", 1, 0x408}, {"12 FF", 1, 0x0},
        {"72", 1, 0x0},   {"13", 0, -1},    {"02", 0, -1},    {"92", 0, -1},    {"", 0, -1},
        {"10", 0, -1},
    };
    for (const auto& e : allReceiptModels())
        for (const auto& c : cases) {
            mutil::MByteBuffer b = bufferOfHex(c.bytes);
            int word = 12345;
            EXPECT_EQ(e.model->parseRTS(&b, &word), c.result) << e.name << " [" << c.bytes << "]";
            EXPECT_EQ(word, c.word) << e.name << " [" << c.bytes << "]";
        }
}

// parseASB must ask the model's own recogniser.
class StrictModel : public Model_Orvel {
public:
    // Calls even a complete message unfinished. parseASB can then return 0 for valid bytes only if
    // it goes through the virtual call.
    int isASB(const mutil::MByteBuffer*) const override { return 1; }
};

TEST(ReceiptStatus, DecoderUsesTheModelsOwnRecogniser)
{
    StrictModel m;
    mutil::MByteBuffer b = bufferOfHex("10 00 00 00");
    int word = 0;
    EXPECT_EQ(m.parseASB(&b, &word), 0);
    EXPECT_EQ(word, -1);
}

TEST(ReceiptStatus, NullInputsDecodeNothing)
{
    Model_Orvel m;
    int word = 0;
    EXPECT_EQ(m.parseASB(nullptr, &word), 0);
    EXPECT_EQ(word, -1);
    word = 0;
    EXPECT_EQ(m.parseRTS(nullptr, &word), 0);
    EXPECT_EQ(word, -1);
    // A null buffer is treated like an empty one: nothing rules a message out yet.
    EXPECT_EQ(m.isASB(nullptr), 1);
}

} // namespace
