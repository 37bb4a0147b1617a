/*
 * Calls one shared model from eight threads at once and counts wrong results, then checks that
 * models built on different threads point to the same halftone record. Worker threads only count
 * or store; the expectations run on the main thread after every join. The last test compares
 * protocol constants and uses no threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MClassRef.h"
#include "MOposException.h"
#include "ModelConstants.h"
#include "ReceiptTestUtil.h"

namespace {

// One description is shared by every device of a model: host threads, the
// poller and the reader call its builders and decoders at once.
TEST(ReceiptConcurrency, SharedModelUsedFromManyThreads)
{
    Model_Tevan model;
    // Set before the first thread starts, because the threads read the model without a lock.
    model.code128CodeSet = 'A';
    const std::string expectedMode = hexOf(model.getPrintMode(0x2288, 0).ref());
    std::atomic<int> mismatches(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, since the loop variable changes while the thread is running.
        threads.emplace_back([&model, &mismatches, &expectedMode, t] {
            for (int i = 0; i < 300; ++i) {
                if (hexOf(model.getPrintMode(0x2288, 0).ref()) != expectedMode)
                    ++mismatches;
                mutil::MByteBuffer out;
                int n = 0;
                model.addPrintData(&out, PDO_INITIALIZE, i & 1, nullptr);
                model.addPrintData(&out, PDO_REALTIME_STATUS, 0, &n);
                try {
                    // The text differs by thread and round, from AB0 up to AB2093 (299 * 7), so
                    // state shared between calls would be mixed across different inputs.
                    model.addBarCodeData(&out, 110, 50, 3, -1, -11, 3, bufferOf("AB" + std::to_string(i * t)));
                } catch (mutil::MOposException* e) {
                    // The exception arrives as a pointer, so it is caught as one and held by guard
                    // until the handler ends.
                    mutil::MClassRef<mutil::MOposException> guard(e);
                    ++mismatches;
                }
                mutil::MByteBuffer asb = bufferOfHex("3C 68 0F 00");
                int word = 0;
                if (model.parseASB(&asb, &word) != 1 || word != 0x4FF)
                    ++mismatches;
                std::vector<const PBIData*> families;
                if (!model.getPBIArray(families, 0, i & 1) || families.size() != 2)
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ReceiptConcurrency, ModelsMadeOnSeveralThreadsShareOneHalftoneRecord)
{
    // Sized up front so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<BmpHalftoneProcFun*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] {
            // The model is gone when its thread ends, yet its pointer is read after the joins, so
            // the record has to outlive the models that refer to it.
            Model_Kesta m;
            seen[t] = m.halftoneOptions;
        });
    for (auto& th : threads)
        th.join();
    for (BmpHalftoneProcFun* p : seen)
        EXPECT_EQ(p, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->methodList, L"3:Error diffuse,2:Bayer M4 Algo,1:BayerM3,0:Threshold");
    EXPECT_EQ(seen[0]->contrastMin, -255);
    EXPECT_EQ(seen[0]->thresholdMax, 255);
}

TEST(ProtocolConstants, KioskGuardDiffersFromSettingsGuardOnlyInItsLastByte)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(KIOSK_CR_WRITE_GUARD[i], SETTINGS_WRITE_GUARD[i]) << i;
    EXPECT_NE(KIOSK_CR_WRITE_GUARD[3], SETTINGS_WRITE_GUARD[3]);
    EXPECT_EQ(TALLY_REQUEST_FUNCTION[0], 0x3E);
    EXPECT_EQ(TALLY_REQUEST_FUNCTION[1], 0xFF);
}

} // namespace
