// The printer's property getters and setters and DirectIO, driven as a host
// drives them. Each scenario runs in a process of its own
// (printer_properties_helper).
#include <gtest/gtest.h>

#include "TestHost.h"

namespace {

void scenario(const char* name)
{
    EXPECT_EQ(upostest::runHelperTest(upostest::binPath("integration_printer_properties_helper"), name, 300000), "");
}

TEST(PrinterProperties, NumberReadsOfAnEnabledPrinter) { scenario("Properties.NumberReadsOfAnEnabledPrinter"); }
TEST(PrinterProperties, NumberWritesOfAnEnabledPrinter) { scenario("Properties.NumberWritesOfAnEnabledPrinter"); }
TEST(PrinterProperties, StringReads) { scenario("Properties.StringReads"); }
TEST(PrinterProperties, OpenButNotClaimed) { scenario("Properties.OpenButNotClaimed"); }
TEST(PrinterProperties, WithoutAModel) { scenario("Properties.WithoutAModel"); }
TEST(PrinterProperties, DirectIOWriteWaitsForPendingOutput)
{
    scenario("Properties.DirectIOWriteWaitsForPendingOutput");
}
TEST(PrinterProperties, ErrorOfTheOutputThread) { scenario("Properties.ErrorOfTheOutputThread"); }
TEST(PrinterProperties, FlagWhenIdleWhileIdle) { scenario("Properties.FlagWhenIdleWhileIdle"); }
TEST(PrinterProperties, DirectIO) { scenario("Properties.DirectIO"); }
TEST(PrinterProperties, CoverClosedIsReportedOnceThePrinterIsBackOnline)
{
    scenario("Properties.CoverClosedIsReportedOnceThePrinterIsBackOnline");
}

} // namespace
