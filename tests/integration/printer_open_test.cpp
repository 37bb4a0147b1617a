// The printer's exported frame driven as a host drives it: the library
// loaded with dlopen, configuration pairs passed to COpen, the printer
// simulator on loopback TCP and a pseudo-terminal. Each scenario runs in a
// process of its own (printer_open_helper), since it changes the
// library's process-wide state.
#include <gtest/gtest.h>

#include "TestHost.h"

namespace {

void scenario(const char* name)
{
    EXPECT_EQ(upostest::runHelperTest(upostest::binPath("integration_printer_open_helper"), name, 300000), "");
}

TEST(PrinterOpen, EachModelOverEthernet) { scenario("Host.EachModelOverEthernet"); }
TEST(PrinterOpen, EachModelOverASerialLine) { scenario("Host.EachModelOverASerialLine"); }
TEST(PrinterOpen, ConfigurationErrors) { scenario("Host.ConfigurationErrors"); }
TEST(PrinterOpen, SecondOpenReleasesTheFirst) { scenario("Host.SecondOpenReleasesTheFirst"); }
TEST(PrinterOpen, FrameWithoutAPrinterObject) { scenario("Host.FrameWithoutAPrinterObject"); }
TEST(PrinterOpen, CallbackRegistrationTakesAnyPointer) { scenario("Host.CallbackRegistrationTakesAnyPointer"); }

} // namespace
