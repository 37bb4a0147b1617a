// Replies and input on the shared device, the same cases on each transport:
// loopback TCP, a serial line on a pseudo-terminal and the stand-in USB
// library (which is why they live with the USB tests). A reply in pieces is
// one reply, status messages around a reply are status and never the
// reply, a flood of input is drained, and usage-counter reports of every
// layout reach the counters whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestService.h"
#include "MIOTestSupport.h"
#include "MPaths.h"
#include "ModelConstants.h"
#include "ModelRegistry.h"
#include "PrinterSimulator.h"
#include "RTSResult.h"
#include "SimPty.h"
#include "SyncedModels.h"
#include "TcpPrinter.h"
#include "TempDir.h"
#include "UsbStandin.h"

using mutil::MByteBuffer;
using psim::Bytes;
using psim::PrinterSimulator;
using psim::SimPattern;
using upostest::DeviceTestService;
using Ms = std::chrono::milliseconds;

namespace {

enum class Link { Ethernet, Serial, Usb };

std::string linkName(const ::testing::TestParamInfo<Link>& i)
{
    return i.param == Link::Ethernet ? "Ethernet" : i.param == Link::Serial ? "Serial" : "Usb";
}

Bytes hex(const char* text)
{
    return psim::hexBytes(text);
}

Bytes ascii(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

std::string hexOf(const MByteBuffer& b)
{
    return psim::toHex(Bytes(b.getConstBuffer(), b.getConstBuffer() + b.length()));
}

using upostest::kioskModel;
using upostest::receiptModel;

// Answers every request matching pattern with the parts given, each in a
// write of its own and a moment apart, the way a printer's reply may come
// in several segments or transfers.
class PiecewiseAnswer {
public:
    PiecewiseAnswer(PrinterSimulator& sim, SimPattern pattern, std::vector<Bytes> parts)
        : m_sim(sim), m_pattern(std::move(pattern)), m_parts(std::move(parts)), m_from(sim.receivedSize()),
          m_thread([this] { run(); })
    {
    }
    ~PiecewiseAnswer()
    {
        m_stop = true;
        m_thread.join();
    }
    void setParts(std::vector<Bytes> parts)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_parts = std::move(parts);
    }
    int answered() const { return m_answered.load(); }

private:
    void run()
    {
        while (!m_stop) {
            size_t at = 0;
            if (!m_sim.waitFor(m_pattern, Ms(50), m_from, &at))
                continue;
            m_from = at + 1;
            std::vector<Bytes> parts;
            {
                std::lock_guard<std::mutex> g(m_lock);
                parts = m_parts;
            }
            for (size_t i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(Ms(5));
                m_sim.push(parts[i]);
            }
            ++m_answered;
        }
    }

    PrinterSimulator& m_sim;
    SimPattern m_pattern;
    std::mutex m_lock;
    std::vector<Bytes> m_parts;
    size_t m_from;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

class RepliesTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override
    {
        threadsAtStart = miotest::threadBaseline();
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        switch (GetParam()) {
        case Link::Ethernet: {
            const std::string address = "127.0.22." + std::to_string(nextAddress());
            tcp.reset(new upostest::TcpPrinter(address));
            sim = &tcp->sim;
            config.add(L"IOType", L"Ethernet", 1);
            config.add(L"EthIPAddr", std::wstring(address.begin(), address.end()), 1);
            break;
        }
        case Link::Serial:
            own.reset(new PrinterSimulator());
            sim = own.get();
            mutil::MPaths::set(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
            pty.reset(new psim::SimPty(*sim, dir.file("ttyS0")));
            config.add(L"IOType", L"RS232", 1);
            config.add(L"IOPort", L"1", 1);
            config.add(L"BaudRate", L"115200", 1);
            break;
        case Link::Usb:
            standin_reset();
            sim = standin_simulator();
            config.add(L"IOType", L"USB", 1);
            config.add(L"UsbDevID", L"3", 1);
            break;
        }
    }

    void TearDown() override
    {
        if (service) {
            if (claimed)
                device->relinquishDevice(0);
            service->detach();
            service.reset();
        }
        pty.reset();
        tcp.reset();
        mutil::MPaths::reset();
        EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
    }

    // Each Ethernet case its own address, so no case meets the last one's
    // connection.
    static int nextAddress()
    {
        static int n = 0;
        return 1 + (n++ % 20);
    }

    // A shared device on the transport, claimed: its reader threads run.
    MDevice* claim(ModelInfo* model, const wchar_t* name = L"RepliesDev")
    {
        service.reset(new DeviceTestService(model, DeviceTestService::AsPrinter));
        service->setReinit(false);
        device = service->attach(name, &config);
        device->acquireDevice(0);
        claimed = true;
        return device;
    }

    int waitWordWith(int bits) const
    {
        return service->waitWord([bits](int w) { return (w & bits) == bits; }, 10000);
    }

    upostest::TempDir dir{"upos-replies"};
    mutil::MConfigData config;
    std::unique_ptr<upostest::TcpPrinter> tcp;
    std::unique_ptr<PrinterSimulator> own;
    std::unique_ptr<psim::SimPty> pty;
    PrinterSimulator* sim = nullptr;
    std::unique_ptr<DeviceTestService> service;
    MDevice* device = nullptr;
    bool claimed = false;
    int threadsAtStart = 0;
};

const SimPattern kRealTime = SimPattern::hex("10 04 01");
// Cover open, as a receipt printer reports it by itself.
const Bytes kCoverOpen = hex("34 00 00 00");

MByteBuffer command(const char* text)
{
    return miotest::bufferOf(hex(text));
}

} // namespace

TEST_P(RepliesTest, AReplyInPiecesIsOneReply)
{
    // The stored margin comes in two pieces: the settings reads at open keep
    // their replies apart, so nothing is rewritten.
    sim->addRule({"split-margin", SimPattern::hex("1B 6A 4E"), [](const Bytes&, psim::SimContext&) { return Bytes(); }});
    PiecewiseAnswer margin(*sim, SimPattern::hex("1B 6A 4E"), {hex("02"), hex("00")});
    claim(receiptModel());
    ASSERT_TRUE(sim->waitFor(SimPattern::hex("1B 40"), Ms(20000)));
    for (const char* id : {"4E", "4A", "66"})
        EXPECT_EQ(sim->count(SimPattern::hex(std::string("1B 73 ?? ?? ?? ?? ?? ?? ") + id)), 0u) << id;

    // With the reader threads: a two-byte reply in two pieces.
    sim->addRule({"probe", SimPattern::hex("1D 49 41"), [](const Bytes&, psim::SimContext&) { return Bytes(); }});
    PiecewiseAnswer probe(*sim, SimPattern::hex("1D 49 41"), {hex("41"), hex("42")});
    MByteBuffer reply;
    EXPECT_EQ(device->writeRead(command("1D 49 41"), reply, 2), 2);
    EXPECT_EQ(hexOf(reply), "41 42") << psim::toHex(sim->sent()) << " / " << psim::toHex(sim->received());
    EXPECT_FALSE(device->getIO()->isDataAvailable());
}

TEST_P(RepliesTest, AStatusMessageWhileAReplyIsAwaitedIsStatusNotTheReply)
{
    MDevice* dev = claim(receiptModel());
    sim->removeRule("realtime-status");
    PiecewiseAnswer answer(*sim, kRealTime, {kCoverOpen, hex("16")});
    MByteBuffer reply;
    EXPECT_EQ(dev->writeRead(0, command("10 04 01"), reply, 1), 1);
    EXPECT_EQ(hexOf(reply), "16");
    EXPECT_NE(waitWordWith(STS_COVER_OPEN), -1);
}

TEST_P(RepliesTest, AReplyAndAStatusMessageInOneReadGiveBoth)
{
    MDevice* dev = claim(receiptModel());
    sim->setReply("realtime-status", kRealTime, psim::concat({hex("16"), kCoverOpen}));
    service->clearWords();
    EXPECT_EQ(&dev->doRTS(), &RTSResult::OK);
    EXPECT_NE(waitWordWith(STS_COVER_OPEN), -1);
    EXPECT_FALSE(dev->getIO()->isDataAvailable());

    // And the other way round: the status message first, in the same read.
    sim->setReply("realtime-status", kRealTime, psim::concat({hex("34 00 00 00"), hex("16")}));
    MByteBuffer reply;
    EXPECT_EQ(dev->writeRead(0, command("10 04 01"), reply, 1), 1);
    EXPECT_EQ(hexOf(reply), "16");
}

TEST_P(RepliesTest, AFloodIsDrainedAndTheDeviceAnswersRightAfter)
{
    MDevice* dev = claim(receiptModel());
    ASSERT_TRUE(sim->waitFor(SimPattern::hex("1B 40"), Ms(20000)));
    // 2 MB of bytes that are no status message, as fast as the link takes
    // them; only a reader that drains what is there keeps up.
    const Bytes junk(4096, 0x41);
    const size_t total = 512 * junk.size();
    const size_t start = sim->sent().size();
    for (int i = 0; i < 512; ++i)
        sim->push(junk);
    ASSERT_TRUE(sim->waitForSent(start + total, Ms(60000)));
    // Right after: status requests are answered and data goes out.
    EXPECT_EQ(&dev->doRTS(), &RTSResult::OK);
    const size_t mark = sim->receivedSize();
    EXPECT_EQ(dev->write(command("41 42 43 0A")), 0);
    EXPECT_TRUE(sim->waitFor(SimPattern::hex("41 42 43 0A"), Ms(10000), mark));
}

TEST_P(RepliesTest, UsageCounterReportsOfEveryLayoutArriveWhole)
{
    ModelInfo* m = kioskModel(L"WY-Vimba");
    m->logicalDeviceName = L"TallyDev";
    const std::string file = dir.file("TallyDev.tal");

    auto lines = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& l : v)
            s += l + "\r\n";
        return s;
    };
    auto counters = [](const std::vector<std::string>& v) {
        static const char* const names[] = {"Receipt Lines Front", "Receipt Lines Back", "Knife Cuts", "Hours On",
                                            "Flash Cycles",        "Knife Jams",         "Cover Openings",
                                            "Max Temp Reached"};
        std::string s;
        for (size_t i = 0; i < 8; ++i)
            s += std::string(names[i]) + "=" + v[i] + "\r\n";
        return s + "\r\n";
    };
    // A sixteen-line report of exactly the reply length.
    std::vector<std::string> long16;
    for (int i = 0; i < 16; ++i)
        long16.push_back(std::to_string(1000 + i) + std::string(19, '0'));
    const std::string report16 = lines(long16);
    ASSERT_EQ(report16.size(), 400u);

    struct Case {
        const char* name;
        std::string report;
        std::string atOpen;    // the counter file after the read at open
        std::string afterwards; // after the same report read by the poller's request
    };
    const std::vector<Case> cases = {
        {"nine short lines", lines({"a:0", "b:0", "c:0", "P:3m", "d:0", "C:7k", "e:0", "T:5h", "M:2"}),
         counters({"2400.00", "0", "7000", "300.00", "0", "0", "0", "02"}),
         counters({"2400.00", "0", "7000", "5.00", "0", "0", "0", "02"})},
        {"nine long lines",
         lines({"Model:WY", "Serial:1", "Fw:1", "Paper:12.5m", "X:0", "Cuts:3k", "Y:0", "Time:2d", "Max:1"}),
         counters({"10000.00", "0", "3000", "2880.00", "0", "0", "0", "01"}),
         counters({"10000.00", "0", "3000", "2.00", "0", "0", "0", "01"})},
        {"fourteen lines", lines({"11", "12", "13", "14", "15", "16", "17", "a", "b", "c", "d", "e", "f", "g"}),
         counters({"11", "0", "12", "13", "14", "15", "16", "17"}),
         counters({"11", "0", "12", "13", "14", "15", "16", "17"})},
        {"sixteen lines of the whole reply length", report16,
         counters({long16[0], long16[1], long16[2], long16[3], long16[4], long16[5], long16[6], long16[7]}),
         counters({long16[0], long16[1], long16[2], long16[3], long16[4], long16[5], long16[6], long16[7]})},
    };

    // Status messages of the stand-in's status endpoint are no report.
    if (GetParam() == Link::Usb)
        standin_set_status(nullptr, 0);
    const SimPattern request = SimPattern::hex("1D 99 ?? ?? ?? ?? 3E FF");
    sim->addRule({"usage-counters", request, [](const Bytes&, psim::SimContext&) { return Bytes(); }});
    PiecewiseAnswer answer(*sim, request, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In two pieces, the first shorter than a usage report ever is.
        const Bytes all = ascii(c.report);
        answer.setParts({Bytes(all.begin(), all.begin() + 20), Bytes(all.begin() + 20, all.end())});

        MDevice* dev = claim(m);
        EXPECT_EQ(upostest::TempDir::readFile(file), c.atOpen);
        ::unlink(file.c_str());
        EXPECT_EQ(&dev->doTally(), &RTSResult::OK);
        EXPECT_EQ(upostest::TempDir::readFile(file), c.afterwards);
        EXPECT_FALSE(dev->getIO()->isDataAvailable());

        device->relinquishDevice(0);
        claimed = false;
        service->detach();
        service.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, RepliesTest, ::testing::Values(Link::Ethernet, Link::Serial, Link::Usb),
                         linkName);
