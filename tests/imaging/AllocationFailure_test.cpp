// The loaders never throw: a picture that does not fit in memory is a
// result, as the printer's bitmap methods expect. Each case runs in a child
// process whose address space may grow by 16 MiB only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "BitmapProcessing.h"
#include "BmpSpec.h"
#include "DIB2Bitmap.h"
#include "MDib.h"
#include "uposimage.h"

TEST(AllocationFailure, LoadsAndPackingReportIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    // 48 MiB of rows: more than the cap leaves.
    upostest::BmpSpec s;
    s.width = 4096;
    s.height = 4096;
    s.bits = 24;
    s.customRows = true;
    s.rows.assign(static_cast<size_t>(s.rowStride()) * s.rowCount(), 0x80);
    std::vector<uint8_t> bytes = s.bytes();
    const int length = static_cast<int>(bytes.size());

    struct Case {
        const char* name;
        std::function<int()> check;
    };
    MDib loaded;
    MDib::LoadStatus loadedStatus;
    ASSERT_TRUE(loaded.Load(bytes.data(), length, loadedStatus));
    const Case cases[] = {
        {"MDib from a buffer",
         [&] {
             MDib dib;
             MDib::LoadStatus status = MDib::Loaded;
             return !dib.Load(bytes.data(), length, status) && status == MDib::TooLittleData ? 0 : 1;
         }},
        {"DIB2Bitmap of a loaded picture",
         [&] {
             BitmapHandleRec h = null_bitmap_handle;
             return DIB2Bitmap(loaded, h) == 2 && h.head_file == nullptr ? 0 : 1;
         }},
        {"a new handle image",
         [] {
             BitmapHandleRec h = null_bitmap_handle;
             return BitmapNew(&h, 4096, 4096, 24) == 2 ? 0 : 1;
         }},
        {"a copy of a handle image",
         [&] {
             BitmapHandleRec source = null_bitmap_handle;
             BitmapHandleRec copy = null_bitmap_handle;
             if (BitmapLoadFromMemoryChecked(&source, bytes.data(), bytes.size()) != 0)
                 return 2;
             return BitmapCopy(&source, &copy) == 2 ? 0 : 1;
         }},
        {"a new row image",
         [] {
             BitmapRec r = null_bitmap;
             return Bitmap_New(&r, 4096, 4096, 24, 1) == 2 ? 0 : 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upostest::underAddressSpaceCap(16u << 20, c.check), 0); // a throw gives 98
    }
#endif
}
