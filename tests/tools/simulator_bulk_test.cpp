// Endpoint-style access, as a stand-in USB library would use it.
#include <gtest/gtest.h>

#include <thread>

#include "PrinterSimulator.h"
#include "SimBulkPort.h"
#include "SimDefaultRules.h"

using namespace psim;
using namespace std::chrono_literals;

namespace {
// Passes on the result of write: the tests expect the byte count, or -1 when the link drops during
// the call.
int writeHex(SimBulkPort& port, const std::string& hex) {
  Bytes b = hexBytes(hex);
  return port.write(b.data(), b.size());
}
}  // namespace

TEST(SimulatorBulk, AnswersComeInTheReadersPieces) {
  PrinterSimulator sim(Family::Kiosk8);
  SimBulkPort port(sim);
  EXPECT_EQ(sim.connectionCount(), 1);
  EXPECT_EQ(writeHex(port, "1D 99 00 00 00 00 3E FF"), 8);
  Bytes got;
  std::uint8_t buf[16];
  // Stops at the first read that brings nothing; the limit of 100 ends the loop even if the port
  // never ran dry.
  for (int i = 0; i < 100; ++i) {
    int n = port.read(buf, sizeof buf, 100ms);
    if (n <= 0) break;
    EXPECT_LE(n, 16);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, SimDefaultRules::usageReport());
  EXPECT_EQ(sim.sent(), got);
  EXPECT_EQ(port.read(buf, sizeof buf, 50ms), 0);  // nothing more
  sim.setPaperEmpty(true);
  EXPECT_EQ(toHex(port.status()), "04 00 00 F0 00 00 00 F4");
}

TEST(SimulatorBulk, AWaitingReadDoesNotHoldUpAWrite) {
  PrinterSimulator sim(Family::Receipt);
  SimBulkPort port(sim);
  // Neither a count nor the -1 of a dropped link, so the check at the end proves that the reader
  // stored a result.
  int got = -2;
  std::uint8_t byte = 0;
  std::thread reader([&] { got = port.read(&byte, 1, 30s); });
  std::this_thread::sleep_for(50ms);  // let the reader wait first
  EXPECT_EQ(writeHex(port, "10 04 01"), 3);
  // Needed before got and byte are looked at, since the reader thread writes them without a lock.
  reader.join();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(byte, 0x16);
}

TEST(SimulatorBulk, DropsFailOneCallThenTheLinkIsBack) {
  PrinterSimulator sim(Family::Receipt);
  SimBulkPort port(sim);
  EXPECT_EQ(writeHex(port, "10 04 01"), 3);  // answer waiting
  // The drop costs one call, which returns -1. The next one works on a new connection, hence the
  // count of 2.
  sim.dropNow();
  std::uint8_t buf[4];
  EXPECT_EQ(port.read(buf, sizeof buf, 50ms), -1);
  EXPECT_EQ(port.read(buf, sizeof buf, 50ms), 0) << "the old answer went with the link";
  EXPECT_EQ(sim.connectionCount(), 2);

  sim.dropAfter(2);
  EXPECT_EQ(writeHex(port, "AA BB CC DD"), -1);
  // The log runs on across the drop: offsets 0 to 2 hold the earlier request, so offset 3 is the
  // first byte of this write, and two of its four bytes got in.
  EXPECT_EQ(toHex(sim.received(3)), "AA BB");
  EXPECT_EQ(writeHex(port, "10 04 01"), 3);
  EXPECT_EQ(port.read(buf, sizeof buf, 10s), 1);
  EXPECT_EQ(buf[0], 0x16);
}
