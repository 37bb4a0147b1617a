// A USB library that lacks one of the entry points the transport requires:
// the transport never calls into it and cannot open.
#include <gtest/gtest.h>

#include <memory>

#include "MIOTestSupport.h"
#include "MIOUsb.h"
#include "Model_Orvel.h"
#include "UsbStandin.h"

using namespace miotest;

TEST(UsbIncompleteLibrary, OpenFailsAsNotAvailableWithoutTouchingTheLibrary)
{
    standin_reset();
    Model_Orvel model;
    mutil::MConfigData cfg = makeConfig({{L"IOType", L"USB"}, {L"UsbDevID", L"3"}});
    MIO* io = nullptr;
    Thrown t = capture([&] { io = MIO::createIO(&cfg, &model, nullptr, nullptr); });
    ASSERT_FALSE(t.thrown) << t.text;
    std::unique_ptr<MIO> owned(io);
    MIOUsb* usb = dynamic_cast<MIOUsb*>(io);
    ASSERT_NE(usb, nullptr);
    EXPECT_FALSE(usb->library().isLoaded());
    EXPECT_FALSE(usb->library().getLoaderError().empty());

    t = capture([&] { io->open(nullptr); });
    EXPECT_TRUE(t.opos);
    EXPECT_EQ(t.code, 107);
    EXPECT_NE(t.text.find("Failed open - port in use or not available?"), std::string::npos) << t.text;
    EXPECT_FALSE(io->isOpen());
    for (const char* name : {"usb_init", "usb_find_busses", "usb_find_devices", "usb_get_busses", "usb_open"})
        EXPECT_EQ(standin_calls(name), 0) << name;
    // Still nothing after a second try.
    t = capture([&] { io->open(nullptr); });
    EXPECT_EQ(t.code, 107);
    EXPECT_EQ(standin_calls("usb_open"), 0);
}
