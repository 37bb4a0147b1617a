// The demo program runs as a user would run it: its own process, its own
// simulator on 127.0.0.2, the testing library beside it.
#include <gtest/gtest.h>

#include "TestHost.h"

TEST(Demo, PrintsTheReceiptAndExitsZero)
{
    const upostest::ChildResult r = upostest::runChild(upostest::binPath("upos-demo"), {}, 180000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Receipt printed."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("TOTAL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("status update 2001"), std::string::npos) << r.output;
}
