/*
 * Runs addPrintData on one instance of each receipt class and compares the appended bytes, the
 * return value and the value written back with a table of expected results. Expected bytes are hex
 * text that hexNorm brings to the same form as hexOf gives for the real buffer, so both sides
 * compare as strings. PDO_INITIALIZE is checked apart from the table, as its output is long and
 * depends on the model.
 */
#include <gtest/gtest.h>

#include "ReceiptTestUtil.h"

namespace {

struct CommandCase {
    PrintDataOp op;
    int arg;
    int io[2];    // passed as the op's inputs or out value
    bool passIo;  // false: io is null
    const char* bytes;
    int result;
    int out;      // expected out value; -1: not checked
};

// The rows sit at the limits of each argument. A cut of 0 or less appends nothing yet returns 1;
// 99 still gives 01 and 100 gives 00. A line feed of 300 is held at FF, whereas a dot feed keeps
// the low byte, so -6 becomes 256 - 6 = FA. Drawer times are halved and held to one byte: 600 / 2
// = 300 becomes FF, -5 becomes 00 and 511 / 2 = 255 just fits.
const CommandCase kCommands[] = {
    {PDO_CUT, 0, {0, 0}, false, "", 1, -1},
    {PDO_CUT, -5, {0, 0}, false, "", 1, -1},
    {PDO_CUT, 1, {0, 0}, false, "1D 56 01", 1, -1},
    {PDO_CUT, 99, {0, 0}, false, "1D 56 01", 1, -1},
    {PDO_CUT, 100, {0, 0}, false, "1D 56 00", 1, -1},
    {PDO_CUT, 150, {0, 0}, false, "1D 56 00", 1, -1},
    {PDO_STAMP, 0, {0, 0}, false, "", 0, -1},
    {PDO_FEED_LINES, 3, {0, 0}, false, "1B 64 03", 1, -1},
    {PDO_FEED_LINES, 300, {0, 0}, false, "1B 64 FF", 1, -1},
    {PDO_FEED_DOTS, 0, {0, 0}, false, "1B 4A 00", 1, -1},
    {PDO_FEED_DOTS, 24, {0, 0}, false, "1B 4A 18", 1, -1},
    {PDO_FEED_DOTS, -6, {0, 0}, false, "1B 4A FA", 1, -1},
    {PDO_PAPER_STATUS, 0, {0, 0}, false, "1D 72 01", 1, -1},
    {PDO_REALTIME_STATUS, 0, {-7, 0}, true, "10 04 01", 1, 1},
    {PDO_REALTIME_STATUS, 0, {0, 0}, false, "10 04 01", 0, -1},
    {PDO_ASB, 1, {-7, 0}, true, "1D 61 0F", 1, 4},
    {PDO_ASB, 0, {-7, 0}, true, "1D 61 00", 1, 4},
    {PDO_ASB, 1, {0, 0}, false, "1D 61 0F", 0, -1},
    {PDO_CLEAR, 0, {0, 0}, false, "10 05 02", 1, -1},
    {PDO_NV_BITMAP, 0, {3, 0}, true, "1C 70 03 00", 1, -1},
    {PDO_NV_BITMAP, 0, {0, 0}, false, "", 0, -1},
    {PDO_MARK_FEED, 0, {0, 0}, false, "1B 63 30 99", 1, -1},
    {PDO_MARK_FEED, 8, {0, 0}, false, "1D 0C", 1, -1},
    {PDO_MARK_FEED, 1, {0, 0}, false, "", 0, -1},
    {PDO_MARK_FEED, 2, {0, 0}, false, "", 0, -1},
    {PDO_MARK_FEED, 4, {0, 0}, false, "", 0, -1},
    {PDO_DRAWER_PULSE, 1, {200, 200}, true, "1B 3D 01 1B 70 00 64 64", 1, -1},
    {PDO_DRAWER_PULSE, 2, {600, -5}, true, "1B 3D 01 1B 70 01 FF 00", 1, -1},
    {PDO_DRAWER_PULSE, 2, {100, 50}, true, "1B 3D 01 1B 70 01 32 19", 1, -1},
    {PDO_DRAWER_PULSE, 1, {1, 511}, true, "1B 3D 01 1B 70 00 00 FF", 1, -1},
    {PDO_DRAWER_PULSE, 1, {0, 0}, false, "", 0, -1},
    {PDO_TALLY, 0, {-7, 0}, true, "", 0, -7},
    {static_cast<PrintDataOp>(13), 0, {0, 0}, false, "", 0, -1},
    {static_cast<PrintDataOp>(-1), 0, {0, 0}, false, "", 0, -1},
};

TEST(ReceiptCommands, EveryOperationOnEveryModel)
{
    for (const auto& e : allReceiptModels()) {
        for (const CommandCase& c : kCommands) {
            SCOPED_TRACE(std::string(e.name) + " op " + std::to_string(c.op) + " arg " + std::to_string(c.arg));
            mutil::MByteBuffer out;
            // An operation may write through this pointer, so every call gets its own copy and the
            // table's start value never carries over from one model to the next. A -7 that is
            // still there afterwards shows that nothing was written.
            int io[2] = {c.io[0], c.io[1]};
            const int result = e.model->addPrintData(&out, c.op, c.arg, c.passIo ? io : nullptr);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(hexOf(out), hexNorm(c.bytes));
            if (c.out != -1) {
                EXPECT_EQ(io[0], c.out);
            }
        }
    }
}

TEST(ReceiptCommands, OperationsAppendAfterExistingBytes)
{
    Model_Orvel m;
    // bufferOf takes raw characters, not hex: "AA" is two letters A, hence the 41 41 in front of
    // the command.
    mutil::MByteBuffer out = bufferOf("AA");
    EXPECT_EQ(m.addPrintData(&out, PDO_CUT, 100, nullptr), 1);
    EXPECT_EQ(hexOf(out), "41 41 1D 56 00");

    mutil::MByteBuffer init = bufferOf("AA");
    EXPECT_EQ(m.addPrintData(&init, PDO_INITIALIZE, 0, nullptr), 1);
    // The 274 bytes are 250 zeros and the 24 bytes of kInitTail; the reset pair 1B 40 would add
    // two more. Stopping here on a wrong length keeps the get calls below in range.
    ASSERT_EQ(init.length(), 2 + 274);
    EXPECT_EQ(init.get(0), 0x41);
    EXPECT_EQ(init.get(1), 0x41);
    EXPECT_EQ(init.get(2), 0x00);
}

TEST(ReceiptCommands, NullBufferIsRefused)
{
    Model_Orvel m;
    int n = 0;
    EXPECT_EQ(m.addPrintData(nullptr, PDO_REALTIME_STATUS, 0, &n), 0);
}

// The first %s carries its own trailing space, so leaving the reset out leaves no gap in the hex
// text.
const char* const kInitTail = "1B 4A 00 %s10 05 02 1B 3D 01 1B 63 33 0F 1B 63 34 00 1D 50 %s 1D 61 0F";

std::string initBytes(bool reset, const char* gsP)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, kInitTail, reset ? "1B 40 " : "", gsP);
    return "*250 00 " + std::string(buf);
}

TEST(ReceiptCommands, InitialisationSequence)
{
    // Rows are matched to allReceiptModels by index, not by name, so both lists must keep the same
    // order. The two bytes equal the model's horizontal and vertical dpi: CB is 203 and B4 is 180,
    // which makes Tevan the mixed case.
    const struct {
        const char* name;
        const char* gsP;
    } motion[] = {{"Orvel", "CB CB"}, {"OrvelII", "CB CB"}, {"Kesta", "CB CB"}, {"Lumo", "B4 B4"},
                  {"LumoII", "B4 B4"}, {"Sarik", "CB CB"}, {"Tevan", "CB B4"}};
    const auto models = allReceiptModels();
    for (size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(models[i].name);
        for (int arg : {1, 0}) {
            mutil::MByteBuffer out;
            EXPECT_EQ(models[i].model->addPrintData(&out, PDO_INITIALIZE, arg, nullptr), 1);
            EXPECT_EQ(out.length(), arg ? 276 : 274);
            EXPECT_EQ(hexOf(out), hexNorm(initBytes(arg == 1, motion[i].gsP)));
        }
    }
}

} // namespace
