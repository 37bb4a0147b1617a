// The exported frame's protection of the service objects, driven as a host
// drives it: releases from inside callbacks, releases racing other calls,
// threads the host ends. Each scenario runs in a process of its own
// (frame_guard_helper): on a faulty library it ends that process.
#include <gtest/gtest.h>

#include "TestHost.h"

namespace {

void scenario(const char* name)
{
    EXPECT_EQ(upostest::runHelperTest(upostest::binPath("integration_frame_guard_helper"), name, 300000), "");
}

TEST(FrameGuard, ReleasedFromInsideItsOwnCallback) { scenario("Frame.ReleasedFromInsideItsOwnCallback"); }
TEST(FrameGuard, ReleaseRacesOtherCalls) { scenario("Frame.ReleaseRacesOtherCalls"); }
TEST(FrameGuard, ADrawerWaitEndsWithACloseOrARelease) { scenario("Frame.ADrawerWaitEndsWithACloseOrARelease"); }
TEST(FrameGuard, AThreadEndedInsideACallback) { scenario("Frame.AThreadEndedInsideACallback"); }
TEST(FrameGuard, AThreadEndedInsideAnExport) { scenario("Frame.AThreadEndedInsideAnExport"); }

} // namespace
