// The service frame on a service of its own: the open ladder with its
// hooks, and the one catch ladder every method runs in.
#include <gtest/gtest.h>

#include <pthread.h>

#include <exception>
#include <string>

#include "MMutex.h"
#include "MOposException.h"
#include "MOposServiceFrame.h"
#include "MPaths.h"
#include "MSemg.h"
#include "MTrace.h"
#include "TempDir.h"
#include "TestHost.h"

namespace {

// A service without a device: its hooks only count and name a transport.
class FrameService : public mutil::MOposServiceFrame {
public:
    FrameService() : mutil::MOposServiceFrame(L"Test")
    {
        construct(0, L"Printerlog/", [] {});
    }
    ~FrameService() override
    {
        finalRelease(L"Test.FinalRelease", [this] {
            if (opened)
                closeService(L"Test.Close", nullptr, [this] {
                    eventManager.Stop();
                    opened = 0;
                });
        });
    }

    // Without a configuration when configured is false.
    long open(const wchar_t* name, wchar_t* deviceClass = nullptr, bool configured = true)
    {
        static wchar_t testClass[] = L"TestDevice";
        std::wstring logical = name;
        _XmlMap pairs[] = {{const_cast<wchar_t*>(L"Model"), const_cast<wchar_t*>(L"Known")}};
        long result = -1;
        openService(L"Test.OpenService", L"TestDevice", L"FrameTest_", deviceClass ? deviceClass : testClass,
                    &logical[0], &events, &result, pairs, configured ? 1 : 0);
        return result;
    }

    template <class Body>
    long run(Body body)
    {
        long result = -1;
        runOperation(L"Test.Method", &result, body);
        return result;
    }

    void shutdown() override { ++shutdowns; }

    int joins = 0;
    int shutdowns = 0;

private:
    bool useModel(const std::wstring& name) override { return name == L"Known"; }
    void configure() override {}
    mutil::MMutex& devicesLock() override { return m_devices; }
    void joinDevice(std::wstring& ioType, std::wstring& ioPort) override
    {
        ++joins;
        ioType = L"Ethernet";
        ioPort = L"7";
    }
    void configureJoined() override {}

    mutil::MMutex m_devices;
    __EventStruct events{nullptr, nullptr, nullptr};
};

class ServiceFrame : public ::testing::Test {
protected:
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }
    void TearDown() override
    {
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    upostest::TempDir dir{"upos-frame"};
};

TEST_F(ServiceFrame, OpenJoinsOnceNamesTheClaimLockAndKeepsItsNames)
{
    FrameService s;
    ASSERT_EQ(s.open(L"First"), 0);
    EXPECT_EQ(s.OpenResult.load(), 0);
    EXPECT_EQ(s.joins, 1);
    ASSERT_NE(s.claimLock(), nullptr);
    EXPECT_EQ(s.claimLock()->Name(), "FrameTest_Ethernet#7");
    EXPECT_EQ(s.isClaimable(), 1);

    // Opened again, under another name: refused, and the open service
    // keeps its names and its device.
    EXPECT_EQ(s.open(L"Second"), 106);
    EXPECT_EQ(s.logicalDeviceName, L"First");
    EXPECT_EQ(s.joins, 1);
}

TEST_F(ServiceFrame, AnUnknownModelOrAnotherClassLeavesNothingOpen)
{
    FrameService wrongClass;
    static wchar_t other[] = L"Other";
    EXPECT_EQ(wrongClass.open(L"One", other), 106);
    EXPECT_EQ(wrongClass.opened.load(), 0);
    EXPECT_EQ(wrongClass.joins, 0);

    FrameService noConfiguration;
    EXPECT_EQ(noConfiguration.open(L"Two", nullptr, false), 104);
    EXPECT_EQ(noConfiguration.OpenResult.load(), 403);
    EXPECT_EQ(noConfiguration.joins, 0);
    EXPECT_EQ(noConfiguration.shutdowns, 1);
}

TEST_F(ServiceFrame, EveryFormOfThrownFailureBecomesTheResultCodes)
{
    FrameService s;
    // A library exception however its pointer was thrown, deleted once
    // (the sanitizer sees a second delete).
    EXPECT_EQ(s.run([] { throw new mutil::MOposException(114, 203); }), 114);
    EXPECT_EQ(s.ResultCodeExtended.load(), 203);
    EXPECT_EQ(s.run([] { throw static_cast<std::exception*>(new mutil::MOposException(111, 401)); }), 111);
    EXPECT_EQ(s.ResultCodeExtended.load(), 401);
    EXPECT_EQ(s.run([] { throw new std::bad_alloc(); }), 104);
    EXPECT_EQ(s.run([] { throw std::bad_alloc(); }), 104);
    EXPECT_EQ(s.run([] { throw 7; }), 104);
    EXPECT_EQ(s.run([&s] { s.setRC(0L, 0L); }), 0);
}

void* endedInAMethod(void* service)
{
    static_cast<FrameService*>(service)->run([] { pthread_exit(nullptr); });
    return service;
}

TEST_F(ServiceFrame, AThreadTheHostEndsPassesThroughTheFrame)
{
    FrameService s;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &endedInAMethod, &s), 0);
    void* returned = &s;
    ASSERT_EQ(pthread_join(thread, &returned), 0);
    // Ended by pthread_exit, not by the function's return.
    EXPECT_EQ(returned, nullptr);
}

} // namespace
