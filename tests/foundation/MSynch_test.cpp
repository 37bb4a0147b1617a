#include "MSynch.h"

#include <gtest/gtest.h>

#include <string>

#include "MException.h"

using namespace mutil;

namespace {

struct Plain : MSynch {
};

} // namespace

TEST(MSynch, WaitResults)
{
    const struct {
        int r;
        bool ok;
    } cases[] = {{2, true}, {1, true}, {0, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, IsWaitStatusOK(c.r)) << c.r;

    Plain base;
    EXPECT_EQ(0, base.Wait(0));
    EXPECT_EQ(0, base.Wait(static_cast<unsigned long>(-1)));
    base.CloseHandle();
    EXPECT_EQ(nullptr, MGetNullDacl());
}

TEST(MSynch, DestroyThroughBase)
{
    // Every wait object goes through the base's virtual destructor.
    MSynch* objects[] = {new MEvent(), new MMutex(), new MSemaphore(1)};
    for (MSynch* o : objects)
        delete o;
}

TEST(MSemaphore, CreationAndClose)
{
    MSemaphore s(3, 10);
    EXPECT_EQ(0, s.Wait(0));  // the base's wait
    EXPECT_NO_THROW(s.CloseHandle());
    EXPECT_NO_THROW(s.CloseHandle());

    std::string text;
    try {
        MSemaphore bad(-1);
    } catch (MException* e) {
        text = e->what();
        delete e;
    }
    EXPECT_EQ("[MSemaphore(77)] Critical Runtime Error: Failed creation", text);
}

TEST(MWaitSynch, ReportsSignalledAtOnce)
{
    MEvent a, b;
    MSynch* objects[] = {&a, &b};
    MWaitSynch w(objects, 2);
    EXPECT_EQ(2, w.Count());
    EXPECT_EQ(2, w.Wait(0));
    EXPECT_EQ(0, MWaitSynch(nullptr, 3).Count());
}
