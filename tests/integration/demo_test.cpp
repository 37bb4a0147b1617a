// The demo program runs as a user would run it: its own process, its own
// simulator, the sample configuration. It loads the testing library so that
// its claim-lock files go to a temporary folder instead of the system one.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestHost.h"

namespace {

std::string testingLibrary()
{
    return std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice_testing.so";
}

} // namespace

TEST(Demo, PrintsTheSampleReceiptAndExitsZero)
{
    upostest::TempDir dir;
    const upostest::ChildResult r = upostest::runChild(
        upostest::binPath("upos-demo"),
        {"--library", testingLibrary(), "--system-folder", dir.path(), "--address", "127.0.0.2"}, 180000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Receipt printed."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("TOTAL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("status update 2001"), std::string::npos) << r.output;
}

TEST(Demo, RefusesAnotherClaimFolderWithTheProductLibrary)
{
    upostest::TempDir dir;
    const upostest::ChildResult r = upostest::runChild(
        upostest::binPath("upos-demo"),
        {"--library", std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so", "--system-folder", dir.path()}, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("--system-folder needs a testing build"), std::string::npos) << r.output;
}

TEST(Demo, AnEntryMissingFromTheConfigurationIsNamed)
{
    const upostest::ChildResult r =
        upostest::runChild(upostest::binPath("upos-demo"), {"--name", "NoSuchPrinter"}, 60000);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("no entry \"NoSuchPrinter\""), std::string::npos) << r.output;
}
