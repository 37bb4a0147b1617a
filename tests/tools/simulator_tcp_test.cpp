// The simulator over real loopback TCP, driven by a plain socket.
#include <gtest/gtest.h>

#include <memory>

#include "SimDefaultRules.h"
#include "PrinterSimulator.h"
#include "SimTcpServer.h"
#include "SimTestClient.h"

using namespace psim;
using namespace simtest;

namespace {
// Another build's run of these tests may hold an address for a while.
constexpr std::chrono::milliseconds kAddressWait = 120s;
}  // namespace

// Each test listens on a loopback address of its own, so all of them can use port 9100 without
// meeting another test's connections.
TEST(SimulatorTcp, RoundTripAndPatternWait) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.200", 9100, kAddressWait);
  EXPECT_EQ(server.port(), 9100);
  Fd c(connectTcp("127.0.0.200"));
  ASSERT_TRUE(c.valid());
  // A connect completes in the kernel before the server accepts it, so the simulator's own count
  // is what shows that it has the client.
  ASSERT_TRUE(sim.waitConnections(1, 10s));

  ASSERT_TRUE(sendAll(c.get(), hexBytes("1B 6A 4E 10 04 01")));
  // The settings reply is one write: both bytes come together, then the status.
  EXPECT_EQ(toHex(readFor(c.get(), 3, 10s)), "02 00 16");
  std::size_t at = 0;
  EXPECT_TRUE(sim.waitFor(hexBytes("10 04 01"), 10s, 0, &at));
  // The match is reported as an offset into everything received: the three bytes of 1B 6A 4E come
  // first.
  EXPECT_EQ(at, 3u);
  ASSERT_TRUE(sim.waitForSent(3, 10s));
  EXPECT_EQ(toHex(sim.sent()), "02 00 16");
  EXPECT_EQ(sim.connectionCount(), 1);
}

TEST(SimulatorTcp, StateChangesShowInTheReplies) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.201", 9100, kAddressWait);
  Fd c(connectTcp("127.0.0.201"));
  ASSERT_TRUE(c.valid());
  // Each row holds a state, its setter and the expected answers to 10 04 01 and 1D 72 01.
  struct {
    const char* what;
    void (PrinterSimulator::*set)(bool);
    const char* realTime;
    const char* paper;
  } cases[] = {
      {"drawer open", &PrinterSimulator::setDrawerOpen, "12", "00"},
      {"offline", &PrinterSimulator::setOffline, "1E", "00"},
      {"near end", &PrinterSimulator::setPaperNearEnd, "16", "03"},
      {"paper empty", &PrinterSimulator::setPaperEmpty, "16", "0C"},
  };
  // Each state is cleared before the next is set, so a reply shows one change only. Against the
  // idle 16, an open drawer clears bit 04 and gives 12, while offline adds bit 08 and gives 1E.
  for (const auto& cs : cases) {
    (sim.*cs.set)(true);
    ASSERT_TRUE(sendAll(c.get(), hexBytes("10 04 01 1D 72 01")));
    EXPECT_EQ(toHex(readFor(c.get(), 2, 10s)), std::string(cs.realTime) + " " + cs.paper) << cs.what;
    (sim.*cs.set)(false);
  }
  sim.setCoverOpen(true);
  // The setters send nothing by themselves, which is why the loop could read exactly two bytes per
  // round; this call sends the status unasked.
  sim.pushStatus();
  EXPECT_EQ(toHex(readFor(c.get(), 4, 10s)), "34 00 00 00");
}

TEST(SimulatorTcp, PushedChunksGoOutSeparately) {
  PrinterSimulator sim(Family::Kiosk8);
  SimTcpServer server(sim, "127.0.0.202", 9100, kAddressWait);
  Fd c(connectTcp("127.0.0.202"));
  ASSERT_TRUE(c.valid());
  ASSERT_TRUE(sim.waitConnections(1, 10s));
  sim.push(hexBytes("00 02"));
  EXPECT_EQ(toHex(readFor(c.get(), 2, 10s)), "00 02");
  sim.push(hexBytes("00 F0 00 00 00 F4"));
  EXPECT_EQ(toHex(readFor(c.get(), 6, 10s)), "00 F0 00 00 00 F4");
  sim.setPaperEmpty(true);
  sim.pushStatus();
  // Paper empty shows in the leading 04; the last six bytes are the same as those pushed above.
  EXPECT_EQ(toHex(readFor(c.get(), 8, 10s)), "04 00 00 F0 00 00 00 F4");
  // The usage report answers its request in one write.
  ASSERT_TRUE(sendAll(c.get(), hexBytes("1D 99 5A 5A 5A 5A 3E FF")));
  EXPECT_EQ(readFor(c.get(), SimDefaultRules::usageReport().size(), 10s), SimDefaultRules::usageReport());
}

TEST(SimulatorTcp, SilentPrinterRecordsButDoesNotAnswer) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.203", 9100, kAddressWait);
  sim.setSilent(true);
  Fd c(connectTcp("127.0.0.203"));
  ASSERT_TRUE(c.valid());
  ASSERT_TRUE(sendAll(c.get(), hexBytes("10 04 01")));
  // Waiting for the record first proves that the request arrived, so the empty read below means a
  // withheld answer and not a late request.
  ASSERT_TRUE(sim.waitFor(hexBytes("10 04 01"), 10s));
  EXPECT_TRUE(readFor(c.get(), 1, 300ms).empty());
  sim.setSilent(false);
  ASSERT_TRUE(sendAll(c.get(), hexBytes("10 04 01")));
  EXPECT_EQ(toHex(readFor(c.get(), 1, 10s)), "16");
}

TEST(SimulatorTcp, ReplyDelayHoldsTheAnswerBack) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.211", 9100, kAddressWait);
  sim.setReplyDelay(600ms);
  Fd c(connectTcp("127.0.0.211"));
  ASSERT_TRUE(c.valid());
  ASSERT_TRUE(sendAll(c.get(), hexBytes("10 04 01")));
  // Later than a 500 ms read would wait, but it does arrive.
  EXPECT_TRUE(readFor(c.get(), 1, 400ms).empty());
  // The first read gives up about 200 ms before the 600 ms delay ends, and this one collects the
  // same answer.
  EXPECT_EQ(toHex(readFor(c.get(), 1, 10s)), "16");
}

TEST(SimulatorTcp, DropThenAcceptTheReconnect) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.204", 9100, kAddressWait);
  Fd c(connectTcp("127.0.0.204"));
  ASSERT_TRUE(c.valid());
  ASSERT_TRUE(sim.waitConnections(1, 10s));
  sim.dropNow();
  bool eof = false;
  readFor(c.get(), 1, 10s, &eof);
  EXPECT_TRUE(eof);
  EXPECT_TRUE(sim.waitDisconnected(10s));

  Fd c2(connectTcp("127.0.0.204"));
  ASSERT_TRUE(c2.valid());
  // The count covers the simulator's whole life, so the reconnect makes it 2 although one client
  // is connected.
  ASSERT_TRUE(sim.waitConnections(2, 10s));
  ASSERT_TRUE(sendAll(c2.get(), hexBytes("10 04 01")));
  EXPECT_EQ(toHex(readFor(c2.get(), 1, 10s)), "16");

  // Closing after a byte count: the first bytes are kept, the connection goes.
  sim.dropAfter(4);
  ASSERT_TRUE(sendAll(c2.get(), hexBytes("01 02 03 04 05 06")));
  readFor(c2.get(), 1, 10s, &eof);
  EXPECT_TRUE(eof);
  // The record runs on across connections: three bytes from the status request, then the four that
  // dropAfter let through. 05 and 06 are not recorded.
  EXPECT_EQ(toHex(sim.received()), "10 04 01 01 02 03 04");

  // The client closing its end is noticed as well.
  Fd c3(connectTcp("127.0.0.204"));
  ASSERT_TRUE(sim.waitConnections(3, 10s));
  c3.reset();
  EXPECT_TRUE(sim.waitDisconnected(10s));
}

TEST(SimulatorTcp, DropCanResetTheConnection) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.214", 9100, kAddressWait);
  // Has to be set before the drop, as it decides how the connection is closed.
  server.setResetOnDrop(true);
  Fd c(connectTcp("127.0.0.214"));
  ASSERT_TRUE(sim.waitConnections(1, 10s));
  sim.dropNow();
  ASSERT_TRUE(sim.waitDisconnected(10s));
  pollfd p{c.get(), POLLIN, 0};
  // poll reports errors and hang-ups even when only POLLIN is asked for, so the reset wakes it.
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  std::uint8_t b;
  // After an orderly close recv would return 0; a reset makes it fail with ECONNRESET.
  EXPECT_EQ(::recv(c.get(), &b, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET);
}

TEST(SimulatorTcp, PowerCycleRefusesThenServesAgain) {
  PrinterSimulator sim(Family::Receipt);
  // Held by pointer so that the server can be destroyed and built again while the simulator keeps
  // its state and its connection count.
  auto server = std::make_unique<SimTcpServer>(sim, "127.0.0.212", 9100, kAddressWait);
  Fd c(connectTcp("127.0.0.212"));
  ASSERT_TRUE(sim.waitConnections(1, 10s));
  server.reset();  // printer off
  bool eof = false;
  readFor(c.get(), 1, 10s, &eof);
  EXPECT_TRUE(eof);
  EXPECT_FALSE(sim.connected());
  // Refused, or taken by another run's printer on the same address: never this one.
  Fd refused(connectTcp("127.0.0.212"));
  // Here the timeout is the expected result: with the server gone, the count must stay at 1 for
  // the full 300 ms.
  EXPECT_FALSE(sim.waitConnections(2, 300ms));
  refused.reset();

  server = std::make_unique<SimTcpServer>(sim, "127.0.0.212", 9100, kAddressWait);  // on again, same address
  Fd c2(connectTcp("127.0.0.212"));
  ASSERT_TRUE(c2.valid());
  ASSERT_TRUE(sendAll(c2.get(), hexBytes("10 04 01")));
  EXPECT_EQ(toHex(readFor(c2.get(), 1, 10s)), "16");
  EXPECT_EQ(sim.connectionCount(), 2);
}

TEST(SimulatorTcp, PausedPrinterPushesBackOnTheSender) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.213", 9100, kAddressWait);
  // Paused before the client connects, so no byte can slip through before the check for zero
  // below.
  sim.setReadingPaused(true);
  Fd c(connectTcp("127.0.0.213"));
  ASSERT_TRUE(c.valid());
  int small = 4096;
  // A small send buffer fills sooner, so less data is needed before the sender is held back.
  setsockopt(c.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // Without O_NONBLOCK the send would block once the buffers are full, and the line that resumes
  // reading would never be reached.
  fcntl(c.get(), F_SETFL, fcntl(c.get(), F_GETFL) | O_NONBLOCK);
  Bytes block(4096, 0x41);
  std::size_t written = 0;
  for (int i = 0; i < 100000; ++i) {
    // MSG_NOSIGNAL turns a lost connection into an EPIPE error instead of a SIGPIPE that would end
    // the test program.
    ssize_t n = ::send(c.get(), block.data(), block.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    // A send may take only part of a block, so the bytes taken are added up and not the blocks.
    written += static_cast<std::size_t>(n);
  }
  ASSERT_GT(written, 0u);
  // What was written so far sits in the kernel's socket buffers.
  EXPECT_EQ(sim.receivedSize(), 0u);
  sim.setReadingPaused(false);
  EXPECT_TRUE(sim.waitForSize(written, 30s));
  // The wait above ends once enough bytes are there; this also rules out extra ones.
  EXPECT_EQ(sim.receivedSize(), written);
}

TEST(SimulatorTcp, SecondClientWaitsUntilTheFirstHasGone) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.205", 9100, kAddressWait);
  Fd a(connectTcp("127.0.0.205"));
  ASSERT_TRUE(sim.waitConnections(1, 10s));
  Fd b(connectTcp("127.0.0.205"));  // completes in the backlog
  ASSERT_TRUE(b.valid());
  ASSERT_TRUE(sendAll(b.get(), hexBytes("10 04 01")));
  EXPECT_TRUE(readFor(b.get(), 1, 300ms).empty());
  EXPECT_EQ(sim.connectionCount(), 1);
  // Closing the first client lets the simulator take the second, whose request has been waiting in
  // the socket and is answered without being sent again.
  a.reset();
  EXPECT_EQ(toHex(readFor(b.get(), 1, 10s)), "16");
  EXPECT_EQ(sim.connectionCount(), 2);
}

TEST(SimulatorTcp, AddressInUseIsReported) {
  PrinterSimulator sim(Family::Receipt);
  SimTcpServer server(sim, "127.0.0.206", 9100, kAddressWait);
  PrinterSimulator other(Family::Receipt);
  // A second simulator is used so that only the address clashes. No wait is passed here, unlike
  // for the server above.
  EXPECT_THROW(SimTcpServer(other, "127.0.0.206"), std::runtime_error);
  EXPECT_THROW(SimTcpServer(other, "not-an-address"), std::runtime_error);
}
