// The cash drawer through the exported functions of the loaded library, as
// the host drives it: alone on its printer, sharing the printer's device,
// and without a drawer object.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "DrawerApi.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "WaitUntil.h"

using psim::SimPattern;
using upostest::DrawerApi;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TestHost;
using upostest::waitUntil;
using Ms = std::chrono::milliseconds;

namespace {

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

HostConfig drawerConfig(const std::string& address, const wchar_t* port = L"1")
{
    return HostConfig{{L"Model", L"OLM-Orvel"}, {L"IOType", L"Ethernet"}, {L"IOPort", port}, {L"EthIPAddr", wide(address)}};
}

class DrawerExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.loaded()) << lib.error();
        lib.setPath(mutil::MPaths::SystemFolder, dir.path() + "/");
        const std::string tone = dir.file("tty10");
        const int fd = ::open(tone.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        lib.setPath(mutil::MPaths::ToneDevice, tone);
        lib.registerDrawerCallbacks(host);
    }

    void TearDown() override
    {
        if (api.DReleaseResource)
            api.DReleaseResource();
        if (auto release = lib.fn<void (*)()>("CReleaseResource", false))
            release();
        server.reset();
        upostest::removeClaimSemaphores(dir.path());
        lib.resetPaths();
    }

    void startPrinter(const std::string& address)
    {
        server.reset(new psim::SimTcpServer(sim, address, 9100, std::chrono::seconds(120)));
        sim.setStatusOnChange(true);
    }

    std::vector<long> statusValues() const
    {
        std::vector<long> out;
        for (const auto& c : host.calls())
            if (c.kind == RecordingHost::StatusUpdate)
                out.push_back(c.value);
        return out;
    }

    TestHost lib;
    DrawerApi api{lib};
    upostest::TempDir dir{"upos-drawer-api"};
    psim::PrinterSimulator sim;
    std::unique_ptr<psim::SimTcpServer> server;
    RecordingHost host{0};
};

TEST_F(DrawerExports, ADrawerAloneOnItsPrinter)
{
    startPrinter("127.0.0.180");
    sim.setDrawerOpensOnPulse(true);
    HostConfig cfg = drawerConfig("127.0.0.180");
    ASSERT_EQ(0, api.open(L"CashDrawer1", cfg));
    EXPECT_EQ(0, api.DGetOpenResult());
    EXPECT_EQ(1014001, api.DGetServiceObjectVersion());
    EXPECT_STREQ("QALV CashDrawer Service", api.DGetServiceObjectDescription());
    EXPECT_EQ(2, api.DGetState());

    EXPECT_EQ(0, api.DSetPowerNotify(1));
    EXPECT_EQ(0, api.DGetResultCode());
    // Any value other than 0 enables; no claim is needed.
    EXPECT_EQ(0, api.DSetDeviceEnabled(5));
    EXPECT_EQ(0, api.DGetResultCode());
    EXPECT_EQ(1, api.DGetDeviceEnabled());
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ((std::vector<long>{2001, 0}), statusValues());
    EXPECT_EQ(0, api.DGetDrawerOpened());

    const size_t before = sim.receivedSize();
    EXPECT_EQ(0, api.DOpenDrawer());
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 3D 01 1B 70 00 64 64"), Ms(10000), before));
    EXPECT_EQ(1, api.DGetDrawerOpened());
    ASSERT_TRUE(host.waitFor(3));
    EXPECT_EQ(1, statusValues().back());

    std::future<long> wait =
        std::async(std::launch::async, [this] { return api.DWaitForDrawerClose(0, 1000, 100, 1500); });
    std::this_thread::sleep_for(Ms(300));
    sim.setDrawerOpen(false);
    ASSERT_EQ(std::future_status::ready, wait.wait_for(Ms(20000)));
    EXPECT_EQ(0, wait.get());
    ASSERT_TRUE(host.waitFor(4));
    EXPECT_EQ(0, statusValues().back());

    EXPECT_EQ(0, api.DCheckHealth(1));
    EXPECT_STREQ("Successful", api.DGetCheckHealthText());
    EXPECT_EQ(106, api.DCheckHealth(4));
    EXPECT_STREQ("Failed: JPOS_E_ILLEGAL (106/0)", api.DGetCheckHealthText());

    EXPECT_EQ(0, api.DSetDeviceEnabled(0));
    EXPECT_EQ(2000, api.DGetPowerState());
    EXPECT_EQ(0, api.DGetDrawerOpened());
    EXPECT_EQ(105, api.DGetResultCode());
    EXPECT_EQ(0, api.DClose());
    EXPECT_TRUE(sim.waitDisconnected(Ms(20000)));
}

TEST_F(DrawerExports, ClaimAndTheOperationsTheDrawerDoesNotSupport)
{
    startPrinter("127.0.0.183");
    HostConfig cfg = drawerConfig("127.0.0.183");
    ASSERT_EQ(0, api.open(L"CashDrawer1", cfg));
    EXPECT_EQ(0, api.DClaimDevice(1000));
    EXPECT_EQ(1, api.DGetClaimed());

    char bytes[] = "xyz";
    long count = 3;
    EXPECT_EQ(106, api.DDirectIO(1, &count, bytes));
    EXPECT_EQ(3, count);
    EXPECT_EQ(106, api.DDirectIO(1, nullptr, nullptr));
    EXPECT_EQ(106, api.DRetrieveStatistics(bytes, 3));
    EXPECT_EQ(106, api.DRetrieveStatistics(nullptr, -4));
    // The nibble form was forced only around the calls.
    EXPECT_EQ(0, api.DGetBinaryConversion());
    long comparison = 0;
    wchar_t file[] = L"firmware.bin";
    EXPECT_EQ(106, api.DCompareFirmwareVersion(file, &comparison));
    EXPECT_EQ(5, comparison);
    EXPECT_EQ(106, api.DUpdateFirmware(file));
    EXPECT_EQ(106, api.DUpdateStatistics(file));
    EXPECT_EQ(106, api.DResetStatistics(file));

    EXPECT_EQ(0, api.DReleaseDevice());
    EXPECT_EQ(0, api.DGetClaimed());
    EXPECT_EQ(103, api.DReleaseDevice());
    EXPECT_EQ(0, api.DClose());
    EXPECT_EQ(0, api.DClose());
}

TEST_F(DrawerExports, APrinterAndADrawerShareOneDevice)
{
    startPrinter("127.0.0.181");
    sim.setDrawerOpensOnPulse(true);
    HostConfig pcfg = upostest::ethernetPrinterConfig(L"OLM-Orvel", L"127.0.0.181");
    ASSERT_EQ(0, lib.open(L"Shared", pcfg));
    // The drawer's own transport keys are not used: it joins the printer's
    // device (nothing listens on .182).
    HostConfig dcfg = drawerConfig("127.0.0.182", L"2");
    ASSERT_EQ(0, api.open(L"shared", dcfg));
    struct stat st;
    EXPECT_EQ(0, stat(dir.file("QALVJavaPOSSO_CDClaim_Ethernet#1").c_str(), &st));
    EXPECT_NE(0, stat(dir.file("QALVJavaPOSSO_CDClaim_Ethernet#2").c_str(), &st));

    ASSERT_EQ(0, api.DSetDeviceEnabled(1));
    EXPECT_EQ(0, api.DGetResultCode());
    EXPECT_EQ(1, sim.connectionCount());
    ASSERT_TRUE(waitUntil([this] { return !statusValues().empty(); }));
    const size_t before = sim.receivedSize();
    EXPECT_EQ(0, api.DOpenDrawer());
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 3D 01 1B 70 00 64 64"), Ms(10000), before));
    EXPECT_EQ(1, api.DGetDrawerOpened());

    // The drawer leaves; the printer keeps the device.
    EXPECT_EQ(0, api.DClose());
    api.DReleaseResource();
    EXPECT_TRUE(sim.waitDisconnected(Ms(20000)));
    HostConfig again = drawerConfig("127.0.0.181");
    EXPECT_EQ(0, api.open(L"Shared", again));
}

TEST_F(DrawerExports, FailedOpensAndReopening)
{
    HostConfig bad = drawerConfig("127.0.0.184");
    bad.set(L"Model", L"OLM-Nonesuch");
    EXPECT_EQ(104, api.open(L"CashDrawer1", bad));
    EXPECT_EQ(403, api.DGetOpenResult());
    EXPECT_EQ(0, api.DGetCapStatus());
    EXPECT_STREQ("", api.DGetDeviceName());
    api.DReleaseResource();

    HostConfig negative = drawerConfig("127.0.0.184");
    negative.set(L"PulseOnTime", L"-5");
    EXPECT_EQ(104, api.open(L"CashDrawer1", negative));
    EXPECT_EQ(306, api.DGetOpenResult());

    // An open over an object that is still there replaces it cleanly.
    HostConfig good = drawerConfig("127.0.0.184");
    EXPECT_EQ(0, api.open(L"CashDrawer1", good));
    EXPECT_EQ(0, api.open(L"CashDrawer1", good));
    EXPECT_EQ(0, api.DGetOpenResult());
}

TEST_F(DrawerExports, WithoutADrawerObject)
{
    api.DReleaseResource();
    api.DReleaseResource();
    EXPECT_EQ(0, api.DGetOpenResult());
    EXPECT_EQ(101, api.DClaimDevice(0));
    EXPECT_EQ(101, api.DOpenDrawer());
    EXPECT_EQ(101, api.DWaitForDrawerClose(0, 1000, 100, 1500));
    EXPECT_EQ(101, api.DClose());
    long count = 2;
    char bytes[] = "ab";
    EXPECT_EQ(101, api.DDirectIO(1, &count, bytes));
    EXPECT_EQ(0, api.DGetState());
    EXPECT_EQ(0, api.DGetResultCode());
    EXPECT_EQ(0, api.DSetDeviceEnabled(1));
    EXPECT_STREQ("", api.DGetServiceObjectDescription());
}

} // namespace
