// The reader threads of an open transport, fed by the printer simulator over
// loopback TCP.

#include <climits>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "MIOEthernet.h"
#include "MIORS232.h"
#include "MPaths.h"
#include "SimPty.h"
#include "TempDir.h"
#include "MIOTestSupport.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "ThreadCount.h"

using namespace miotest;
using mutil::MByteBuffer;
using psim::PrinterSimulator;
using psim::SimTcpServer;
using Ms = std::chrono::milliseconds;
using Call = RecordingOwner::Call;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    void start(const char* address)
    {
        threadsAtStart = threadBaseline();
        server.reset(new SimTcpServer(sim, address));
        io.reset(new MIOEthernet());
        std::wstring wide(address, address + std::strlen(address));
        mutil::MConfigData c = makeConfig({{L"EthIPAddr", wide.c_str()}});
        io->init(&c, nullptr, nullptr);
        io->open(&owner);
        ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));
    }

    void TearDown() override
    {
        if (io)
            io->close();
        EXPECT_EQ(io ? io->getLeakedReaders() : 0, 0);
        io.reset();
        server.reset();
        EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
    }

    PrinterSimulator sim;
    std::unique_ptr<SimTcpServer> server;
    std::unique_ptr<MIOEthernet> io;
    RecordingOwner owner;
    int threadsAtStart = 0;
};

} // namespace

TEST_F(ReaderTest, ChunksArriveInOrderAndMessagesEndAfterTheGap)
{
    start("127.0.0.31");
    std::vector<unsigned char> expected;
    for (unsigned char i = 0; i < 6; ++i) {
        std::vector<unsigned char> chunk = {i, static_cast<unsigned char>(0x80 | i), 0x0D, 0x0A};
        sim.push(chunk);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        std::this_thread::sleep_for(Ms(i % 2 ? 0 : 30));
    }
    ASSERT_TRUE(owner.waitData(expected.size()));
    EXPECT_EQ(owner.allData(), expected);

    // Once all data is in, the next call without input is the gap that
    // ends the last message: every message is queued then.
    ASSERT_TRUE(eventually([&] {
        std::vector<Call> c = owner.snapshot();
        return !c.empty() && !c.back().hasData;
    }));
    std::vector<Call> calls = owner.snapshot();
    ASSERT_FALSE(calls.empty());
    // The first chunk after start counts as following a long silence.
    EXPECT_TRUE(calls.front().hasData);
    EXPECT_EQ(calls.front().elapsed, INT_MAX);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].elapsed, 0);
    // Every call comes from one thread, which is not this one.
    for (const auto& c : calls) {
        EXPECT_EQ(c.thread, calls.front().thread);
        EXPECT_NE(c.thread, std::this_thread::get_id());
    }

    // Whatever the messages were cut into, they hold the bytes in order.
    std::vector<unsigned char> queued;
    MByteBuffer in;
    while (io->isDataAvailable() && io->read(in, 1000, 0) > 0) {
        std::vector<unsigned char> b = bytesOf(in);
        queued.insert(queued.end(), b.begin(), b.end());
    }
    in.clear();
    EXPECT_EQ(queued, expected);
}

TEST_F(ReaderTest, MessageInProgressGetsACallPerGap)
{
    owner.gapResult = 1; // keep the message: the reader keeps asking
    start("127.0.0.32");
    sim.push({0x41, 0x42});
    ASSERT_TRUE(owner.waitData(2));
    ASSERT_TRUE(eventually([&] {
        int gaps = 0;
        for (auto& c : owner.snapshot())
            gaps += c.hasData ? 0 : 1;
        return gaps >= 4;
    }));
    std::vector<Call> calls = owner.snapshot();
    long last = -1;
    for (const auto& c : calls) {
        if (c.hasData)
            continue;
        EXPECT_EQ(c.inProgress, (std::vector<unsigned char>{0x41, 0x42}));
        EXPECT_GT(c.elapsed, last); // measured from the last chunk, so growing
        last = c.elapsed;
    }
    EXPECT_GE(last, 100);
    EXPECT_FALSE(io->isDataAvailable());
}

TEST_F(ReaderTest, DiscardEmptiesTheMessageInProgress)
{
    start("127.0.0.33");
    sim.push({0x01});
    ASSERT_TRUE(eventually([&] { return io->isDataAvailable(); }));
    sim.push({0x02});
    ASSERT_TRUE(owner.waitData(2));
    std::vector<Call> calls = owner.snapshot();
    const Call* second = nullptr;
    for (const auto& c : calls)
        if (c.hasData && c.data == std::vector<unsigned char>{0x02})
            second = &c;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->inProgress, (std::vector<unsigned char>{0x02}));
}

TEST_F(ReaderTest, ResetVoidsTheMessageInProgress)
{
    owner.gapResult = 1; // an endless message, as a status reply in pieces
    start("127.0.0.34");
    sim.push({0x10, 0x11});
    ASSERT_TRUE(owner.waitData(2));
    io->resetInput();
    // Bytes after the reset start a message of their own.
    sim.push({0x20});
    ASSERT_TRUE(owner.waitData(3));
    std::vector<Call> calls = owner.snapshot();
    const Call* after = nullptr;
    for (const auto& c : calls)
        if (c.hasData && c.data == std::vector<unsigned char>{0x20})
            after = &c;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->inProgress, (std::vector<unsigned char>{0x20}));

    // A message begun before a reset is never queued as a reply.
    owner.gapResult = 2;
    io->resetInput();
    std::this_thread::sleep_for(Ms(400));
    EXPECT_FALSE(io->isDataAvailable());
}

TEST_F(ReaderTest, AFailingOwnerDoesNotStopTheReader)
{
    start("127.0.0.35");
    owner.throwNext = true;
    sim.push({0x01});
    ASSERT_TRUE(eventually([&] { return !owner.throwNext.load(); }));
    std::this_thread::sleep_for(Ms(300));
    sim.push({0x02});
    ASSERT_TRUE(owner.waitData(1));
    EXPECT_EQ(owner.allData(), (std::vector<unsigned char>{0x02}));
}

TEST(ReaderCycles, RepeatedOpenAndCloseLeaveNoThreads)
{
    int before = threadBaseline();
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.36");
    MIOEthernet io;
    mutil::MConfigData c = makeConfig({{L"EthIPAddr", L"127.0.0.36"}});
    io.init(&c, nullptr, nullptr);
    RecordingOwner owner;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        io.open(&owner);
        // The simulator serves one connection at a time: push only once it
        // has taken this one.
        ASSERT_TRUE(sim.waitConnections(i + 1, Ms(10000)));
        sim.push({static_cast<unsigned char>(i)});
        ASSERT_TRUE(owner.waitData(static_cast<size_t>(i) + 1));
        io.close();
        EXPECT_FALSE(io.isOpen());
        ASSERT_TRUE(sim.waitDisconnected(Ms(10000)));
    }
    EXPECT_EQ(io.getLeakedReaders(), 0);
    std::vector<unsigned char> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(owner.allData(), expected);
    EXPECT_TRUE(sim.waitConnections(10, Ms(10000)));
    server.stop();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(before + 0), before + 0);
}

TEST(ReaderCycles, AReopenStartsWithNoMessageInProgress)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.37");
    MIOEthernet io;
    mutil::MConfigData c = makeConfig({{L"EthIPAddr", L"127.0.0.37"}});
    io.init(&c, nullptr, nullptr);
    RecordingOwner owner;
    owner.gapResult = 1; // the first message never ends on its own

    io.open(&owner);
    ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));
    sim.push({0x10, 0x00});
    ASSERT_TRUE(owner.waitData(2));
    io.close();
    ASSERT_TRUE(sim.waitDisconnected(Ms(10000)));
    size_t before = owner.snapshot().size();

    io.open(&owner);
    ASSERT_TRUE(sim.waitConnections(2, Ms(10000)));
    sim.push({0x14});
    ASSERT_TRUE(owner.waitData(3));
    std::vector<Call> calls = owner.snapshot();
    ASSERT_GT(calls.size(), before);
    const Call& first = calls[before];
    EXPECT_TRUE(first.hasData);
    EXPECT_EQ(first.inProgress, (std::vector<unsigned char>{0x14}));
    EXPECT_EQ(first.elapsed, INT_MAX);
    io.close();
}

namespace {

// The serial transport presented as a parallel port, whose reads can be made
// to fail the way a parallel port that dropped out of the online state does.
class ParallelStandIn : public MIORS232 {
public:
    ParallelStandIn()
    {
        m_ioType = L"Parallel";
        m_portNumber = 1;
    }
    using MIORS232::readPort;
    int readPort(MByteBuffer& buffer, int timeout) override
    {
        if (timeout >= 0 && offline.load()) {
            std::this_thread::sleep_for(Ms(50));
            return -1;
        }
        return MIORS232::readPort(buffer, timeout);
    }
    std::atomic<bool> offline{false};
};

bool sawChunk(RecordingOwner& owner, const std::vector<unsigned char>& chunk, size_t from, int times)
{
    return eventually([&] {
        int n = 0;
        std::vector<Call> calls = owner.snapshot();
        for (size_t i = from; i < calls.size(); ++i)
            n += calls[i].hasData && calls[i].data == chunk;
        return n >= times;
    });
}

} // namespace

TEST(ParallelReader, FailedReadsBecomeStatusChunksWithBitZero)
{
    int before = threadBaseline();
    upostest::TempDir dir("h7-parallel");
    mutil::MPaths::set(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
    {
        PrinterSimulator sim;
        psim::SimPty pty(sim, dir.file("ttyS0"));
        ParallelStandIn io;
        mutil::MConfigData c = makeConfig({{L"BaudRate", L"115200"}});
        io.init(&c, nullptr, nullptr);
        RecordingOwner owner;
        owner.gapResult = 0;
        io.offline = true;
        io.open(&owner);
        // Before any good read the status bytes are zero: 01 00 00 00.
        EXPECT_TRUE(sawChunk(owner, {0x01, 0x00, 0x00, 0x00}, 0, 2));

        io.offline = false;
        ASSERT_EQ(io.write(bufferOf({0x00}), 1000), 0); // lets the port reader in
        size_t mark = owner.snapshot().size();
        sim.push({0x14, 0x00, 0x00, 0x00});
        EXPECT_TRUE(sawChunk(owner, {0x14, 0x00, 0x00, 0x00}, mark, 1));

        // Offline again: the last good status with bit 0 set, over and over.
        mark = owner.snapshot().size();
        io.offline = true;
        EXPECT_TRUE(sawChunk(owner, {0x15, 0x00, 0x00, 0x00}, mark, 3));
        io.close();
    }
    mutil::MPaths::reset();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(before), before);
}
