// The shared device against the printer simulator: the device table, use
// counts and threads, the status path, the printer initialisation and the
// settings synchronisation at open, over loopback TCP and a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestService.h"
#include "Gate.h"
#include "MConfigData.h"
#include "MDevice.h"
#include "MIOTestSupport.h"
#include "MMutexLocker.h"
#include "MOposException.h"
#include "MPaths.h"
#include "ModelConstants.h"
#include "ModelRegistry.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "RTSResult.h"
#include "SimState.h"
#include "SimPty.h"
#include "SimTcpServer.h"
#include "SyncedModels.h"
#include "TempDir.h"
#include "ThreadCount.h"
#include "TcpPrinter.h"

using mutil::MByteBuffer;
using psim::SimPattern;
using psim::Bytes;
using psim::Family;
using psim::PrinterSimulator;
using upostest::DeviceTestService;
using Ms = std::chrono::milliseconds;

namespace {

Bytes toBytes(const MByteBuffer& b)
{
    Bytes out;
    for (int i = 0; i < b.length(); ++i)
        out.push_back(static_cast<std::uint8_t>(b.get(i)));
    return out;
}

Bytes guard()
{
    return Bytes(SETTINGS_WRITE_GUARD, SETTINGS_WRITE_GUARD + 4);
}

// What the model sends for one operation.
Bytes modelBytes(ModelInfo* m, PrintDataOp op, int arg)
{
    MByteBuffer b;
    int out = 0;
    m->addPrintData(&b, op, arg, &out);
    Bytes r = toBytes(b);
    b.clear();
    return r;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(Ms(ms));
}

using upostest::TcpPrinter;

std::unique_ptr<mutil::MConfigData> ethernetConfig(const std::string& address)
{
    std::unique_ptr<mutil::MConfigData> c(new mutil::MConfigData());
    c->add(L"IOType", L"Ethernet", 1);
    c->add(L"EthIPAddr", std::wstring(address.begin(), address.end()), 1);
    return c;
}

using upostest::kioskModel;
using upostest::receiptModel;

const SimPattern kReceiptRts = SimPattern::hex("10 04 01");

} // namespace

// ------------------------------------------------------------ device table

TEST(MDeviceTable, NamesDifferingInCaseShareOneDeviceAndOneTransport)
{
    TcpPrinter p("127.0.0.50", Family::Receipt);
    TcpPrinter other("127.0.0.51", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.50");
    auto cfgOther = ethernetConfig("127.0.0.51");
    ModelInfo* m = receiptModel();

    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    DeviceTestService drawer(m, DeviceTestService::AsDrawer);
    DeviceTestService third(m, DeviceTestService::AsPrinter);
    MDevice* a = printer.attach(L"ShareDev", cfg.get());
    MDevice* b = drawer.attach(L"sharedev", cfgOther.get());
    MDevice* c = third.attach(L"ShareDev2", cfgOther.get());
    ASSERT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a->getIO(), c->getIO());
    EXPECT_EQ(a->printer.load(), &printer);
    EXPECT_EQ(a->drawer.load(), &drawer);

    a->acquireDevice(0);
    b->acquireDevice(0);
    c->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    ASSERT_TRUE(other.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    EXPECT_EQ(a->getCount(), 2);
    // One connection and one settings synchronisation for the shared device,
    // whatever configuration the joining service brought along.
    EXPECT_EQ(p.sim.connectionCount(), 1);
    EXPECT_EQ(p.sim.count(SimPattern::hex("1B 6A 4E")), 1u);
    EXPECT_EQ(other.sim.connectionCount(), 1);

    a->relinquishDevice(0);
    sleepMs(300);
    EXPECT_TRUE(p.sim.connected());
    EXPECT_TRUE(a->getIO()->isOpen());
    b->relinquishDevice(0);
    EXPECT_TRUE(p.sim.waitDisconnected(Ms(5000)));
    EXPECT_FALSE(a->getIO()->isOpen());
    c->relinquishDevice(0);

    printer.detach();
    {
        mutil::MMutexLocker lock(MDevice::getDevicesLock());
        EXPECT_EQ(MDevice::findInstance(L"SHAREDEV"), a);
    }
    drawer.detach();
    third.detach();
    mutil::MMutexLocker lock(MDevice::getDevicesLock());
    EXPECT_EQ(MDevice::findInstance(L"ShareDev"), nullptr);
    EXPECT_EQ(MDevice::findInstance(L"ShareDev2"), nullptr);
}

TEST(MDeviceTable, TransportThatCannotBeMadeLeavesTheTableUnchanged)
{
    struct Case {
        const wchar_t* ioType;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "Missing OPOS configuration entry: IOType"},
        {L"Serial", "Invalid IO class type"},
    };
    for (const Case& c : cases) {
        mutil::MConfigData cfg;
        if (c.ioType)
            cfg.add(L"IOType", c.ioType, 1);
        DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
        int rc = 0;
        std::string text;
        try {
            printer.attach(L"BadDev", &cfg);
        } catch (mutil::MOposException* e) {
            rc = e->GetErrorCode();
            text = e->GetMessage();
            delete e;
        }
        EXPECT_EQ(rc, 104);
        EXPECT_EQ(text, c.message);
        EXPECT_EQ(printer.device(), nullptr);
        mutil::MMutexLocker lock(MDevice::getDevicesLock());
        EXPECT_EQ(MDevice::findInstance(L"BadDev"), nullptr);
    }
}

TEST(MDeviceTable, CountsPollerAndThreadsOverRepeatedCycles)
{
    TcpPrinter p("127.0.0.52", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.52");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"CycleDev", cfg.get());
    const int baseline = upostest::ThreadCount::now();

    for (int cycle = 0; cycle < 4; ++cycle) {
        dev->acquireDevice(0);
        dev->acquireDevice(1);
        EXPECT_EQ(dev->getCount(), 2);
        EXPECT_EQ(dev->getPollCount(), 1);
        EXPECT_TRUE(dev->isPollerRunning());
        EXPECT_NO_THROW(dev->initializePrinter(1));
        dev->relinquishDevice(1);
        EXPECT_EQ(dev->getPollCount(), 0);
        EXPECT_FALSE(dev->isPollerRunning());
        EXPECT_TRUE(dev->getIO()->isOpen());
        dev->relinquishDevice(0);
        EXPECT_EQ(dev->getCount(), 0);
        EXPECT_FALSE(dev->getIO()->isOpen());
        EXPECT_LE(upostest::ThreadCount::waitAtMost(baseline), baseline) << "cycle " << cycle;
    }
    EXPECT_EQ(p.sim.connectionCount(), 4);
    {
        mutil::MMutexLocker lock(MDevice::getDevicesLock());
        EXPECT_EQ(MDevice::findInstance(L"CycleDev"), dev);
    }
    printer.detach();
}

TEST(MDeviceTable, DisposeWithoutReleaseStopsPollerAndClosesPort)
{
    TcpPrinter p("127.0.0.53", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.53");
    const int baseline = upostest::ThreadCount::now();
    {
        DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
        MDevice* dev = printer.attach(L"DisposeDev", cfg.get());
        dev->acquireDevice(1);
        ASSERT_TRUE(dev->isPollerRunning());
        // The service leaves without giving its uses back.
    }
    EXPECT_TRUE(p.sim.waitDisconnected(Ms(5000)));
    EXPECT_LE(upostest::ThreadCount::waitAtMost(baseline), baseline);
}

TEST(MDeviceTable, FailedOpenLeavesCountsAndPortClosed)
{
    // Nothing listens on this address: the open fails and can be retried.
    auto cfg = ethernetConfig("127.0.0.54");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"FailDev", cfg.get());
    for (int i = 0; i < 2; ++i) {
        int rc = 0;
        try {
            dev->acquireDevice(1);
        } catch (mutil::MOposException* e) {
            rc = e->GetErrorCode();
            delete e;
        }
        EXPECT_EQ(rc, 107);
        EXPECT_EQ(dev->getCount(), 0);
        EXPECT_EQ(dev->getPollCount(), 0);
        EXPECT_FALSE(dev->isPollerRunning());
    }
    TcpPrinter p("127.0.0.54", Family::Receipt);
    EXPECT_NO_THROW(dev->acquireDevice(0));
    EXPECT_EQ(dev->getCount(), 1);
    dev->relinquishDevice(0);
}

// ------------------------------------------------------------ two printers

namespace {

// A healthy printer's open, claim, enable and print, start to finish.
void printOnHealthyPrinter(TcpPrinter& p, const std::string& address, const std::wstring& name)
{
    auto cfg = ethernetConfig(address);
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(name, cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    MByteBuffer text;
    text.append(reinterpret_cast<const unsigned char*>("healthy\n"), 0, 8);
    EXPECT_EQ(dev->write(text), 0);
    EXPECT_TRUE(p.sim.waitFor(SimPattern(psim::Bytes(text.getConstBuffer(), text.getConstBuffer() + 8)), Ms(20000)));
    text.clear();
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
}

// The receipt model whose decoding of a status reply waits until the test
// lets it go: the exchange of the poller stays in progress meanwhile.
class GatedModel : public Model_Orvel {
public:
    int parseRTS(const MByteBuffer* reply, int* status) const override
    {
        m_gate.pass();
        return Model_Orvel::parseRTS(reply, status);
    }
    bool waitEntered() { return m_gate.waitEntered(); }
    void open() { m_gate.open(); }

private:
    // Decoding is const; the gate it passes is not part of the model.
    mutable devicetest::Gate m_gate;
};

} // namespace

TEST(MDeviceTwoPrinters, ASilentPrinterInsideItsOpenHoldsUpNoOther)
{
    TcpPrinter silent("127.0.21.3", Family::Receipt);
    TcpPrinter healthy("127.0.21.4", Family::Receipt);
    // No answer to the settings reads: the open waits out each of them.
    silent.sim.setSilent(true);
    auto cfg = ethernetConfig("127.0.21.3");
    DeviceTestService other(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = other.attach(L"SilentDev", cfg.get());
    std::atomic<bool> opened{false};
    std::thread opening([&] {
        try {
            dev->acquireDevice(0);
        } catch (mutil::MException* e) {
            delete e;
        }
        opened = true;
    });
    ASSERT_TRUE(silent.sim.waitFor(SimPattern::hex("1B 6A"), Ms(20000)));

    printOnHealthyPrinter(healthy, "127.0.21.4", L"HealthyDev");
    // The healthy printer was done while the silent one was still opening.
    EXPECT_FALSE(opened.load());
    opening.join();
    dev->relinquishDevice(0);
}

TEST(MDeviceTwoPrinters, ADeviceWhoseThreadsAreSlowToStopHoldsUpNoOther)
{
    TcpPrinter vanishing("127.0.21.5", Family::Receipt);
    TcpPrinter healthy("127.0.21.6", Family::Receipt);
    GatedModel model;
    model.leftMargin = 2;
    model.rightMargin = 2;
    auto cfg = ethernetConfig("127.0.21.5");
    std::unique_ptr<DeviceTestService> other(new DeviceTestService(&model, DeviceTestService::AsPrinter));
    MDevice* dev = other->attach(L"VanishingDev", cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    // A poll now, whose exchange does not end; then the printer is gone.
    dev->poller.SetEvent();
    ASSERT_TRUE(model.waitEntered());
    vanishing.server.reset();

    // The service leaves without giving its uses back: the device goes, and
    // its poller must stop first.
    std::atomic<bool> gone{false};
    std::thread leaving([&] {
        other.reset();
        gone = true;
    });
    printOnHealthyPrinter(healthy, "127.0.21.6", L"HealthyDev2");
    // The healthy printer was done while the other device was still going.
    EXPECT_FALSE(gone.load());
    model.open();
    leaving.join();
    EXPECT_TRUE(gone.load());
}

namespace {

// A printer service whose status processing waits, on the thread that
// hands it a word, until the test lets it go (at the latest after a
// minute), as a re-initialisation writing to a stuck printer would.
class GatedService : public DeviceTestService {
public:
    explicit GatedService(ModelInfo* model) : DeviceTestService(model, AsPrinter) {}
    int processPrintStatus(int& status, int& last) override
    {
        m_gate.pass(Ms(60000));
        return DeviceTestService::processPrintStatus(status, last);
    }
    bool waitEntered() { return m_gate.waitEntered(); }
    void open() { m_gate.open(); }

private:
    devicetest::Gate m_gate;
};

} // namespace

TEST(MDeviceTwoPrinters, AServiceLeavingWhileItsStatusIsHandedOverHoldsUpNoOther)
{
    TcpPrinter slow("127.0.21.7", Family::Receipt);
    TcpPrinter healthy("127.0.21.8", Family::Receipt);
    auto cfg = ethernetConfig("127.0.21.7");
    GatedService other(receiptModel());
    MDevice* dev = other.attach(L"SlowStatusDev", cfg.get());
    dev->acquireDevice(0);
    // A status message whose processing does not end yet.
    slow.sim.pushStatus();
    ASSERT_TRUE(other.waitEntered());

    std::atomic<bool> gone{false};
    // It leaves without giving its use back: nothing else waits for the
    // word but the leaving itself.
    std::thread leaving([&] {
        other.detach();
        gone = true;
    });
    printOnHealthyPrinter(healthy, "127.0.21.8", L"HealthyDev3");
    // The leaving service waits for its word; the healthy printer did not.
    EXPECT_FALSE(gone.load());
    other.open();
    leaving.join();
    EXPECT_TRUE(gone.load());
}

// ------------------------------------------------------- status processing

// The classification of one word, without any transport traffic.
TEST(MDeviceStatus, WordsAreClassifiedAndOfflineAdded)
{
    auto cfg = ethernetConfig("127.0.0.55");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    printer.setReinit(false);
    MDevice* dev = printer.attach(L"ClassifyDev", cfg.get());

    struct Case {
        int word;
        int passed;
        const DevCond* cond;
        bool powerUp;
    };
    const Case cases[] = {
        {STS_PAPER_NEAR_END, STS_PAPER_NEAR_END, &DevCond::OK, false},
        {STS_PAPER_EMPTY, STS_PAPER_EMPTY | STS_OFFLINE, &DevCond::ErrorOffline, true},
        {STS_BUSY, STS_BUSY, &DevCond::Busy, false},
        {STS_BUSY, STS_BUSY, &DevCond::Busy, false},
        {STS_DRAWER_PIN, STS_DRAWER_PIN, &DevCond::OK, false},
        {STS_FEED_BUTTON | STS_DRAWER_PIN, STS_FEED_BUTTON | STS_DRAWER_PIN | STS_OFFLINE, &DevCond::ErrorOffline, true},
        {STS_BUSY | STS_COVER_OPEN, STS_BUSY | STS_COVER_OPEN | STS_OFFLINE, &DevCond::ErrorOffline, true},
        {STS_BUSY, STS_BUSY, &DevCond::Busy, false},
        {0, 0, &DevCond::OK, false},
        {STS_PRST_JAM, STS_PRST_JAM | STS_OFFLINE, &DevCond::ErrorOffline, true},
        {STS_PAPER_MATCH | STS_ERROR, STS_PAPER_MATCH | STS_ERROR, &DevCond::OK, false},
    };
    for (const Case& c : cases) {
        dev->powerUpPending = 0;
        printer.clearWords();
        int w = c.word;
        dev->processPrintStatus(w);
        EXPECT_EQ(w, c.passed) << std::hex << c.word;
        ASSERT_EQ(printer.words().size(), 1u);
        EXPECT_EQ(printer.words()[0], c.passed) << std::hex << c.word;
        EXPECT_EQ(dev->getDevCond(), c.cond) << std::hex << c.word;
        EXPECT_EQ(dev->powerUpPending.load() != 0, c.powerUp) << std::hex << c.word;
        EXPECT_EQ(dev->getLastASBPrintStatus(), c.passed);
    }
    printer.detach();
}

TEST(MDeviceStatus, PrinterDecidesLastAcceptedWordAndDrawerOnlyWhenAlone)
{
    auto cfg = ethernetConfig("127.0.0.56");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    DeviceTestService drawer(m, DeviceTestService::AsDrawer);
    printer.setReinit(false);
    drawer.setReinit(false);
    MDevice* dev = drawer.attach(L"AcceptDev", cfg.get());

    int w = STS_DRAWER_PIN;
    dev->processPrintStatus(w);
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_DRAWER_PIN);
    drawer.setAccept(0);
    w = STS_PAPER_NEAR_END;
    dev->processPrintStatus(w);
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_DRAWER_PIN);

    printer.attach(L"ACCEPTDEV", cfg.get());
    w = STS_PAPER_NEAR_END;
    dev->processPrintStatus(w);
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_PAPER_NEAR_END);
    printer.setAccept(0);
    drawer.setAccept(1);
    w = 0;
    dev->processPrintStatus(w);
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_PAPER_NEAR_END);
    EXPECT_EQ(drawer.words().back(), 0);
    EXPECT_EQ(printer.words().back(), 0);
    printer.detach();
    drawer.detach();
}

// ---------------------------------------------- initialisation and polling

TEST(MDeviceInit, SequenceOncePerOpenThenStatusCheck)
{
    TcpPrinter p("127.0.0.57", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.57");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"InitDev", cfg.get());
    const Bytes withReset = modelBytes(m, PDO_INITIALIZE, 1);
    const Bytes withoutReset = modelBytes(m, PDO_INITIALIZE, 0);
    ASSERT_GT(withReset.size(), 250u);

    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    p.sim.clearReceived();
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    EXPECT_EQ(dev->firstOpenPending.load(), 0);
    EXPECT_EQ(dev->powerUpPending.load(), 0);
    Bytes expected = psim::concat({withReset, psim::hexBytes("10 04 01")});
    ASSERT_TRUE(p.sim.waitForSize(expected.size(), Ms(5000)));
    EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(expected));
    // The first reply is processed as decoded: online, pin high (drawer shut).
    ASSERT_FALSE(printer.words().empty());
    EXPECT_EQ(printer.words().back(), STS_DRAWER_PIN);

    // Disable and enable again: no sequence, only the status check.
    dev->relinquishDevice(1);
    p.sim.clearReceived();
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    EXPECT_EQ(psim::toHex(p.sim.received()), "10 04 01");
    // A return from offline without the offline mark sends nothing.
    ASSERT_NO_THROW(dev->initializePrinter(0));
    EXPECT_EQ(psim::toHex(p.sim.received()), "10 04 01");
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);

    // A new open sends the sequence with reset again.
    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    p.sim.clearReceived();
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    EXPECT_EQ(p.sim.find(SimPattern(withReset)), 0u);
    // An offline word asks for the sequence without reset on the way back.
    int w = STS_PAPER_EMPTY;
    dev->processPrintStatus(w);
    p.sim.clearReceived();
    ASSERT_NO_THROW(dev->initializePrinter(0));
    ASSERT_TRUE(p.sim.waitForSize(withoutReset.size(), Ms(3000)));
    EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(withoutReset));
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

TEST(MDeviceInit, EnableCheckFailsAgainstSilentPrinter)
{
    TcpPrinter p("127.0.0.58", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.58");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"SilentDev", cfg.get());
    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    p.sim.setSilent(true);
    p.sim.clearReceived();
    // No poller: the check takes longer than a poll period, and the poll
    // that waited for it would add requests of its own.
    int rc = 0;
    std::string text;
    try {
        dev->initializePrinter(1);
    } catch (mutil::MOposException* e) {
        rc = e->GetErrorCode();
        text = e->GetMessage();
        delete e;
    }
    EXPECT_EQ(rc, 111);
    EXPECT_EQ(text, "Failed status get.");
    // Three checks of three requests each.
    EXPECT_EQ(p.sim.count(kReceiptRts), 9u);
    EXPECT_EQ(dev->firstOpenPending.load(), 1);
    EXPECT_EQ(dev->powerUpPending.load(), 1);  // every failed request marks offline
    ASSERT_FALSE(printer.words().empty());
    EXPECT_NE(printer.words().back() & STS_OFFLINE, 0);
    dev->relinquishDevice(0);
    printer.detach();
}

TEST(MDevicePoll, PeriodAndOfflineRuleWithDrawerPinKept)
{
    TcpPrinter p("127.0.0.59", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.59");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"PollDev", cfg.get());
    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    const auto enabledAt = PrinterSimulator::Clock::now();
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    p.sim.clearReceived();

    // Two polls while the printer answers, about 5 s apart.
    ASSERT_TRUE(p.sim.waitFor(kReceiptRts, Ms(9000)));
    std::size_t second = 0;
    ASSERT_TRUE(p.sim.waitFor(kReceiptRts, Ms(9000), 1, &second));
    const auto t1 = p.sim.timeOf(0);
    const auto t2 = p.sim.timeOf(second);
    EXPECT_GE(std::chrono::duration_cast<Ms>(t1 - enabledAt).count(), 4900);
    EXPECT_GE(std::chrono::duration_cast<Ms>(t2 - t1).count(), 4900);
    EXPECT_LE(std::chrono::duration_cast<Ms>(t2 - t1).count(), 8000);
    EXPECT_EQ(p.sim.receivedSize(), 6u);  // nothing else in between
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_DRAWER_PIN);

    // Silent: the next poll tries three times and reports offline at once,
    // with the pin as last reported.
    p.sim.setSilent(true);
    printer.clearWords();
    int w = printer.waitWord([](int x) { return (x & STS_OFFLINE) != 0; }, 9000);
    ASSERT_NE(w, -1);
    EXPECT_EQ(w, STS_DRAWER_PIN | STS_OFFLINE);
    // After more than 10 s without a reply the pin is cleared for the
    // services, but the last accepted word keeps it.
    w = printer.waitWord([](int x) { return x == STS_OFFLINE; }, 12000);
    ASSERT_EQ(w, STS_OFFLINE);
    EXPECT_EQ(dev->getLastASBPrintStatus(), STS_DRAWER_PIN | STS_OFFLINE);

    // Answering again: online with the pin as before, and the sequence
    // without reset follows the return from offline.
    const Bytes withoutReset = modelBytes(m, PDO_INITIALIZE, 0);
    const std::size_t mark = p.sim.receivedSize();
    p.sim.setSilent(false);
    printer.clearWords();
    w = printer.waitWord([](int x) { return (x & STS_OFFLINE) == 0; }, 12000);
    EXPECT_EQ(w, STS_DRAWER_PIN);
    EXPECT_TRUE(p.sim.waitFor(SimPattern(withoutReset), Ms(3000), mark));
    EXPECT_EQ(dev->getDevCond(), &DevCond::OK);
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

// ------------------------------------------------ automatic status messages

TEST(MDeviceAsb, ReceiptMessagesDecodedAndHalvesJoinedWithinTheGap)
{
    TcpPrinter p("127.0.0.60", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.60");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"AsbDev", cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    const Bytes withoutReset = modelBytes(m, PDO_INITIALIZE, 0);

    printer.clearWords();
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    int w = printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_NE(w & STS_OFFLINE, 0);
    EXPECT_EQ(dev->getDevCond(), &DevCond::ErrorOffline);

    std::size_t mark = p.sim.receivedSize();
    printer.clearWords();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    w = printer.waitWord([](int x) { return (x & STS_OFFLINE) == 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_EQ(w & STS_COVER_OPEN, 0);
    EXPECT_EQ(dev->getDevCond(), &DevCond::OK);
    ASSERT_TRUE(p.sim.waitFor(SimPattern(withoutReset), Ms(5000), mark));
    sleepMs(300);
    EXPECT_EQ(p.sim.count(SimPattern(withoutReset), mark), 1u);

    // Cover open in two halves: 50 ms apart they form one message...
    p.sim.setCoverOpen(true);
    const Bytes msg = p.sim.automaticStatus();
    ASSERT_EQ(msg.size(), 4u);
    // A loaded machine may stretch the pause past the gap: a few tries.
    bool joined = false;
    for (int attempt = 0; attempt < 3 && !joined; ++attempt) {
        printer.clearWords();
        p.sim.push(Bytes(msg.begin(), msg.begin() + 2));
        sleepMs(50);
        p.sim.push(Bytes(msg.begin() + 2, msg.end()));
        joined = printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 3000) != -1;
    }
    EXPECT_TRUE(joined);

    // ... well beyond the 100 ms gap (the port is read every 100 ms) the
    // partial message is given up.
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    ASSERT_NE(printer.waitWord([](int x) { return x != -1 && (x & STS_COVER_OPEN) == 0; }, 3000), -1);
    p.sim.setCoverOpen(true);
    printer.clearWords();
    p.sim.push(Bytes(msg.begin(), msg.begin() + 2));
    sleepMs(400);
    p.sim.push(Bytes(msg.begin() + 2, msg.end()));
    EXPECT_EQ(printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 1500), -1);

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

TEST(MDeviceAsb, KioskMessagesDecodedAndRepliesStillReachTheRequest)
{
    TcpPrinter p("127.0.0.61", Family::Kiosk4);
    auto cfg = ethernetConfig("127.0.0.61");
    ModelInfo* m = kioskModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"KioskAsbDev", cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    EXPECT_EQ(dev->firstOpenPending.load(), 0);

    printer.clearWords();
    p.sim.setPaperEmpty(true);
    p.sim.pushStatus();
    int w = printer.waitWord([](int x) { return (x & STS_PAPER_EMPTY) != 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_NE(w & STS_OFFLINE, 0);

    printer.clearWords();
    p.sim.setPaperEmpty(false);
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    w = printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_EQ(w & STS_PAPER_EMPTY, 0);

    // A one-byte reply that looks like the start of a status message still
    // reaches the request once the message gap ends it.
    p.sim.setReply("probe", SimPattern::hex("1D 49 42"), psim::hexBytes("00"));
    MByteBuffer cmd;
    cmd.append(0x1D);
    cmd.append(0x49);
    cmd.append(0x42);
    MByteBuffer reply;
    EXPECT_EQ(dev->writeRead(cmd, reply, 1), 1);
    EXPECT_EQ(psim::toHex(toBytes(reply)), "00");
    cmd.clear();
    reply.clear();

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

// The kiosk model with the eight-byte message also reads its usage counters
// at every open, before the reader threads start.
TEST(MDeviceAsb, EightByteKioskMessagesAndUsageCountersAtOpen)
{
    upostest::TempDir dir("h8tally");
    mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
    TcpPrinter p("127.0.0.66", Family::Kiosk8);
    auto cfg = ethernetConfig("127.0.0.66");
    ModelInfo* m = kioskModel(L"WY-Vimba");
    m->logicalDeviceName = L"VimbaDev";
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"VimbaDev", cfg.get());
    dev->acquireDevice(0);
    const Bytes tally = modelBytes(m, PDO_TALLY, 0);
    ASSERT_EQ(tally.size(), 8u);
    // Settings reads, the initialise, then the usage-counter request.
    std::size_t init = 0;
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(5000), 0, &init));
    EXPECT_EQ(p.sim.find(SimPattern(tally)), init + 2);
    struct stat st;
    EXPECT_EQ(::stat(dir.file("VimbaDev.tal").c_str(), &st), 0);

    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    printer.clearWords();
    p.sim.setPaperNearEnd(true);
    p.sim.pushStatus();
    int w = printer.waitWord([](int x) { return (x & STS_PAPER_NEAR_END) != 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_EQ(w & STS_OFFLINE, 0);
    p.sim.setPaperNearEnd(false);
    p.sim.modifyState([](psim::SimState& s) { s.presenterJam = true; });
    p.sim.pushStatus();
    w = printer.waitWord([](int x) { return (x & STS_PRST_JAM) != 0; }, 5000);
    ASSERT_NE(w, -1);
    EXPECT_NE(w & STS_OFFLINE, 0);

    // An awaited usage report goes to the counters whole and answers the
    // request; nothing of it is left as input.
    EXPECT_EQ(&dev->doTally(), &RTSResult::OK);
    MByteBuffer rest;
    EXPECT_EQ(dev->read(rest, 400, 300), -1);
    rest.clear();

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
    mutil::MPaths::reset();
}

TEST(MDeviceAsb, ReceiptModelsSendNoUsageCounterRequest)
{
    TcpPrinter p("127.0.0.67", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.67");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"NoTallyDev", cfg.get());
    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(5000)));
    sleepMs(200);
    const std::size_t before = p.sim.receivedSize();
    EXPECT_EQ(&dev->doTally(), &RTSResult::WriteError);
    sleepMs(200);
    EXPECT_EQ(p.sim.receivedSize(), before);
    dev->relinquishDevice(0);
    printer.detach();
}

// The message reader never waits for the device lock: a return to online
// that arrives while another thread holds it is refused at once, and the
// next poll takes it up.
TEST(MDeviceAsb, ReaderDoesNotWaitForTheDeviceLock)
{
    TcpPrinter p("127.0.0.62", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.62");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"LockDev", cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    const Bytes withoutReset = modelBytes(m, PDO_INITIALIZE, 0);

    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_NE(printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 5000), -1);
    printer.clearWords();
    const std::size_t mark = p.sim.receivedSize();
    {
        mutil::MMutexLocker held(dev->getDeviceLock());
        p.sim.setCoverOpen(false);
        p.sim.pushStatus();
        ASSERT_TRUE(printer.waitInitFailure(3000));
        EXPECT_EQ(printer.initFailures()[0], 113);
    }
    EXPECT_NE(dev->getLastASBPrintStatus() & STS_COVER_OPEN, 0);
    // The poller processes the refused word, and the re-initialisation runs.
    ASSERT_TRUE(p.sim.waitFor(SimPattern(withoutReset), Ms(9000), mark));
    EXPECT_NE(printer.waitWord([](int x) { return (x & (STS_OFFLINE | STS_COVER_OPEN)) == 0; }, 3000), -1);
    // The device keeps the word once the service has taken it.
    EXPECT_TRUE(miotest::eventually([&] { return (dev->getLastASBPrintStatus() & STS_COVER_OPEN) == 0; }));
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

// A poll that goes unanswered repeats the last word the device took, marked
// offline. A word the reader could not take is newer than that: the next
// answered poll still brings it.
TEST(MDeviceAsb, ARefusedWordOutlivesAnUnansweredPoll)
{
    TcpPrinter p("127.0.30.2", Family::Receipt);
    auto cfg = ethernetConfig("127.0.30.2");
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"RefusedDev", cfg.get());
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));

    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_NE(printer.waitWord([](int x) { return (x & STS_COVER_OPEN) != 0; }, 5000), -1);
    {
        mutil::MMutexLocker held(dev->getDeviceLock());
        p.sim.setCoverOpen(false);
        p.sim.pushStatus();
        ASSERT_TRUE(printer.waitInitFailure(3000));
        printer.clearWords();
        p.sim.clearReceived();
        p.sim.setSilent(true);
    }
    // All three requests of the next poll go unanswered.
    ASSERT_TRUE(miotest::eventually([&] { return p.sim.count(kReceiptRts) >= 3; }, 15000));
    p.sim.setSilent(false);
    ASSERT_NE(printer.waitWord([](int x) { return (x & STS_OFFLINE) != 0; }, 5000), -1);

    EXPECT_NE(printer.waitWord([](int x) { return (x & (STS_OFFLINE | STS_COVER_OPEN)) == 0; }, 15000), -1);
    EXPECT_TRUE(miotest::eventually([&] { return (dev->getLastASBPrintStatus() & STS_COVER_OPEN) == 0; }));
    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}

// ------------------------------------------------------------ write paths

TEST(MDeviceWrite, PendingClearGoesFirstAndSplitRepliesStayQueued)
{
    TcpPrinter p("127.0.0.63", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.63");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"WriteDev", cfg.get());
    dev->acquireDevice(0);
    ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    p.sim.clearReceived();

    MByteBuffer data;
    data.append(0x41);
    data.append(0x42);
    dev->clearBufferPending = 1;
    EXPECT_EQ(dev->write(data), 0);
    EXPECT_EQ(dev->clearBufferPending.load(), 0);
    ASSERT_TRUE(p.sim.waitForSize(5, Ms(3000)));
    EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(psim::concat({modelBytes(m, PDO_CLEAR, 0), psim::hexBytes("41 42")})));

    // An empty buffer still carries a pending clear, and nothing else.
    p.sim.clearReceived();
    MByteBuffer empty;
    dev->clearBufferPending = 1;
    EXPECT_EQ(dev->write(empty), 0);
    ASSERT_TRUE(p.sim.waitForSize(3, Ms(3000)));
    sleepMs(200);
    EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(modelBytes(m, PDO_CLEAR, 0)));
    EXPECT_EQ(dev->write(empty), 0);

    // A reply longer than expected: the rest is the next message, and input
    // queued before the exchange is never taken for its reply.
    p.sim.setReply("probe", SimPattern::hex("1D 49 41"), psim::hexBytes("41 42 43 44 45 46"));
    p.sim.push(psim::hexBytes("77 77"));
    ASSERT_TRUE(miotest::eventually([&] { return dev->getIO()->isDataAvailable(); }));
    MByteBuffer cmd;
    cmd.append(0x1D);
    cmd.append(0x49);
    cmd.append(0x41);
    MByteBuffer reply;
    EXPECT_EQ(dev->writeRead(cmd, reply, 4), 4);
    EXPECT_EQ(psim::toHex(toBytes(reply)), "41 42 43 44");
    EXPECT_EQ(dev->read(reply, 10, 500), 2);
    EXPECT_EQ(psim::toHex(toBytes(reply)), "45 46");

    data.clear();
    cmd.clear();
    reply.clear();
    dev->relinquishDevice(0);
    // Closed transport: the write fails, and a pending clear stays pending.
    dev->clearBufferPending = 1;
    data.append(0x41);
    EXPECT_EQ(dev->write(data), -2);
    EXPECT_EQ(dev->clearBufferPending.load(), 1);
    data.clear();
    printer.detach();
}

// ------------------------------------------------- settings synchronisation

TEST(MDeviceSettings, ReceiptSettingsWrittenOnlyWhenTheyDiffer)
{
    struct Case {
        int storedWidth;
        int lineWidth;
        bool widthWritten;
    };
    const Case cases[] = {{80, 80, false}, {58, 80, true}, {80, 58, true}};
    TcpPrinter p("127.0.0.64", Family::Receipt);
    auto cfg = ethernetConfig("127.0.0.64");
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"SettingsDev", cfg.get());
    const Bytes g = guard();
    for (const Case& c : cases) {
        p.sim.setSetting('f', static_cast<std::uint8_t>(c.storedWidth));
        m->lineWidth = c.lineWidth;
        p.sim.clearReceived();
        dev->acquireDevice(0);
        ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
        Bytes expected = psim::hexBytes("1B 6A 4E 1B 6A 4A 1B 6A 66");
        if (c.widthWritten)
            expected = psim::concat({expected, psim::hexBytes("1B 73"), g,
                                     Bytes{static_cast<std::uint8_t>(c.lineWidth), 0x00, 0x66}});
        expected = psim::concat({expected, psim::hexBytes("1D 99"), g,
                                 Bytes(RECEIPT_GS99_PARAMS, RECEIPT_GS99_PARAMS + 2), psim::hexBytes("1B 73"), g,
                                 psim::hexBytes("01 00 45 1B 40")});
        EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(expected)) << c.storedWidth << "/" << c.lineWidth;
        dev->relinquishDevice(0);
        ASSERT_TRUE(p.sim.waitDisconnected(Ms(5000)));
    }
    m->lineWidth = 80;
    printer.detach();
}

TEST(MDeviceSettings, KioskPresenterSettings)
{
    struct Case {
        int enable, storedEnable;
        int start, storedStart;
        int wait, storedWait;
        const char* writes;  // the settings writes after the reads, guard left out
    };
    const Case cases[] = {
        {1, 0x50, 10, 100, 3, 3, ""},
        {1, 0, 10, 100, 3, 3, "50 00 42"},
        {0, 0x50, 30, 100, 3, 3, "00 00 42|2C 01 43"},
        {0, 0, 0, 10, 3, 5, "64 00 43|03 03 3C"},
    };
    TcpPrinter p("127.0.0.65", Family::Kiosk4);
    auto cfg = ethernetConfig("127.0.0.65");
    ModelInfo* m = kioskModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"KioskSettingsDev", cfg.get());
    const Bytes g = guard();
    for (const Case& c : cases) {
        m->presenterEnable = c.enable;
        m->presentStartLength = c.start;
        m->presenterWaitTime = c.wait;
        p.sim.setSetting('B', static_cast<std::uint8_t>(c.storedEnable));
        p.sim.setSetting('C', static_cast<std::uint8_t>(c.storedStart));
        p.sim.setSetting('<', static_cast<std::uint8_t>(c.storedWait));
        p.sim.clearReceived();
        dev->acquireDevice(0);
        ASSERT_TRUE(p.sim.waitFor(SimPattern::hex("1B 40"), Ms(20000)));
        Bytes expected = psim::hexBytes("1B 6A 24 1B 6A 25 1B 6A 26 1B 6A 42 1B 6A 43 1B 6A 3C 1B 6A 4A");
        std::string w = c.writes;
        while (!w.empty()) {
            std::size_t bar = w.find('|');
            std::string one = w.substr(0, bar);
            expected = psim::concat({expected, psim::hexBytes("1B 73"), g, psim::hexBytes(one)});
            w = bar == std::string::npos ? "" : w.substr(bar + 1);
        }
        expected = psim::concat({expected, psim::hexBytes("1B 40")});
        EXPECT_EQ(psim::toHex(p.sim.received()), psim::toHex(expected)) << c.writes;
        dev->relinquishDevice(0);
        ASSERT_TRUE(p.sim.waitDisconnected(Ms(5000)));
    }
    printer.detach();
}

// ----------------------------------------------------- serial pseudo-terminal

TEST(MDeviceSerial, OpenEnableAndStatusOverPseudoTerminal)
{
    upostest::TempDir dir("h8pty");
    mutil::MPaths::set(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
    PrinterSimulator sim(Family::Receipt);
    psim::SimPty pty(sim, dir.file("ttyS0"));
    mutil::MConfigData cfg;
    cfg.add(L"IOType", L"RS232", 1);
    cfg.add(L"IOPort", L"1", 1);
    cfg.add(L"BaudRate", L"115200", 1);
    ModelInfo* m = receiptModel();
    DeviceTestService printer(m, DeviceTestService::AsPrinter);
    DeviceTestService drawer(m, DeviceTestService::AsDrawer);
    MDevice* dev = printer.attach(L"SerialDev", &cfg);
    drawer.attach(L"SerialDev", &cfg);
    const int baseline = upostest::ThreadCount::now();

    dev->acquireDevice(0);
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    EXPECT_EQ(sim.find(SimPattern::hex("1B 6A 4E 1B 6A 4A 1B 6A 66 1D 99")), 0u) << psim::toHex(sim.received());
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    EXPECT_EQ(dev->firstOpenPending.load(), 0);

    printer.clearWords();
    drawer.clearWords();
    sim.setPaperNearEnd(true);
    sim.pushStatus();
    int w = printer.waitWord([](int x) { return (x & STS_PAPER_NEAR_END) != 0; }, 5000);
    EXPECT_NE(w, -1);
    EXPECT_EQ(w & STS_OFFLINE, 0);
    EXPECT_NE(drawer.waitWord([](int x) { return (x & STS_PAPER_NEAR_END) != 0; }, 1000), -1);

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    EXPECT_LE(upostest::ThreadCount::waitAtMost(baseline), baseline);
    printer.detach();
    drawer.detach();
    mutil::MPaths::reset();
}

// The printer hangs up in the middle of the synchronisation: the open fails
// with the write error, the transport stays closed, and the next open works.
TEST(MDeviceSerial, HangUpDuringSettingsSynchronisationFailsTheOpen)
{
    upostest::TempDir dir("h8hup");
    mutil::MPaths::set(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
    PrinterSimulator sim(Family::Receipt);
    psim::SimPty pty(sim, dir.file("ttyS0"));
    mutil::MConfigData cfg;
    cfg.add(L"IOType", L"RS232", 1);
    cfg.add(L"IOPort", L"1", 1);
    cfg.add(L"BaudRate", L"115200", 1);
    DeviceTestService printer(receiptModel(), DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"HangUpDev", &cfg);

    sim.dropAfter(4);
    int rc = 0;
    std::string text;
    try {
        dev->acquireDevice(0);
    } catch (mutil::MOposException* e) {
        rc = e->GetErrorCode();
        text = e->GetMessage();
        delete e;
    }
    EXPECT_EQ(rc, 107);
    EXPECT_EQ(text, "Failed write - port in use or not available?");
    EXPECT_EQ(dev->getCount(), 0);
    EXPECT_FALSE(dev->getIO()->isOpen());

    sim.clearReceived();
    ASSERT_NO_THROW(dev->acquireDevice(0));
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    dev->relinquishDevice(0);
    printer.detach();
    mutil::MPaths::reset();
}

// A parallel port answers no status request: an enable there sends the
// sequence without reset and checks nothing, the poller sends nothing, and a
// pending clear is not sent.
TEST(MDeviceParallel, EnableWithoutStatusCheckAndNoClearCommand)
{
    upostest::TempDir dir("h8lp");
    mutil::MPaths::set(mutil::MPaths::ParallelDevice, dir.path() + "/lp%d");
    PrinterSimulator sim(Family::Receipt);
    psim::SimPty pty(sim, dir.file("lp0"));
    mutil::MConfigData cfg;
    cfg.add(L"IOType", L"Parallel", 1);
    cfg.add(L"IOPort", L"1", 1);
    ModelInfo* m = receiptModel();
    DeviceTestService drawer(m, DeviceTestService::AsDrawer);
    MDevice* dev = drawer.attach(L"ParallelDev", &cfg);
    ASSERT_TRUE(dev->isParallel());

    dev->acquireDevice(0);
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    sim.clearReceived();
    dev->acquireDevice(1);
    ASSERT_NO_THROW(dev->initializePrinter(1));
    const Bytes withoutReset = modelBytes(m, PDO_INITIALIZE, 0);
    ASSERT_TRUE(sim.waitForSize(withoutReset.size(), Ms(5000)));
    EXPECT_EQ(psim::toHex(sim.received()), psim::toHex(withoutReset));
    EXPECT_EQ(&dev->doRTS(), &RTSResult::WriteError);

    sim.clearReceived();
    MByteBuffer data;
    data.append(0x41);
    dev->clearBufferPending = 1;
    EXPECT_EQ(dev->write(data), 0);
    EXPECT_EQ(dev->clearBufferPending.load(), 1);
    data.clear();
    ASSERT_TRUE(sim.waitForSize(1, Ms(5000)));
    // No status request during more than one poll period.
    sleepMs(6000);
    EXPECT_EQ(psim::toHex(sim.received()), "41");

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    drawer.detach();
    mutil::MPaths::reset();
}
