#include "MPaths.h"

#include <gtest/gtest.h>

using mutil::MPaths;

TEST(MPaths, ProductValuesAndTestOverride) {
    MPaths::reset();
    const struct { MPaths::Id id; const char* value; } product[] = {
        {MPaths::SystemFolder, "/etc/"},
        {MPaths::SerialDevice, "/dev/ttyS%d"},
        {MPaths::ParallelDevice, "/dev/lp%d"},
        {MPaths::ToneDevice, "/dev/tty10"},
        {MPaths::ManufacturersFile, "manufacturers.xml"},
        {MPaths::LoggingModule, "libQuennel.so"},
        {MPaths::HalftoneLibrary, "libTarvash.so"},
        {MPaths::UsbLibrary, "libusb-0.1.so.4"},
        {MPaths::UsbLibraryFallback, "/usr/lib/libusb-0.1.so.4"},
    };
    for (const auto& p : product)
        EXPECT_EQ(p.value, MPaths::get(p.id));

    MPaths::set(MPaths::SystemFolder, "/tmp/x/");
    EXPECT_EQ("/tmp/x/", MPaths::get(MPaths::SystemFolder));
    EXPECT_STREQ("/etc/", MPaths::productValue(MPaths::SystemFolder));
    MPaths::reset();
    EXPECT_EQ("/etc/", MPaths::get(MPaths::SystemFolder));
    EXPECT_EQ("", MPaths::get(MPaths::Count));
}
