// Claim, enable, status events, release and close of the printer driven as
// a host drives them: the library loaded with dlopen, the printer simulator
// on loopback TCP. Each scenario runs in a process of its own
// (printer_lifecycle_helper), since it changes process-wide state.
#include <gtest/gtest.h>

#include "TestHost.h"

namespace {

void scenario(const char* name)
{
    EXPECT_EQ(upostest::runHelperTest(upostest::binPath("integration_printer_lifecycle_helper"), name, 300000), "");
}

TEST(PrinterLifecycle, EnableInitialisesAndReportsTheFirstStatus)
{
    scenario("Lifecycle.EnableInitialisesAndReportsTheFirstStatus");
}
TEST(PrinterLifecycle, StatusMessagesBecomeEventsAndProperties)
{
    scenario("Lifecycle.StatusMessagesBecomeEventsAndProperties");
}
TEST(PrinterLifecycle, SettingsGoOutAgainAfterTheReinitialisation)
{
    scenario("Lifecycle.SettingsGoOutAgainAfterTheReinitialisation");
}
TEST(PrinterLifecycle, OnAParallelPortPaperOutCountsAsOffline)
{
    scenario("Lifecycle.OnAParallelPortPaperOutCountsAsOffline");
}
TEST(PrinterLifecycle, OnAParallelPortThePrinterDevicesStatusDecidesOnline)
{
    scenario("Lifecycle.OnAParallelPortThePrinterDevicesStatusDecidesOnline");
}
TEST(PrinterLifecycle, KioskPrinterStatus) { scenario("Lifecycle.KioskPrinterStatus"); }
TEST(PrinterLifecycle, WithoutPowerReportingOnlyPaperAndCoverAreReported)
{
    scenario("Lifecycle.WithoutPowerReportingOnlyPaperAndCoverAreReported");
}
TEST(PrinterLifecycle, SilentPrinterFailsTheEnable) { scenario("Lifecycle.SilentPrinterFailsTheEnable"); }
TEST(PrinterLifecycle, ClaimIsExclusiveAcrossProcesses) { scenario("Lifecycle.ClaimIsExclusiveAcrossProcesses"); }
TEST(PrinterLifecycle, ReleaseAndCloseInEveryOrder) { scenario("Lifecycle.ReleaseAndCloseInEveryOrder"); }
TEST(PrinterLifecycle, CloseFromInsideACallback) { scenario("Lifecycle.CloseFromInsideACallback"); }
TEST(PrinterLifecycle, ClearOutputSendsTheClearCommand) { scenario("Lifecycle.ClearOutputSendsTheClearCommand"); }
TEST(PrinterLifecycle, MarkFeedSetUpAtEnable) { scenario("Lifecycle.MarkFeedSetUpAtEnable"); }

} // namespace
