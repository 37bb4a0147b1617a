// The serial transport against the printer simulator on a pseudo-terminal,
// reached through "ttyS%d" links in a temporary folder.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "MIORS232.h"
#include "MIOTestSupport.h"
#include "MPaths.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "SimPty.h"
#include "TempDir.h"
#include "ThreadCount.h"

using namespace miotest;
using mutil::MByteBuffer;
using mutil::MPaths;
using psim::PrinterSimulator;
using psim::SimPattern;
using psim::SimPty;
using Ms = std::chrono::milliseconds;

namespace {

std::vector<unsigned char> everyByte()
{
    std::vector<unsigned char> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(static_cast<unsigned char>(i));
    return v;
}

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        threadsAtStart = threadBaseline();
        MPaths::set(MPaths::SerialDevice, dir.path() + "/ttyS%d");
    }
    void TearDown() override
    {
        io.reset();
        pty.reset();
        MPaths::reset();
        EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
    }

    // Simulator on <dir>/ttyS<port-1>, and a transport configured for port.
    void make(Pairs extra = {}, int port = 1)
    {
        pty.reset(new SimPty(sim, dir.file("ttyS" + std::to_string(port - 1))));
        std::wstring p = std::to_wstring(port);
        mutil::MConfigData c = makeConfig(extra);
        c.add(L"IOType", L"RS232", 0);
        c.add(L"IOPort", p, 0);
        io.reset(static_cast<MIORS232*>(MIO::createIO(&c, &model, nullptr, nullptr)));
    }

    // Opens with the settings synchronisation and waits until the simulator
    // has all of it, so the log then holds only what the test sends.
    void openSynced(MIOCallbacks* owner)
    {
        io->open(owner);
        ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
        sim.clearReceived();
    }

    // Opens the port alone (no settings synchronisation, no reader).
    void openBare()
    {
        ASSERT_EQ(io->openPort(), 0);
    }

    upostest::TempDir dir{"h7-serial"};
    PrinterSimulator sim;
    std::unique_ptr<SimPty> pty;
    Model_Orvel model;
    std::unique_ptr<MIORS232> io;
    int threadsAtStart = 0;
};

} // namespace

TEST(SerialInit, SettingsAndTheirErrors)
{
    Model_Orvel model;
    struct Case {
        Pairs pairs;
        int code;
        const char* text;
    } cases[] = {
        {{{L"IOPort", L"0"}}, 104, "Invalid ioPort <0>: Must be between 1 and 40"},
        {{{L"IOPort", L"41"}}, 104, "Invalid ioPort <41>: Must be between 1 and 40"},
        {{{L"IOPort", L"com1"}}, 104, "Invalid ioPort <com1>: Must be between 1 and 40"},
        {{{L"IOPort", L"1"}, {L"BaudRate", L"4800"}}, 104, "Invalid baudRate 4800: Must be at least 9600"},
        {{{L"IOPort", L"1"}, {L"BaudRate", L"fast"}}, 104, "Missing or invalid OPOS configuration entry: BaudRate"},
        {{{L"IOPort", L"1"}, {L"DataBits", L"9"}}, 104, "Invalid dataBits 9: Must be 7 or 8"},
        {{{L"IOPort", L"1"}, {L"Parity", L"Mark"}}, 104, "Invalid parity <Mark>: Must begin with N, E, or O"},
        {{{L"IOPort", L"1"}, {L"StopBits", L"3"}}, 104, "Invalid stopBits 3: Must be 1 or 2"},
        {{{L"IOPort", L"1"}, {L"StopBits", L"-1"}}, 104, "Missing or invalid OPOS configuration entry: StopBits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mutil::MConfigData cfg = makeConfig(c.pairs);
        cfg.add(L"IOType", L"RS232", 0);
        Thrown t = capture([&] { delete MIO::createIO(&cfg, &model, nullptr, nullptr); });
        EXPECT_TRUE(t.opos);
        EXPECT_EQ(t.code, c.code);
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
    }
}

TEST(SerialInit, LineSettingsAndBlockTimeouts)
{
    Model_Orvel model;
    struct Case {
        Pairs pairs;
        int baud, dataBits, parity, stopCode, charTime;
        const wchar_t* description;
    } cases[] = {
        {{{L"IOPort", L"1"}}, 9600, 8, 0, 0, 1041, L"RS232(1)"},
        {{{L"IOPort", L"0x2"}, {L"Parity", L"even"}}, 9600, 8, 2, 0, 1145, L"RS232(2)"},
        {{{L"IOPort", L"40"}, {L"Parity", L"EVEN"}, {L"StopBits", L"2"}}, 9600, 8, 2, 1, 1250, L"RS232(40)"},
        {{{L"IOPort", L"3"}, {L"Parity", L"E"}, {L"DataBits", L"7"}}, 9600, 7, 2, 0, 1041, L"RS232(3)"},
        {{{L"IOPort", L"4"}, {L"Parity", L"odd"}, {L"BaudRate", L"115200"}}, 115200, 8, 1, 0, 95, L"RS232(4)"},
        {{{L"IOPort", L"5"}, {L"Parity", L"none"}, {L"BaudRate", L"14400"}}, 14400, 8, 0, 0, 694, L"RS232(5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charTime);
        mutil::MConfigData cfg = makeConfig(c.pairs);
        cfg.add(L"IOType", L"rs232", 0);
        std::unique_ptr<MIORS232> io(static_cast<MIORS232*>(MIO::createIO(&cfg, &model, nullptr, nullptr)));
        EXPECT_EQ(io->getBaudRate(), c.baud);
        EXPECT_EQ(io->getDataBits(), c.dataBits);
        EXPECT_EQ(io->getParity(), c.parity);
        EXPECT_EQ(io->getStopBits(), c.stopCode);
        EXPECT_EQ(io->getCharTime(), c.charTime);
        EXPECT_EQ(io->getDescription(), c.description);
        EXPECT_EQ(io->getIfaceInfo(), 1);
    }
    // 9600-8-N-1: blocks of 4096 and 1808 bytes.
    mutil::MConfigData cfg = makeConfig({{L"IOType", L"RS232"}, {L"IOPort", L"1"}});
    std::unique_ptr<MIORS232> io(static_cast<MIORS232*>(MIO::createIO(&cfg, &model, nullptr, nullptr)));
    EXPECT_EQ(io->blockTimeout(4096), 23319);
    EXPECT_EQ(io->blockTimeout(1808), 11410);
}

TEST_F(SerialTest, OpensRawWithTheConfiguredLine)
{
    // A pseudo-terminal keeps no parity, so only the rest can be seen.
    make({{L"BaudRate", L"115200"}, {L"StopBits", L"2"}, {L"Parity", L"Even"}});
    openBare();
    int fd = ::open(dir.file("ttyS0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Without privileges the exclusive mode keeps a second opener out.
        EXPECT_EQ(errno, EBUSY);
    } else {
        struct termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
        EXPECT_TRUE(t.c_cflag & CSTOPB);
        EXPECT_TRUE(t.c_cflag & CRTSCTS);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP));
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 100);
    }
    EXPECT_EQ(io->closePort(), 0);
    EXPECT_EQ(io->closePort(), 0); // already closed: nothing happens
}

TEST_F(SerialTest, OpenFailuresAreInvalidPort)
{
    struct Case {
        Pairs pairs;
        int port;
    } cases[] = {
        {{}, 2},                          // no device behind ttyS1
        {{{L"BaudRate", L"14400"}}, 1},   // a rate the line cannot take
    };
    pty.reset(new SimPty(sim, dir.file("ttyS0")));
    for (const Case& c : cases) {
        mutil::MConfigData cfg = makeConfig(c.pairs);
        cfg.add(L"IOType", L"RS232", 0);
        cfg.add(L"IOPort", std::to_wstring(c.port), 0);
        std::unique_ptr<MIO> io(MIO::createIO(&cfg, &model, nullptr, nullptr));
        RecordingOwner owner;
        Thrown t = capture([&] { io->open(&owner); });
        EXPECT_EQ(t.code, 109);
        EXPECT_NE(t.text.find("Invalid port"), std::string::npos) << t.text;
        EXPECT_FALSE(io->isOpen());
    }
}

TEST_F(SerialTest, EveryByteValuePassesBothWays)
{
    make({{L"BaudRate", L"115200"}});
    RecordingOwner owner;
    owner.gapResult = 1;
    openSynced(&owner);
    ASSERT_TRUE(io->isOpen());

    std::vector<unsigned char> all = everyByte();
    EXPECT_EQ(io->write(bufferOf(all), 5000), 0);
    ASSERT_TRUE(sim.waitForSize(all.size(), Ms(10000)));
    psim::Bytes got = sim.received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), all);

    sim.push(psim::Bytes(all.begin(), all.end()));
    ASSERT_TRUE(owner.waitData(all.size()));
    EXPECT_EQ(owner.allData(), all);
    io->close();
}

TEST_F(SerialTest, LargeWritesGoOutInOrder)
{
    make({{L"BaudRate", L"115200"}});
    RecordingOwner owner;
    openSynced(&owner);
    std::vector<unsigned char> data;
    for (int i = 0; i < 10000; ++i)
        data.push_back(static_cast<unsigned char>('A' + i % 26));
    EXPECT_EQ(io->write(bufferOf(data), -1), 0);
    ASSERT_TRUE(sim.waitForSize(data.size(), Ms(20000)));
    psim::Bytes got = sim.received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), data);
    io->close();
}

TEST_F(SerialTest, CountedReadGathersASplitReply)
{
    make();
    openBare();
    MByteBuffer reply;
    std::atomic<int> result{-99};
    std::thread reader([&] { result = io->readPort(reply, 2, 5000); });
    std::this_thread::sleep_for(Ms(50));
    sim.push({0x50});
    std::this_thread::sleep_for(Ms(10));
    sim.push({0x00});
    reader.join();
    EXPECT_EQ(result.load(), 2);
    EXPECT_EQ(bytesOf(reply), (std::vector<unsigned char>{0x50, 0x00}));

    // Unanswered: nothing after the time-out.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(io->readPort(reply, 2, 300), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(290));
    EXPECT_EQ(reply.length(), 0);

    // A settings read answered by the simulator.
    sim.setSetting(0x4E, 0x07);
    EXPECT_EQ(io->write(bufferOf({0x1B, 0x6A, 0x4E}), 1000), -2); // base write: not open
    EXPECT_EQ(io->writePort(1, bufferOf({0x1B, 0x6A, 0x4E}), 1000), 0);
    EXPECT_EQ(io->readPortTally(reply, 2, 5000), 2);
    EXPECT_EQ(reply.get(0), 0x07);
    reply.clear();
    io->closePort();
}

TEST_F(SerialTest, PortReadWaitsForTheFirstWriteOrACancel)
{
    make();
    openBare();
    MByteBuffer in;
    std::atomic<int> result{-99};
    std::thread reader([&] { result = io->readPort(in, 100); });
    std::this_thread::sleep_for(Ms(300));
    EXPECT_EQ(result.load(), -99); // still waiting: the port was never written
    EXPECT_EQ(io->readPort(in, -1), 0);
    reader.join();
    EXPECT_EQ(result.load(), 0);

    // Once written, a quiet port read ends after its time-out.
    ASSERT_EQ(io->writePort(1, bufferOf({0x00}), 1000), 0);
    EXPECT_EQ(io->readPort(in, 100), 0);
    sim.push({0x16});
    EXPECT_EQ(io->readPort(in, 2000), 1);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{0x16}));
    in.clear();
    io->closePort();
    EXPECT_EQ(io->readPort(in, 100), -1);
}

TEST_F(SerialTest, OpenRunsTheSettingsSynchronisationThenTheReader)
{
    make();
    RecordingOwner owner;
    io->open(&owner);
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    ASSERT_NO_FATAL_FAILURE(expectSettingsFrame(sim.received()));

    sim.setReply("probe", SimPattern::hex("10 04 01"), {0x12});
    io->resetInput();
    MByteBuffer reply;
    EXPECT_EQ(io->writeRead(0, bufferOf({0x10, 0x04, 0x01}), -1, reply, 1, 5000), 1);
    EXPECT_EQ(bytesOf(reply), (std::vector<unsigned char>{0x12}));
    reply.clear();
    io->close();
    EXPECT_FALSE(io->isOpen());
}

TEST_F(SerialTest, APrinterThatVanishesGivesAFailedWrite)
{
    make();
    RecordingOwner owner;
    io->open(&owner);
    pty.reset(); // the far end goes away
    MByteBuffer big;
    big.setLenAndFill(65536, 0x20);
    int r = 0;
    for (int i = 0; i < 5 && r == 0; ++i)
        r = io->write(big, 500);
    EXPECT_EQ(r, -2);
    big.clear();
    io->close();
    EXPECT_FALSE(io->isOpen());
}

namespace {

// The serial transport with the modem status line under the test's control
// (a pseudo-terminal has none).
class DsrStandIn : public MIORS232 {
public:
    DsrStandIn() { m_portNumber = 1; }
    // DSR reads: low for the first lowReads calls, high afterwards; with
    // lowFrom >= 0, high before call lowFrom and low from it on.
    int lowReads = 0;
    int lowFrom = -1;
    mutable std::atomic<int> reads{0};

protected:
    bool dsrLow() const override
    {
        int n = reads++;
        if (lowFrom >= 0)
            return n >= lowFrom;
        return n < lowReads;
    }
};

} // namespace

TEST_F(SerialTest, DsrHandshake)
{
    pty.reset(new SimPty(sim, dir.file("ttyS0")));
    struct Case {
        const char* name;
        int handshake;
        int lowReads;
        int lowFrom;
        int result;
        bool sent;
    } cases[] = {
        {"high", 1, 0, -1, 0, true},
        {"low, then high in time", 1, 2, -1, 0, true},
        {"low past the time-out", 1, 1000, -1, -1, false},
        {"low but no handshake asked", 0, 1000, -1, 0, true},
        {"drops low during the write", 1, 0, 1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsrStandIn io;
        mutil::MConfigData cfg = makeConfig({{L"BaudRate", L"115200"}});
        io.init(&cfg, nullptr, nullptr);
        io.lowReads = c.lowReads;
        io.lowFrom = c.lowFrom;
        ASSERT_EQ(io.openPort(), 0);
        sim.clearReceived();
        EXPECT_EQ(io.writePort(c.handshake, bufferOf({0x1B, 0x40}), 1200), c.result);
        if (c.sent)
            EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
        else
            EXPECT_EQ(sim.receivedSize(), 0u);
        io.closePort();
    }
}
