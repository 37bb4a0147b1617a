// The transport base: the factory, open and close bookkeeping, the input
// queue and write-then-read, on real transports.

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "DevCond.h"
#include "MIOEthernet.h"
#include "MIORS232.h"
#include "MIOTestSupport.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "StrTrueFalse.h"
#include "ThreadCount.h"

using namespace miotest;
using mutil::MByteBuffer;
using psim::PrinterSimulator;
using psim::SimPattern;
using psim::SimTcpServer;
using Ms = std::chrono::milliseconds;

namespace {

// The network transport, counting the expectations write-then-read reports.
class CountingEthernet : public MIOEthernet {
public:
    void dataExpected(int expecting) override
    {
        (expecting ? raised : lowered)++;
        MIOEthernet::dataExpected(expecting);
    }
    int raised = 0;
    int lowered = 0;
};

} // namespace

TEST(Factory, ChoosesTheTransportOrFails)
{
    Model_Orvel model;
    struct Case {
        Pairs pairs;
        int code; // 0: created
        const char* text;
        const wchar_t* description;
        int portNumber;
    } cases[] = {
        {{}, 104, "Missing OPOS configuration entry: IOType", nullptr, 0},
        {{{L"IOType", L""}}, 104, "Missing OPOS configuration entry: IOType", nullptr, 0},
        {{{L"IOType", L"Serial"}}, 104, "Invalid IO class type", nullptr, 0},
        {{{L"IOType", L"Ethernet2"}}, 104, "Invalid IO class type", nullptr, 0},
        {{{L"IOType", L"PARALLEL"}, {L"IOPort", L"1"}}, 0, "", nullptr, 1},
        {{{L"IOType", L"usb"}}, 0, "", nullptr, 0},
        {{{L"IOType", L"ethernet"}, {L"EthIPAddr", L"127.0.0.20"}}, 0, "", L"Ethernet(127.0.0.20)", 0},
        {{{L"IOType", L"Ethernet"}, {L"EthIPAddr", L"127.0.0.20"}, {L"IOPort", L"lan"}}, 0, "",
         L"Ethernet(127.0.0.20)", -1},
        {{{L"IOType", L"Ethernet"}, {L"EthIPAddr", L"10.0.0"}}, 104, "Invalid ethIpAddr <10.0.0>", nullptr, 0},
        {{{L"IOType", L"rs232"}, {L"IOPort", L"0x1F"}}, 0, "", L"RS232(31)", 31},
        {{{L"IOType", L"RS232"}, {L"IOPort", L"41"}}, 104, "Invalid ioPort <41>: Must be between 1 and 40",
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mutil::MConfigData cfg = makeConfig(c.pairs);
        MIO* io = nullptr;
        Thrown t = capture([&] { io = MIO::createIO(&cfg, &model, nullptr, nullptr); });
        std::unique_ptr<MIO> owned(io);
        if (c.code == 0) {
            ASSERT_FALSE(t.thrown) << t.text;
            ASSERT_NE(io, nullptr);
            if (c.description) { // the other transports name themselves
                EXPECT_EQ(io->getDescription(), c.description);
            }
            EXPECT_EQ(io->getPortNumber(), c.portNumber);
            EXPECT_EQ(io->getModel(), &model);
            EXPECT_FALSE(io->isOpen());
        } else {
            EXPECT_TRUE(t.opos);
            EXPECT_EQ(t.code, c.code);
            EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
            EXPECT_EQ(io, nullptr);
        }
    }
}

TEST(Factory, KeepsTheConfiguredTextsAndTheModelsFlags)
{
    Model_Orvel model;
    mutil::MConfigData cfg = makeConfig({{L"IOType", L"eThErNeT"}, {L"EthIPAddr", L"127.0.0.20"},
                                         {L"IOPort", L"0x10"}});
    std::unique_ptr<MIO> io(MIO::createIO(&cfg, &model, nullptr, nullptr));
    EXPECT_EQ(io->getIOType(), L"eThErNeT");
    EXPECT_EQ(io->getIOPort(), L"0x10");
    EXPECT_EQ(io->getPortNumber(), 16);
    EXPECT_EQ(io->getIfaceInfo(), model.ioSupport[3]);

    // A transport the model does not support is refused.
    model.ioSupport[3] = 0;
    Thrown t = capture([&] { delete MIO::createIO(&cfg, &model, nullptr, nullptr); });
    EXPECT_EQ(t.code, 104);
    EXPECT_NE(t.text.find("Printer doesn't support IO class type"), std::string::npos) << t.text;
}

TEST(DevCondTest, ValuesAndEquality)
{
    const DevCond* all[] = {&DevCond::OK, &DevCond::ErrorOffline, &DevCond::Busy, &DevCond::Offline};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->getValue(), i);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(all[i]->Equals(*all[j]), i == j);
        EXPECT_TRUE(all[i]->Equals(DevCond(static_cast<unsigned char>(i))));
    }
    EXPECT_STREQ(StrTrueFalse(2), L"True");
    EXPECT_STREQ(StrTrueFalse(0), L"False");
    EXPECT_STREQ(StrSuccessFailed(1), L"Success");
    EXPECT_STREQ(StrSuccessFailed(0), L"Failed");
}

TEST(Base, ClosedTransportNeitherWritesNorReads)
{
    CountingEthernet io;
    mutil::MConfigData cfg = makeConfig({{L"EthIPAddr", L"127.0.0.11"}});
    io.init(&cfg, nullptr, nullptr);
    MByteBuffer reply = bufferOf({0x01});
    EXPECT_EQ(io.write(bufferOf({0x41}), 1000), -2);
    EXPECT_EQ(io.writeRead(bufferOf({0x41}), 1000, reply, 1, 1000), -2);
    EXPECT_EQ(io.raised + io.lowered, 0);
    EXPECT_EQ(io.read(reply, 1, 1000), -1);
    io.resetInput(); // nothing to do
    io.close();      // nothing to do
    reply.clear();
}

TEST(Base, InputQueueSplitsAndTimesOut)
{
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.12");
    CountingEthernet io;
    mutil::MConfigData cfg = makeConfig({{L"EthIPAddr", L"127.0.0.12"}});
    io.init(&cfg, nullptr, nullptr);
    io.open(nullptr); // no reader: the test is the owner

    MByteBuffer five = bufferOf({1, 2, 3, 4, 5});
    MByteBuffer two = bufferOf({6, 7});
    io.addInputMessage(&five);
    io.addInputMessage(&two);
    EXPECT_TRUE(io.isDataAvailable());

    MByteBuffer in;
    EXPECT_EQ(io.read(in, 2, 1000), 2);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(io.read(in, 100, 0), 3);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{3, 4, 5}));
    EXPECT_EQ(io.read(in, 2, 0), 2);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{6, 7}));
    EXPECT_FALSE(io.isDataAvailable());

    // The queue is empty: after a reset the read waits its time-out and
    // gives up with an empty buffer.
    io.resetInput();
    in.set(0, static_cast<unsigned char>(9), 4);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(io.read(in, 2, 200), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(190));
    EXPECT_EQ(in.length(), 0);

    // resetInput drops what is queued.
    io.addInputMessage(&five);
    io.resetInput();
    EXPECT_FALSE(io.isDataAvailable());
    EXPECT_EQ(io.read(in, 10, 200), -1);

    // The message is the transport's own copy.
    io.addInputMessage(&two);
    two.set(0, static_cast<unsigned char>(0xEE), 2);
    EXPECT_EQ(io.read(in, 10, 1000), 2);
    EXPECT_EQ(bytesOf(in), (std::vector<unsigned char>{6, 7}));

    // write-then-read raises and lowers the expectation around its read.
    sim.setReply("probe", SimPattern::hex("1D 72 01"), {0x00});
    EXPECT_EQ(io.writeRead(bufferOf({0x1D, 0x72, 0x01}), 1000, in, 1, 300), -1);
    EXPECT_EQ(io.raised, 1);
    EXPECT_EQ(io.lowered, 1);
    in.clear();
    five.clear();
    two.clear();
    io.close();
}

TEST(Base, FailedSynchronisationLeavesItClosedForTheNextOpen)
{
    int before = threadBaseline();
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.13");
    Model_Orvel model;
    mutil::MConfigData cfg = makeConfig({{L"IOType", L"Ethernet"}, {L"EthIPAddr", L"127.0.0.13"}});
    std::unique_ptr<MIO> io(MIO::createIO(&cfg, &model, nullptr, nullptr));
    RecordingOwner owner;

    sim.dropAfter(3); // hangs up after the first settings read
    Thrown t = capture([&] { io->open(&owner); });
    EXPECT_EQ(t.code, 107);
    EXPECT_NE(t.text.find("Failed write - port in use or not available?"), std::string::npos) << t.text;
    EXPECT_FALSE(io->isOpen());

    sim.dropAfter(static_cast<size_t>(-1));
    io->open(&owner); // starts afresh instead of failing with 110
    EXPECT_TRUE(io->isOpen());
    EXPECT_TRUE(sim.waitConnections(2, Ms(10000)));
    io->close();
    io.reset();
    server.stop();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(before), before);
}

TEST(Base, DestroyingAnOpenTransportClosesIt)
{
    int before = threadBaseline();
    PrinterSimulator sim;
    SimTcpServer server(sim, "127.0.0.14");
    {
        std::unique_ptr<MIOEthernet> io(new MIOEthernet());
        mutil::MConfigData cfg = makeConfig({{L"EthIPAddr", L"127.0.0.14"}});
        io->init(&cfg, nullptr, nullptr);
        RecordingOwner owner;
        io->open(&owner);
        ASSERT_TRUE(sim.waitConnections(1, Ms(10000)));
        io.reset();
    }
    EXPECT_TRUE(sim.waitDisconnected(Ms(10000)));
    server.stop();
    EXPECT_LE(upostest::ThreadCount::waitAtMost(before), before);
}
