// The printer bitmap record, its print-row format and cookies, and the
// parsed print request record.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "MPrinterBitmap.h"
#include "PrintData.h"
#include "PrintDataTestSupport.h"

using namespace printdata_test;
using mutil::MClassRef;

namespace {

// The counter is shared by the whole process and may already have moved in other tests, so cookies
// are compared with its value at the start. Only a test that runs first can expect the cookie 1.
TEST(MPrinterBitmap, CookiesAreNewPerBitmapAndKeptByCopies)
{
    const int before = MPrinterBitmap::cookieCounter.load();
    MClassRef<MPrinterBitmap> first(new MPrinterBitmap(nullptr, nullptr));
    MClassRef<MPrinterBitmap> second(new MPrinterBitmap(nullptr, nullptr));
    EXPECT_EQ(first->Cookie, before + 1);
    EXPECT_EQ(second->Cookie, before + 2);
    if (before == 0) {
        EXPECT_EQ(first->Cookie, 1);
    }

    MClassRef<MPrinterBitmap> copy(new MPrinterBitmap(first.ref()));
    EXPECT_EQ(copy->Cookie, first->Cookie);
    // Two bitmaps were numbered; the copy took its cookie over without moving the counter.
    EXPECT_EQ(MPrinterBitmap::cookieCounter.load(), before + 2);
    EXPECT_EQ(first->FlashNumber, 0);
    EXPECT_EQ(first->Stored, 0);
    EXPECT_TRUE(first->PrintRows.empty());
}

TEST(MPrinterBitmap, CookiesFromManyThreadsAreUnique)
{
    // Sized before the threads start, and each thread writes only its own entry, so no lock is
    // needed.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t]() {
            for (int i = 0; i < 500; ++i) {
                MClassRef<MPrinterBitmap> b(new MPrinterBitmap(nullptr, nullptr));
                seen[t].push_back(b->Cookie);
            }
        });
    for (auto& t : threads)
        t.join();
    // A set drops duplicates, so all 4 x 500 cookies must differ to make 2000 entries.
    std::set<int> all;
    for (auto& v : seen)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 2000u);
}

// The header is the row number in two bytes, low byte first, then 01 00 and the low byte of the
// row count. Row 300 is 12C hex and gives 2C 01, while a count of 300 keeps only 2C. The data size
// is passed separately and comes zeroed.
TEST(MPrinterBitmap, PrintRowRecords)
{
    struct {
        int row;
        int rows;
        int size;
        const char* head;
    } cases[] = {{2, 24, 300, "02 00 01 00 18"}, {2, 10, 300, "02 00 01 00 0A"}, {0, 300, 3952, "00 00 01 00 2C"},
                 {300, 8, 1, "2C 01 01 00 08"}};
    for (const auto& c : cases) {
        mutil::MBufClassRef<mutil::MByteBuffer> r = MPrinterBitmap::makeRowRecord(c.row, c.rows, c.size);
        ASSERT_EQ(r->length(), c.size + 5);
        EXPECT_EQ(hex(r->getConstBuffer(), 5), c.head);
        for (int i = 5; i < r->length(); ++i)
            ASSERT_EQ(r->get(i), 0) << i;
    }
}

TEST(MPrinterBitmap, CopySharesThePrintRows)
{
    auto p = printerOn();
    std::vector<const PBIData*> families;
    ASSERT_TRUE(p->model()->getPBIArray(families, 0, 1));
    MClassRef<MPrinterBitmap> original(new MPrinterBitmap(p.get(), families.front()));
    EXPECT_EQ(original->Owner, p.get());
    EXPECT_TRUE(original->isBand());
    original->PrintRows.push_back(MPrinterBitmap::makeRowRecord(0, 24, 3));
    MPrinterBitmap copy(original.ref());
    // The copy takes over references to the same row buffers, so clearing one through the copy
    // empties it in the original too.
    copy.PrintRows[0]->clear();
    EXPECT_EQ(original->PrintRows[0]->length(), 0);
}

TEST(PrintData, StartsEmptyAndRecognisesPlaceholders)
{
    PrintData record;
    EXPECT_TRUE(record.data.empty());
    EXPECT_TRUE(record.bitmaps.empty());
    EXPECT_TRUE(record.settings.NotSet());
    EXPECT_TRUE(record.error.NotSet());
    EXPECT_EQ(record.settingsChanged, 0);
    EXPECT_EQ(record.outputID, -1);

    // Five bytes beginning with 00 42 4D 00 are enough, four are too few, and another fourth byte
    // is no placeholder. The lengths are given because a string literal would otherwise end at its
    // first zero byte.
    struct {
        std::string bytes;
        bool placeholder;
    } rows[] = {{std::string("\x00\x42\x4d\x00\x04\x00\x03", 7), true},
                {std::string("\x00\x42\x4d\x00\x04", 5), true},
                {std::string("\x00\x42\x4d\x00", 4), false},
                {std::string("\x00\x42\x4d\x01\x04\x00\x03", 7), false},
                {"abcdefg", false}};
    for (const auto& row : rows)
        EXPECT_EQ(PrintData::isPlaceholder(bytesOf(row.bytes)), row.placeholder) << hex(row.bytes);
}

} // namespace
