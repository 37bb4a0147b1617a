// The parallel transport against the printer simulator on a pseudo-terminal
// that stands in for the printer device: configuration, open, writes that
// deliver everything or fail, status reads around which the device is
// closed and reopened, the auto-reopen protocol, and a shared device on it.
#include <gtest/gtest.h>

#include <linux/lp.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestService.h"
#include "MIOParallel.h"
#include "MIOTestSupport.h"
#include "MPaths.h"
#include "ModelConstants.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "SimPty.h"
#include "TempDir.h"

using namespace miotest;
using mutil::MByteBuffer;
using mutil::MPaths;
using psim::PrinterSimulator;
using psim::SimPattern;
using psim::SimPty;
using Ms = std::chrono::milliseconds;

namespace {

psim::Bytes hex(const char* text)
{
    return psim::hexBytes(text);
}

std::vector<unsigned char> pattern(int n)
{
    std::vector<unsigned char> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<unsigned char>((i * 7 + i / 256) & 0xFF));
    return v;
}

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class ParallelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        threadsAtStart = threadBaseline();
        MPaths::set(MPaths::ParallelDevice, dir.path() + "/lp%d");
        // A printer without a reverse channel for settings: no answers to
        // the settings reads, so the synchronisation at open is the same
        // every time.
        sim.removeRule("settings-read");
        // What the simulator stores: the synchronisation rewrites nothing.
        model.leftMargin = 2;
        model.rightMargin = 2;
        model.lineWidth = 80;
    }
    void TearDown() override
    {
        io.reset();
        pty.reset();
        MPaths::reset();
        EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
    }

    void make(int port = 1)
    {
        pty.reset(new SimPty(sim, dir.file("lp" + std::to_string(port - 1))));
        mutil::MConfigData c = makeConfig({{L"IOType", L"Parallel"}});
        c.add(L"IOPort", std::to_wstring(port), 0);
        io.reset(static_cast<MIOParallel*>(MIO::createIO(&c, &model, nullptr, nullptr)));
    }

    void openSynced(MIOCallbacks* owner)
    {
        io->open(owner);
        ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
        sim.clearReceived();
    }

    // A write the printer takes nothing of: reading paused and the
    // terminal's buffer filled first.
    void fillUntilStuck()
    {
        sim.setReadingPaused(true);
        MByteBuffer big(bufferOf(std::vector<unsigned char>(65536, 0x20)));
        for (int i = 0; i < 20 && io->writePort(1, big, 200) == 0; ++i) {
        }
    }

    upostest::TempDir dir{"upos-parallel"};
    PrinterSimulator sim;
    std::unique_ptr<SimPty> pty;
    Model_Orvel model;
    std::unique_ptr<MIOParallel> io;
    int threadsAtStart = 0;
};

} // namespace

// ------------------------------------------------------------ configuration

TEST(ParallelInit, PortNumberAndDescription)
{
    Model_Orvel model;
    struct Case {
        const wchar_t* port;
        int code;
        const char* text;
        const wchar_t* description;
    };
    const Case cases[] = {
        {L"1", 0, "", L"Parallel(1)"},
        {L"4", 0, "", L"Parallel(4)"},
        {L"0x2", 0, "", L"Parallel(2)"},
        {L"5", 104, "Invalid configData: ioPort <5>; must be between 1 and 4", nullptr},
        {L"0", 104, "Invalid configData: ioPort <0>; must be between 1 and 4", nullptr},
        {L"lpt", 104, "Invalid configData: ioPort <lpt>; must be between 1 and 4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        mutil::MConfigData cfg = makeConfig({{L"IOType", L"parallel"}, {L"IOPort", c.port}});
        MIO* io = nullptr;
        Thrown t = capture([&] { io = MIO::createIO(&cfg, &model, nullptr, nullptr); });
        std::unique_ptr<MIO> owned(io);
        if (c.code == 0) {
            ASSERT_FALSE(t.thrown) << t.text;
            ASSERT_NE(dynamic_cast<MIOParallel*>(io), nullptr);
            EXPECT_EQ(io->getDescription(), c.description);
            EXPECT_EQ(io->getIfaceInfo(), model.ioSupport[1]);
        } else {
            EXPECT_TRUE(t.opos);
            EXPECT_EQ(t.code, c.code);
            EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
            EXPECT_EQ(io, nullptr);
        }
    }
}

TEST_F(ParallelTest, PortNumberChoosesTheDevice)
{
    make(4);
    EXPECT_EQ(io->devicePath(), dir.path() + "/lp3");
    ASSERT_EQ(io->openPort(), 0);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_GE(io->getPortHandle(), 0);
    io->closePort();
    EXPECT_EQ(io->getPortHandle(), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosed);
}

TEST_F(ParallelTest, AMissingDeviceIsTriedTwiceThenFailsThePortSetup)
{
    make(1);
    // No terminal and no link: a dangling link could meet another test's
    // terminal of the same number.
    pty.reset();
    ::unlink(dir.file("lp0").c_str());
    auto start = std::chrono::steady_clock::now();
    Thrown t = capture([&] { io->open(nullptr); });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(t.opos);
    EXPECT_EQ(t.code, 111);
    EXPECT_NE(t.text.find("Failed port setup"), std::string::npos) << t.text;
    EXPECT_GE(took, Ms(100)); // the pause before the second attempt
    EXPECT_FALSE(io->isOpen());
    EXPECT_EQ(io->getPortHandle(), -1);
}

TEST_F(ParallelTest, OpenSendsTheSettingsSynchronisationAndStartsTheReader)
{
    make();
    RecordingOwner owner;
    io->open(&owner);
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    psim::Bytes guard(SETTINGS_WRITE_GUARD, SETTINGS_WRITE_GUARD + 4);
    psim::Bytes params(RECEIPT_GS99_PARAMS, RECEIPT_GS99_PARAMS + 2);
    // Receipt settings the simulator never answered: nothing to rewrite.
    psim::Bytes expected = psim::concat({hex("1B 6A 4E 1B 6A 4A 1B 6A 66 1D 99"), guard, params, hex("1B 73"),
                                         guard, hex("01 00 45 1B 40")});
    EXPECT_EQ(psim::toHex(sim.received()), psim::toHex(expected));

    // The reader hands on a status message the printer sends.
    sim.push(hex("14 00 00 00"));
    ASSERT_TRUE(owner.waitData(4));
    std::vector<unsigned char> got = owner.allData();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.begin() + 4),
              (std::vector<unsigned char>{0x14, 0x00, 0x00, 0x00}));
    io->close();
    EXPECT_FALSE(io->isOpen());
    EXPECT_EQ(io->getPortHandle(), -1);
}

// ------------------------------------------------------------------ writing

TEST_F(ParallelTest, EveryByteValueGoesOutUnchanged)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    std::vector<unsigned char> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(io->writePort(1, bufferOf(all), 1000), 0);
    ASSERT_TRUE(sim.waitForSize(256, Ms(10000)));
    psim::Bytes got = sim.received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), all);
}

TEST_F(ParallelTest, ALargeWriteWithoutTimeOutReachesASlowPrinterWhole)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    sim.setReadPace(512, Ms(10));
    std::vector<unsigned char> data = pattern(20000);
    // -1 is what the shared device passes: it must not mean "one call".
    EXPECT_EQ(io->writePort(1, bufferOf(data), -1), 0);
    ASSERT_TRUE(sim.waitForSize(data.size(), Ms(30000)));
    psim::Bytes got = sim.received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), data);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
}

TEST_F(ParallelTest, AWriteCutShortByItsDeadlineFailsAndKeepsThePort)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    sim.setReadingPaused(true);
    // Far more than the terminal buffers: only part can go before 300 ms.
    std::vector<unsigned char> data(1 << 20, 0x41);
    EXPECT_EQ(io->writePort(1, bufferOf(data), 300), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_GE(io->getPortHandle(), 0);
}

TEST_F(ParallelTest, AStuckPrinterClosesThePortAndOnlyAnotherThreadReopensItLater)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    fillUntilStuck();
    // Nothing goes out, not even after the immediate reopen: the port is
    // closed and waits for a reopen.
    MByteBuffer small(bufferOf({0x1B, 0x40}));
    EXPECT_EQ(io->writePort(1, small, 200), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    EXPECT_EQ(io->getPortHandle(), -1);

    sim.setReadingPaused(false);
    ASSERT_TRUE(eventually([&] { return sim.readPace().paused == false; }));
    // Too early, and the creator thread never reopens.
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, small, 1000); }), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    std::this_thread::sleep_for(Ms(MIOParallel::kReopenWaitMs + 200));
    EXPECT_EQ(io->writePort(1, small, 1000), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);

    size_t before = sim.receivedSize();
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, bufferOf({0x1D, 0x61, 0x0F}), 1000); }), 0);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1D 61 0F"), Ms(10000), before));
}

TEST_F(ParallelTest, AReopenThatFailsWaitsAnotherFullInterval)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    io->devCondChange(&DevCond::OK, &DevCond::Offline);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    std::this_thread::sleep_for(Ms(MIOParallel::kReopenWaitMs + 200));
    MPaths::set(MPaths::ParallelDevice, dir.path() + "/none%d");
    MByteBuffer small(bufferOf({0x1B, 0x40}));
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, small, 1000); }), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    // The failed attempt restarted the wait: the device is back, but the
    // next write is still too early.
    MPaths::set(MPaths::ParallelDevice, dir.path() + "/lp%d");
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, small, 1000); }), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
}

TEST_F(ParallelTest, ConditionChangesOtherThanToOfflineAreIgnored)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    io->devCondChange(&DevCond::OK, &DevCond::ErrorOffline);
    io->devCondChange(&DevCond::ErrorOffline, &DevCond::Busy);
    io->devCondChange(&DevCond::Offline, &DevCond::Offline);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    io->devCondChange(&DevCond::Busy, &DevCond::Offline);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    // A closed port is never written by its creator.
    EXPECT_EQ(io->writePort(1, bufferOf({0x0A}), 1000), -1);
    io->closePort();
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosed);
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, bufferOf({0x0A}), 1000); }), -1);
}

// ------------------------------------------------------------------ reading

TEST_F(ParallelTest, AReadHandsOnWhatCameAndReopensTheDevice)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    struct Case {
        const char* sent;
        const char* kept;
    };
    // Nothing the printer said is dropped, and nothing is made up.
    const Case cases[] = {
        {"14 00 00 00", "14 00 00 00"},
        {"34 00 00 00 AA BB", "34 00 00 00 AA BB"},
        {"12", "12"},
        {"16 05", "16 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const size_t before = sim.sent().size();
        sim.push(hex(c.sent));
        ASSERT_TRUE(sim.waitForSent(before + hex(c.sent).size(), Ms(5000)));
        MByteBuffer got;
        ASSERT_TRUE(eventually([&] { return io->readPort(got, 100) > 0; }));
        EXPECT_EQ(psim::toHex(psim::Bytes(got.getConstBuffer(), got.getConstBuffer() + got.length())),
                  psim::toHex(hex(c.kept)));
        EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    }
    // Nothing waiting: an empty read, the device open again afterwards.
    MByteBuffer none;
    EXPECT_EQ(io->readPort(none, 100), 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_GE(io->getPortHandle(), 0);
}

TEST_F(ParallelTest, WhileAReplyIsAwaitedStatusGroupsPileUp)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    // More status than one read takes, all of it on the terminal before
    // the read starts: every pass finds some.
    const psim::Bytes status(2 * MIOParallel::kReadArea + 4, 0x14);
    for (int expecting : {0, 1}) {
        SCOPED_TRACE(expecting);
        if (expecting)
            io->dataExpected(1);
        EXPECT_EQ(io->getExpected(), expecting);
        const size_t sent = sim.sent().size();
        sim.push(status);
        ASSERT_TRUE(sim.waitForSent(sent + status.size(), Ms(5000)));
        MByteBuffer got;
        ASSERT_TRUE(eventually([&] { return io->readPort(got, 100) > 0; }));
        if (expecting) {
            // Passes go on while they bring status, the groups kept.
            EXPECT_GE(got.length(), 8);
            EXPECT_EQ(got.length() % 4, 0);
        } else {
            // One read: the groups that were there, none dropped.
            EXPECT_GE(got.length(), 4);
            EXPECT_EQ(got.length() % 4, 0);
        }
        for (int i = 0; i + 4 <= got.length(); i += 4)
            EXPECT_EQ(got.get(i), 0x14) << i;
        // The terminal runs dry before the next case.
        MByteBuffer rest;
        while (io->readPort(rest, 100) > 0)
            rest.setLen(0);
    }
    io->dataExpected(0);
    EXPECT_EQ(io->getExpected(), 0);
    io->dataExpected(0); // never below zero
    EXPECT_EQ(io->getExpected(), 0);
}

TEST_F(ParallelTest, ACancelEndsAReadThatWaitsForMoreGroups)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    io->dataExpected(1);
    // A printer that keeps sending: without the cancel the read would go
    // on as long as the exchange waits.
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        while (!stop.load()) {
            sim.push(hex("14 00 00 00"));
            std::this_thread::sleep_for(Ms(10));
        }
    });
    std::thread canceller([&] {
        std::this_thread::sleep_for(Ms(300));
        MByteBuffer scratch;
        io->readPort(scratch, -1);
    });
    MByteBuffer got;
    int r = 0;
    ASSERT_TRUE(eventually([&] { return (r = io->readPort(got, 100)) > 0; }, 20000));
    canceller.join();
    stop.store(true);
    printer.join();
    EXPECT_EQ(r % 4, 0);
    // The flag is clear again: the next read is a normal one.
    MByteBuffer next;
    io->dataExpected(0);
    std::this_thread::sleep_for(Ms(100));
    EXPECT_GE(io->readPort(next, 100), 0);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
}

TEST_F(ParallelTest, AReadOnAClosedPortPausesAndFails)
{
    make();
    MByteBuffer got;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(io->readPort(got, 100), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(MIOParallel::kNotOnlinePauseMs - 50));
    EXPECT_EQ(io->readPort(got, 2, 5000), -1);
    int status = 0;
    EXPECT_EQ(io->queryStatus(status), -1);
}

TEST_F(ParallelTest, AnIdlePortIsNotReopenedInATightLoop)
{
    make();
    RecordingOwner owner;
    openSynced(&owner);
    double cpuBefore = processCpuSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(Ms(2000));
    double cpu = processCpuSeconds() - cpuBefore;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // A loop without a pause would keep a core busy.
    EXPECT_LT(cpu, wall * 0.25) << "cpu " << cpu << " s in " << wall << " s";
    // Still reading: a status message sent now is handed on.
    sim.push(hex("14 00 00 00"));
    EXPECT_TRUE(owner.waitData(4));
    io->close();
}

TEST_F(ParallelTest, AVanishedPrinterIsReportedAtAPaceAndAWriteBringsItBack)
{
    make();
    RecordingOwner owner;
    openSynced(&owner);
    sim.push(hex("14 00 00 00"));
    ASSERT_TRUE(owner.waitData(4));

    pty.reset();
    ::unlink(dir.file("lp0").c_str());
    // The reader reports the last status with its offline bit once the
    // device cannot be reopened, then about once a second, not in a loop.
    ASSERT_TRUE(owner.waitData(8));
    size_t at = owner.allData().size();
    std::this_thread::sleep_for(Ms(3000));
    std::vector<unsigned char> all = owner.allData();
    EXPECT_LE(all.size() - at, 4u * 5);
    for (size_t i = 4; i + 4 <= all.size(); i += 4)
        EXPECT_EQ(all[i], 0x15) << i;

    // The printer is back; a write from another thread, a reopen wait
    // after the failure, opens the device again.
    pty.reset(new SimPty(sim, dir.file("lp0")));
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    std::this_thread::sleep_for(Ms(MIOParallel::kReopenWaitMs));
    size_t before = sim.receivedSize();
    EXPECT_EQ(onOtherThread([&] { return io->write(bufferOf({0x1D, 0x61, 0x0F}), -1); }), 0);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1D 61 0F"), Ms(10000), before));
    sim.push(hex("34 00 00 00"));
    EXPECT_TRUE(eventually([&] {
        std::vector<unsigned char> d = owner.allData();
        for (size_t i = 0; i + 4 <= d.size(); i += 4)
            if (d[i] == 0x34)
                return true;
        return false;
    }));
    io->close();
}

namespace {

// Stands in for the printer device's status request: keeps what was asked
// on which descriptor and answers with a chosen word, or fails.
class StatusRequestStandIn {
public:
    StatusRequestStandIn() { MIOParallel::setStatusRequest(&answer); }
    ~StatusRequestStandIn() { MIOParallel::setStatusRequest(nullptr); }

    void reply(int word) { s_reply = word; }
    void fail() { s_reply = -1; }
    int calls() const { return s_calls; }
    int fd() const { return s_fd; }
    unsigned long request() const { return s_request; }

private:
    static int answer(int fd, unsigned long request, int* status)
    {
        ++s_calls;
        s_fd = fd;
        s_request = request;
        if (s_reply < 0) {
            errno = EIO;
            return -1;
        }
        *status = s_reply;
        return 0;
    }

    static std::atomic<int> s_reply;
    static std::atomic<int> s_calls;
    static std::atomic<int> s_fd;
    static std::atomic<unsigned long> s_request;
};

std::atomic<int> StatusRequestStandIn::s_reply{-1};
std::atomic<int> StatusRequestStandIn::s_calls{0};
std::atomic<int> StatusRequestStandIn::s_fd{-1};
std::atomic<unsigned long> StatusRequestStandIn::s_request{0};

} // namespace

TEST_F(ParallelTest, StatusIsThePrinterDevicesOwnRequestOnTheOpenDescriptor)
{
    make();
    StatusRequestStandIn lp;
    const int calls = lp.calls();
    int status = 0x5A;
    // Closed: nothing is asked, and nothing is known.
    EXPECT_EQ(io->queryStatus(status), -1);
    EXPECT_EQ(lp.calls(), calls);
    EXPECT_EQ(status, 0x5A);

    ASSERT_EQ(io->openPort(), 0);
    lp.reply(0xD8);
    EXPECT_EQ(io->queryStatus(status), 0);
    EXPECT_EQ(status, 0xD8);
    EXPECT_EQ(lp.request(), static_cast<unsigned long>(LPGETSTATUS));
    EXPECT_EQ(lp.fd(), io->getPortHandle());

    // A request that fails tells nothing: the word is left alone.
    lp.fail();
    status = 0x5A;
    EXPECT_EQ(io->queryStatus(status), -1);
    EXPECT_EQ(status, 0x5A);

    io->closePort();
    const int closedCalls = lp.calls();
    EXPECT_EQ(io->queryStatus(status), -1);
    EXPECT_EQ(lp.calls(), closedCalls);
}

TEST_F(ParallelTest, ATerminalAnswersNoPrinterStatusRequest)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    // The system's request on a stand-in that is no printer device fails:
    // a failure, never a guess.
    int status = 0x5A;
    EXPECT_EQ(io->queryStatus(status), -1);
    EXPECT_EQ(status, 0x5A);
}

// ------------------------------------------------------------ shared device

namespace {

class ParallelDeviceTest : public ParallelTest {
protected:
    void SetUp() override
    {
        ParallelTest::SetUp();
        ModelInitialization();
        model_ = g_Models.find(L"OLM-Orvel")->second;
        model_->leftMargin = 2;
        model_->rightMargin = 2;
        model_->lineWidth = 80;
        model_->tallyIntervalHours = 0;
        pty.reset(new SimPty(sim, dir.file("lp0")));
        config = makeConfig({{L"IOType", L"Parallel"}, {L"IOPort", L"1"}});
    }
    void TearDown() override
    {
        printer.reset();
        drawer.reset();
        ParallelTest::TearDown();
    }

    ModelInfo* model_ = nullptr;
    mutil::MConfigData config;
    std::unique_ptr<upostest::DeviceTestService> printer;
    std::unique_ptr<upostest::DeviceTestService> drawer;
};

} // namespace

TEST_F(ParallelDeviceTest, PrinterAndDrawerEnableWithoutStatusRequests)
{
    printer.reset(new upostest::DeviceTestService(model_, upostest::DeviceTestService::AsPrinter));
    MDevice* dev = printer->attach(L"h10ParallelDev", &config);
    ASSERT_TRUE(dev->isParallel());
    dev->acquireDevice(0);
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    sim.clearReceived();

    dev->acquireDevice(1);
    Thrown t = capture([&] { dev->initializePrinter(0); });
    EXPECT_FALSE(t.thrown) << t.text;
    MByteBuffer init;
    int out = 0;
    model_->addPrintData(&init, PDO_INITIALIZE, 0, &out);
    ASSERT_TRUE(sim.waitForSize(static_cast<size_t>(init.length()), Ms(10000)));
    EXPECT_EQ(psim::toHex(sim.received()),
              psim::toHex(psim::Bytes(init.getConstBuffer(), init.getConstBuffer() + init.length())));
    init.clear();

    // The drawer's enable on the same device: no status check to fail.
    drawer.reset(new upostest::DeviceTestService(model_, upostest::DeviceTestService::AsDrawer));
    ASSERT_EQ(drawer->attach(L"H10PARALLELDEV", &config), dev);
    dev->acquireDevice(1);
    t = capture([&] { dev->initializePrinter(1); });
    EXPECT_FALSE(t.thrown) << t.text;

    // No poll on a parallel port, however long the device is enabled.
    std::this_thread::sleep_for(Ms(MDevice::PollPeriodMs + 1500));
    EXPECT_EQ(sim.count(SimPattern::hex("10 04 01")), 0u);

    // A long print through the device arrives whole at a slow printer.
    sim.clearReceived();
    sim.setReadPace(512, Ms(10));
    std::vector<unsigned char> data = pattern(20000);
    EXPECT_EQ(dev->write(bufferOf(data)), 0);
    ASSERT_TRUE(sim.waitForSize(data.size(), Ms(30000)));
    psim::Bytes got = sim.received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), data);

    dev->relinquishDevice(1);
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
}
