/*
 * Checks the counted handle: the last one to let go destroys the object, once, and copying the
 * object itself never copies its count. Further tests cover disposal of an exception through a
 * handle to its base type and counting under many threads.
 */
#include "MClassRef.h"
#include "MException.h"
#include "MOposException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using mutil::MClassBase;
using mutil::MClassRef;

namespace {

// The counter lives outside the object so that it can be read after destruction; it has to outlive
// every instance.
struct Counted : MClassBase {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() { ++*deaths; }
    int* deaths;
};

} // namespace

TEST(MClassRef, LastHandleDestroys)
{
    int deaths = 0;
    {
        MClassRef<Counted> a(new Counted(&deaths));
        EXPECT_TRUE(a.IsSet());
        EXPECT_EQ(1, a->refCount());
        {
            MClassRef<Counted> b(a);
            EXPECT_EQ(2, b.ref().refCount());
            a.Release();
            EXPECT_TRUE(a.NotSet());
            EXPECT_EQ(0, deaths);
        }
        EXPECT_EQ(1, deaths);
    }
    // The handle a was already empty, so its destructor must not destroy a second time.
    EXPECT_EQ(1, deaths);
}

TEST(MClassRef, SetWithSameObjectKeepsItAlive)
{
    int deaths = 0;
    Counted* p = new Counted(&deaths);
    MClassRef<Counted> h(p);
    // Releasing the old object before counting the new one would drop the count from 1 to 0 and
    // destroy p.
    h.Set(p);
    h = h;
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(1, p->refCount());
    h = static_cast<Counted*>(nullptr);
    EXPECT_EQ(1, deaths);
    EXPECT_TRUE(h.NotSet());
}

TEST(MClassRef, CopiedObjectStartsUncounted)
{
    int deaths = 0;
    MClassRef<Counted> h(new Counted(&deaths));
    Counted copy(*h.ptr());
    // No handle refers to this stack object, so it must not inherit the count of 1.
    EXPECT_EQ(0, copy.refCount());
    copy = h.ref();
    EXPECT_EQ(0, copy.refCount());
    EXPECT_EQ(1, h->refCount());
}

TEST(MClassRef, CaughtExceptionDisposedThroughBaseHandle)
{
    // The catcher's handle to the base type must run the subclass destructor
    // (checked by LSan in the sanitizer builds).
    try {
        throw new mutil::MOposException(111, "Failed I/O write. %s", "port");
    } catch (mutil::MException* e) {
        MClassRef<mutil::MException> guard(e);
        EXPECT_STREQ("[JPOS_E_FAILURE (111/0)] Failed I/O write. port", e->what());
    } catch (...) {
        FAIL();
    }
}

TEST(MClassRef, CopiesAndReleasesOnManyThreads)
{
    int deaths = 0;
    MClassRef<Counted> root(new Counted(&deaths));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&root] {
            for (int i = 0; i < 10000; ++i) {
                MClassRef<Counted> local(root);
                MClassRef<Counted> other;
                // Each pass raises the count by two and lowers it again.
                other = local;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // A lost update in any of the 80000 passes would leave a different count or destroy the object
    // early.
    EXPECT_EQ(1, root->refCount());
    EXPECT_EQ(0, deaths);
    root.Release();
    EXPECT_EQ(1, deaths);
}
