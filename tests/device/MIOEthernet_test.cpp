// The network transport against the printer simulator on loopback TCP.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "MIOEthernet.h"
#include "MIOTestSupport.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "ThreadCount.h"

using namespace miotest;
using mutil::MByteBuffer;
using psim::PrinterSimulator;
using psim::SimPattern;
using psim::SimTcpServer;
using Ms = std::chrono::milliseconds;

namespace {

// Returns a transport that is initialised but not yet open, so a test can choose the owner and the
// moment of the open. The configuration is a local that dies on return, so the transport may not
// rely on it after init. Each test passes an address of its own, which keeps one test's listener
// out of another's way.
std::unique_ptr<MIOEthernet> makeTransport(const wchar_t* address)
{
    std::unique_ptr<MIOEthernet> io(new MIOEthernet());
    mutil::MConfigData c = makeConfig({{L"IOType", L"Ethernet"}, {L"EthIPAddr", address}});
    io->init(&c, nullptr, nullptr);
    return io;
}

class EthernetTest : public ::testing::Test {
protected:
    // SIG_DFL ends the process on SIGPIPE. A send that raised the signal would therefore abort the
    // whole run, and a handler or ignore setting left by other code cannot hide it.
    void SetUp() override
    {
        // A send into a closed connection must not kill the process.
        signal(SIGPIPE, SIG_DFL);
    }
    // Threads now, the simulator's own included.
    static int baseline() { return threadBaseline(); }
};

} // namespace

TEST(EthernetInit, AddressesAndDescriptions)
{
    // The meaning of text depends on code: with 0 it is the complete description expected after
    // init, otherwise a fragment of the error text. The accepted rows also show that a port suffix
    // and a leading blank do not reach the description.
    struct Case {
        const wchar_t* address;
        int code; // 0: accepted
        const char* text;
    } cases[] = {
        {L"127.0.0.20", 0, "Ethernet(127.0.0.20)"},
        {L"192.168.1.200:9999", 0, "Ethernet(192.168.1.200)"},
        {L" 10.1.2.3", 0, "Ethernet(10.1.2.3)"},
        {L"10.0.0", 104, "Invalid ethIpAddr <10.0.0>"},
        {L"300.1.1.1", 104, "Invalid ethIpAddr <300.1.1.1>"},
        {L"1.2.3.256", 104, "Invalid ethIpAddr <1.2.3.256>"},
        {L"a.b.c.d", 104, "Invalid ethIpAddr <a.b.c.d>"},
        {L"-1.2.3.4", 104, "Invalid ethIpAddr <-1.2.3.4>"},
        {L"", 104, "Missing OPOS configuration entry: EthIPAddr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        MIOEthernet io;
        mutil::MConfigData cfg = makeConfig({{L"EthIPAddr", c.address}});
        Thrown t = capture([&] { io.init(&cfg, nullptr, nullptr); });
        if (c.code == 0) {
            EXPECT_FALSE(t.thrown) << t.text;
            // Widening char by char is enough because the expected texts are plain ASCII.
            std::wstring want(c.text, c.text + std::strlen(c.text));
            EXPECT_EQ(io.getDescription(), want);
        } else {
            EXPECT_TRUE(t.opos);
            EXPECT_EQ(t.code, c.code);
            EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
        }
    }
}

TEST_F(EthernetTest, OpensWritesAndDeliversInput)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.21");
    // Counted once the server exists but before the transport does, so any surplus at the end
    // belongs to the transport.
    int threadsAtStart = baseline();
    auto io = makeTransport(L"127.0.0.21");
    RecordingOwner owner;
    io->open(&owner);
    ASSERT_TRUE(io->isOpen());
    // A TCP connect can complete on the client side before the server has accepted it, so the open
    // returning does not yet prove that the simulator has the connection.
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));

    int sock = io->getPrintSocket();
    ASSERT_GE(sock, 0);
    int size = 0;
    socklen_t len = sizeof size;
    ASSERT_EQ(getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, &len), 0);
    // A lower bound, not equality: Linux reports twice the size that was requested, and the system
    // may round it.
    EXPECT_GE(size, MIOEthernet::kSendBufferBytes);
    EXPECT_TRUE(fcntl(sock, F_GETFD) & FD_CLOEXEC);

    MByteBuffer data = bufferOf({0x1B, 0x40, 'H', 'i', 0x0A});
    EXPECT_EQ(io->write(data, 1000), 0);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("1B 40 48 69 0A"), Ms(10000)));

    // A reply becomes one input message after the gap; a short read splits
    // it and the rest comes at once with the next read.
    sim.push({0x01, 0x02, 0x03, 0x04, 0x05});
    // The reply arrives asynchronously, so the test polls until a message is ready instead of
    // reading straight away.
    ASSERT_TRUE(eventually([&] { return io->isDataAvailable(); }));
    MByteBuffer in;
    EXPECT_EQ(io->read(in, 2, 5000), 2);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{0x01, 0x02}));
    // The zero time-out proves that the rest was already held: of 5 bytes the first read took 2,
    // and this one asks for 10 and gets the remaining 3 without waiting.
    EXPECT_EQ(io->read(in, 10, 0), 3);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{0x03, 0x04, 0x05}));
    in.clear();

    io->close();
    EXPECT_FALSE(io->isOpen());
    EXPECT_TRUE(sim.waitDisconnected(Ms(10000)));
    EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
}

TEST_F(EthernetTest, WriteReadGetsTheReply)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.22");
    sim.setReply("probe", SimPattern::hex("10 04 01"), {0x16});
    auto io = makeTransport(L"127.0.0.22");
    RecordingOwner owner;
    io->open(&owner);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // All rounds expect the same byte 0x16, so a leftover from an earlier round would pass for
        // a fresh reply. Input is emptied before each exchange.
        io->resetInput();
        MByteBuffer reply;
        EXPECT_EQ(io->writeRead(bufferOf({0x10, 0x04, 0x01}), 1000, reply, 1, 5000), 1);
        EXPECT_EQ(bytesOf(reply), (std::vector<unsigned char>{0x16}));
        reply.clear();
    }
    io->close();
}

TEST_F(EthernetTest, NoListenerFailsTheOpenAndLeavesItClosed)
{
    auto io = makeTransport(L"127.0.0.23");
    RecordingOwner owner;
    // The second attempt checks that a failed open leaves nothing behind. If the transport still
    // counted as open, the code would be 110 instead of 107.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Thrown t = capture([&] { io->open(&owner); });
        EXPECT_TRUE(t.opos);
        EXPECT_EQ(t.code, 107);
        EXPECT_NE(t.text.find("Failed open - port in use or not available?"), std::string::npos) << t.text;
        EXPECT_FALSE(io->isOpen());
        EXPECT_EQ(io->getPrintSocket(), -1);
    }
    // Without a connection the two directions report differently: a write gives -2, a read -1.
    EXPECT_EQ(io->write(bufferOf({0x00}), 1000), -2);
    MByteBuffer in;
    EXPECT_EQ(io->read(in, 1, 0), -1);
}

TEST_F(EthernetTest, SecondOpenFailsWith110AndStaysOpen)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.24");
    auto io = makeTransport(L"127.0.0.24");
    RecordingOwner owner;
    io->open(&owner);
    Thrown t = capture([&] { io->open(&owner); });
    EXPECT_EQ(t.code, 110);
    EXPECT_NE(t.text.find("I/O class already open"), std::string::npos);
    EXPECT_TRUE(io->isOpen());
    // The refused open must not have disturbed the first connection, so bytes still have to reach
    // the simulator.
    EXPECT_EQ(io->write(bufferOf({0x41}), 1000), 0);
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("41"), Ms(10000)));
    io->close();
}

TEST_F(EthernetTest, WritesAfterThePrinterHungUpFailWithoutASignal)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.25");
    auto io = makeTransport(L"127.0.0.25");
    io->open(nullptr); // no reader: only the sends can notice
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));
    sim.dropNow();
    ASSERT_TRUE(sim.waitDisconnected(Ms(10000)));

    MByteBuffer block;
    block.setLenAndFill(4096, 0x20);
    int failed = 0;
    // The first sends after a hang-up can still succeed, because the kernel accepts the bytes
    // before it learns that the peer is gone. The loop allows up to 50 blocks of 4096 bytes and
    // stops at the first -2.
    for (int i = 0; i < 50 && !failed; ++i)
        failed = io->write(block, 1000) == -2;
    EXPECT_TRUE(failed);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    EXPECT_EQ(io->getPrintSocket(), -1);
    block.clear();
    io->close();
}

TEST_F(EthernetTest, HangUpIsNoticedAndAnotherThreadReconnects)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.26");
    int threadsAtStart = baseline();
    auto io = makeTransport(L"127.0.0.26");
    RecordingOwner owner;
    io->open(&owner);
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));

    sim.dropNow();
    // The port reader sees the hang-up and drops the connection itself.
    ASSERT_TRUE(eventually([&] { return io->getReopenState() == MIO::ReopenClosedForReopen; }));
    EXPECT_EQ(io->getPrintSocket(), -1);
    // Open and connected are separate states: after a drop the socket is -1, yet the transport
    // stays open for its owner and may reconnect.
    EXPECT_TRUE(io->isOpen());

    MByteBuffer data = bufferOf({0x1B, 0x40});
    // Never from the creating thread, and not before the reopen wait.
    EXPECT_EQ(io->write(data, 1000), -2);
    // This is a permitted thread, so only the unfinished wait can make the write fail.
    EXPECT_EQ(onOtherThread([&] { return io->write(data, 1000); }), -2);
    // The count includes connections already dropped. Still 1 means neither write tried to
    // connect; the reconnect below makes it 2.
    EXPECT_EQ(sim.connectionCount(), 1);

    std::this_thread::sleep_for(Ms(MIOEthernet::kReopenWaitMs + 300));
    // The wait is over now, so the creating thread is the only reason left for this failure.
    EXPECT_EQ(io->write(data, 1000), -2);
    // The reconnect happens inside the write, which then sends its own data. These bytes differ
    // from those of the refused writes, so finding them proves that this write arrived.
    EXPECT_EQ(onOtherThread([&] { return io->write(bufferOf({0x10, 0x04, 0x01}), 1000); }), 0);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_TRUE(sim.waitConnections(2, Ms(10000)));
    EXPECT_TRUE(sim.waitFor(SimPattern::hex("10 04 01"), Ms(10000)));

    // Input flows again on the new connection.
    sim.push({0x7A});
    EXPECT_TRUE(owner.waitData(1));
    io->close();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
}

TEST_F(EthernetTest, FailedReconnectWaitsAgain)
{
    // Held by pointer so that the listener can be destroyed and recreated mid-test while the
    // simulator, which the server refers to, lives on.
    std::unique_ptr<PrinterSimulator> sim(new PrinterSimulator());
    std::unique_ptr<SimTcpServer> server(new SimTcpServer(*sim, "127.0.0.27"));
    auto io = makeTransport(L"127.0.0.27");
    io->open(nullptr);
    ASSERT_TRUE(sim->waitConnections(1, Ms(10000)));
    // With no owner there is no port reader to notice a hang-up, so the drop is provoked through a
    // condition change.
    io->devCondChange(&DevCond::OK, &DevCond::Offline);
    ASSERT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    server.reset(); // nobody listens any more

    std::this_thread::sleep_for(Ms(MIOEthernet::kReopenWaitMs + 300));
    MByteBuffer data = bufferOf({0x41});
    // The wait has passed, so this write really tries to connect, and fails because nothing
    // listens.
    EXPECT_EQ(onOtherThread([&] { return io->write(data, 1000); }), -2);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);

    // The failed attempt restarted the wait: a listener now is not tried
    // until the wait has passed again.
    server.reset(new SimTcpServer(*sim, "127.0.0.27"));
    // A listener exists and the thread is allowed, so -2 here can only come from the restarted
    // wait.
    EXPECT_EQ(onOtherThread([&] { return io->write(data, 1000); }), -2);
    std::this_thread::sleep_for(Ms(MIOEthernet::kReopenWaitMs + 300));
    EXPECT_EQ(onOtherThread([&] { return io->write(data, 1000); }), 0);
    EXPECT_TRUE(sim->waitFor(SimPattern::hex("41"), Ms(10000)));
    io->close();
}

TEST_F(EthernetTest, OnlyATransitionToOfflineDropsTheConnection)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.28");
    int threadsAtStart = baseline();
    auto io = makeTransport(L"127.0.0.28");
    RecordingOwner owner;
    io->open(&owner);
    // The steps share one connection, so the dropping one has to come last: once closed for
    // reopen, the state would mask the later results. ErrorOffline does not count as offline here,
    // and Offline to Offline is no transition.
    struct Step {
        const DevCond* from;
        const DevCond* to;
        bool drops;
    } steps[] = {
        {&DevCond::OK, &DevCond::ErrorOffline, false},
        {&DevCond::ErrorOffline, &DevCond::Busy, false},
        {&DevCond::Offline, &DevCond::Offline, false},
        {&DevCond::Busy, &DevCond::Offline, true},
    };
    for (const Step& s : steps) {
        io->devCondChange(s.from, s.to);
        EXPECT_EQ(io->getReopenState(), s.drops ? MIO::ReopenClosedForReopen : MIO::ReopenOnline);
    }
    EXPECT_TRUE(sim.waitDisconnected(Ms(10000)));
    io->close();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
}

TEST_F(EthernetTest, PortReadsEndOnTimeOutOrFirstBytes)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.29");
    auto io = makeTransport(L"127.0.0.29");
    io->open(nullptr);
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));

    // Nothing arrives: the read ends after its time-out with nothing.
    MByteBuffer in;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(io->readPort(in, 300), 0);
    // The bound is 10 ms below the requested 300 to tolerate timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(290));

    // With no exchange waiting, the first bytes end the read.
    sim.push({0x12, 0x34, 0x56});
    EXPECT_EQ(io->readPort(in, 5000), 3);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{0x12, 0x34, 0x56}));

    // A cancel from another thread ends a waiting read.
    in.setLen(0);
    // Starts at a value no read is expected to return, so the 0 checked below must come from the
    // cancelled read.
    std::atomic<int> result{-99};
    std::thread reader([&] { result = io->readPort(in, 60000); });
    // Gives the thread time to enter the read, since the cancel is meant to hit one that is
    // already waiting.
    std::this_thread::sleep_for(Ms(200));
    // A time-out of -1 reads nothing and cancels the waiting read, which then returns 0 just as
    // after a time-out, long before its 60 seconds are up.
    io->readPort(in, -1);
    reader.join();
    EXPECT_EQ(result.load(), 0);
    in.clear();
    io->close();
}

TEST_F(EthernetTest, FactoryOpenRunsTheSettingsSynchronisationFirst)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.30");
    // Declared before the transport, so it is destroyed after it.
    Model_Orvel model;
    mutil::MConfigData c = makeConfig({{L"IOType", L"ETHERNET"}, {L"EthIPAddr", L"127.0.0.30:4000"}});
    std::unique_ptr<MIO> io(MIO::createIO(&c, &model, nullptr, nullptr));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->getIfaceInfo(), 3);
    EXPECT_EQ(io->getIOType(), L"ETHERNET");
    RecordingOwner owner;
    io->open(&owner);
    // The synchronisation ran before open returned, ending with ESC @.
    ASSERT_TRUE(sim.waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    // A fatal assertion inside a helper returns only from the helper; the wrapper makes it end
    // this test too.
    ASSERT_NO_FATAL_FAILURE(expectSettingsFrame(sim.received()));
    // The synchronisation and the open transport together used a single connection.
    EXPECT_EQ(sim.connectionCount(), 1);
    io->close();
}

TEST_F(EthernetTest, APrinterVanishingMidWriteFailsThatWrite)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.38");
    server.setResetOnDrop(true);
    auto io = makeTransport(L"127.0.0.38");
    RecordingOwner owner;
    io->open(&owner);
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));
    sim.dropAfter(1000);
    MByteBuffer big;
    big.setLenAndFill(4 * 1024 * 1024, 0x20); // far more than the socket buffers hold
    // The simulator hangs up after 1000 of 4194304 bytes, while most of the data is still unsent.
    // The write reports -2 for the whole block, although its beginning was delivered.
    EXPECT_EQ(io->write(big, 1000), -2);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    big.clear();
    io->close();
}
