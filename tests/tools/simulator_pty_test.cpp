// The simulator on a pseudo-terminal, opened through a symbolic link the way
// the serial and parallel transports open their device.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>

#include "PrinterSimulator.h"
#include "SimPty.h"
#include "SimTestClient.h"

using namespace psim;
using namespace simtest;

namespace {

// Runs a PrinterSimulator behind a SimPty and talks to it from the slave end, the way a program
// uses a serial device. The fixture makes a fresh directory for each test and only chooses the
// link's name; the SimPty built in the test creates the link, and the slave is opened through it.
// Bytes written there reach the simulator, which records and answers them, while push sends bytes
// the other way. The simulator is declared before its SimPty, so the terminal is destroyed first.
class SimulatorPty : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/simpty-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    link_ = dir_ + "/ttyS0";
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so whatever has the link's name goes first. A failure
    // is ignored, since the link may be gone already.
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, link_;
};

}  // namespace

TEST_F(SimulatorPty, RoundTripThroughTheLink) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  char target[256] = {};
  // readlink adds no terminating zero; the zeroed array and the byte held back provide it.
  ASSERT_GT(readlink(link_.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(pty.slaveName(), target);

  Fd s(openSlave(link_));
  ASSERT_TRUE(s.valid());
  // Bytes that a cooked terminal would change (CR, ^C, ^S, DEL) pass unchanged.
  ASSERT_TRUE(sendAll(s.get(), hexBytes("0D 0A 03 13 7F 1B 6A 66")));
  EXPECT_EQ(toHex(readFor(s.get(), 2, 10s)), "50 00");
  EXPECT_TRUE(sim.waitFor(hexBytes("0D 0A 03 13 7F 1B 6A 66"), 10s));
  // Nothing is echoed back.
  EXPECT_TRUE(readFor(s.get(), 1, 200ms).empty());

  // In this direction input processing would matter: ICRNL turns 0D into 0A, and IXON swallows 11
  // and 13 as flow control.
  sim.push(hexBytes("0D 11 13 FF"));
  EXPECT_EQ(toHex(readFor(s.get(), 4, 10s)), "0D 11 13 FF");
}

TEST_F(SimulatorPty, SurvivesTheSlaveClosingAndReopening) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  for (int round = 0; round < 5; ++round) {
    Fd s(openSlave(link_));
    ASSERT_TRUE(s.valid()) << round;
    // Written and closed at once, as the parallel transport does around
    // reads; the terminal stays raw across the reopens.
    ASSERT_TRUE(sendAll(s.get(), hexBytes("0D 03 7F 10 04 01")));
  }
  std::size_t at = 0, from = 0;
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(sim.waitFor(hexBytes("0D 03 7F 10 04 01"), 10s, from, &at)) << round;
    // Continues behind the six bytes just matched, so the five rounds are found at 0, 6, 12, 18
    // and 24 and no match counts twice.
    from = at + 6;
  }
  EXPECT_EQ(sim.receivedSize(), 30u);
  // Answers written while no slave is open wait for the next opener.
  std::this_thread::sleep_for(100ms);
  Fd s(openSlave(link_));
  // One 16 for each of the five 10 04 01 requests.
  EXPECT_EQ(toHex(readFor(s.get(), 5, 10s)), "16 16 16 16 16");

  sim.push(hexBytes("14 00 00 00"));
  EXPECT_EQ(toHex(readFor(s.get(), 4, 10s)), "14 00 00 00");
}

TEST_F(SimulatorPty, TellsWhetherTheSlaveIsOpen) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  EXPECT_TRUE(pty.waitSlaveOpen(false, 10s));
  {
    Fd s(openSlave(link_));
    ASSERT_TRUE(s.valid());
    EXPECT_TRUE(pty.waitSlaveOpen(true, 10s));
  }
  EXPECT_TRUE(pty.waitSlaveOpen(false, 10s));
}

TEST_F(SimulatorPty, AServiceStyleOpenWithItsOwnModeStillWorks) {
  PrinterSimulator sim(Family::Kiosk4);
  SimPty pty(sim, link_);
  Fd s(openSlave(link_));
  ASSERT_TRUE(s.valid());
  termios t{};
  ASSERT_EQ(tcgetattr(s.get(), &t), 0);
  // Comes before the other settings because cfmakeraw rewrites the flags and, in glibc, also VMIN
  // and VTIME.
  cfmakeraw(&t);
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  t.c_cflag |= CRTSCTS | CLOCAL | CREAD;
  // VTIME counts tenths of a second: with VMIN 0 a blocking read returns at the first byte, or
  // with nothing after 10 s.
  t.c_cc[VTIME] = 100;
  t.c_cc[VMIN] = 0;
  ASSERT_EQ(tcsetattr(s.get(), TCSANOW, &t), 0);
  // Discards both queues, so it has to come before the request; afterwards it could throw away the
  // request or its answer.
  tcflush(s.get(), TCIOFLUSH);
  ASSERT_TRUE(sendAll(s.get(), hexBytes("10 04 0C")));
  EXPECT_EQ(toHex(readFor(s.get(), 1, 10s)), "40");
}

// Writes everything through a non-blocking fd, waiting for room; counts the
// times the terminal was full.
static int writeAllWaiting(int fd, const Bytes& data) {
  int full = 0;
  std::size_t done = 0;
  // One deadline for the whole transfer, so a reader that stops makes the test fail instead of
  // hang.
  auto end = std::chrono::steady_clock::now() + 60s;
  while (done < data.size() && std::chrono::steady_clock::now() < end) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // Counts polls and not separate stalls: a terminal that stays full beyond the 100 ms poll is
      // counted again.
      ++full;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      ADD_FAILURE() << "write after " << done << " bytes: " << (n < 0 ? strerror(errno) : "0");
      break;
    }
  }
  // -1 means a timeout or an error, so a caller checking for at least 0 knows that everything was
  // written.
  return done == data.size() ? full : -1;
}

TEST_F(SimulatorPty, PausedPrinterFillsTheTerminalAndLosesNothing) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  Fd s(openSlave(link_));
  ASSERT_TRUE(s.valid());
  sim.setReadingPaused(true);
  Bytes chunk(1024);
  std::size_t written = 0;
  for (int i = 0; i < 100000; ++i) {
    // The value follows from the position in the whole stream, so a partial write needs no special
    // care: after 1000 bytes the next chunk starts with 7001 mod 256, which is 89.
    for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<std::uint8_t>((written + j) * 7 + 1);
    ssize_t n = ::write(s.get(), chunk.data(), chunk.size());
    if (n <= 0) {
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  ASSERT_GT(written, 0u);
  EXPECT_EQ(sim.receivedSize(), 0u);
  sim.setReadingPaused(false);
  ASSERT_TRUE(sim.waitForSize(written, 30s));
  Bytes got = sim.received();
  ASSERT_EQ(got.size(), written);
  for (std::size_t i = 0; i < written; ++i)
    ASSERT_EQ(got[i], static_cast<std::uint8_t>(i * 7 + 1)) << "at " << i;
}

TEST_F(SimulatorPty, SlowPrinterTakesSmallBitesOfALongJob) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  Fd s(openSlave(link_));
  ASSERT_TRUE(s.valid());
  sim.setReadPace(512, 10ms);
  Bytes job(20000);
  // 251 does not divide the 512-byte read size, so neighbouring blocks differ and a swapped or
  // repeated one shows up.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i % 251);
  ASSERT_GE(writeAllWaiting(s.get(), job), 0);
  ASSERT_TRUE(sim.waitForSize(job.size(), 60s)) << sim.receivedSize();
  EXPECT_EQ(sim.received(), job);
  for (const auto& a : sim.arrivals()) EXPECT_LE(a.length, 512u);
}

TEST_F(SimulatorPty, DropHangsUpAndMovesTheLink) {
  PrinterSimulator sim(Family::Receipt);
  SimPty pty(sim, link_);
  // Kept now because the name changes with the drop.
  std::string first = pty.slaveName();
  Fd s(openSlave(link_));
  ASSERT_TRUE(s.valid());
  sim.dropNow();
  // The replacement terminal counts as the second connection; after this wait the link can be
  // opened again.
  ASSERT_TRUE(sim.waitConnections(2, 10s));
  bool eof = false;
  readFor(s.get(), 1, 10s, &eof);
  EXPECT_TRUE(eof);
  EXPECT_NE(pty.slaveName(), first);
  Fd s2(openSlave(link_));
  ASSERT_TRUE(s2.valid());
  ASSERT_TRUE(sendAll(s2.get(), hexBytes("10 04 01")));
  EXPECT_EQ(toHex(readFor(s2.get(), 1, 10s)), "16");
}

TEST_F(SimulatorPty, LinkHandling) {
  PrinterSimulator sim(Family::Receipt);
  {
    // A stale link from an earlier run is replaced.
    ASSERT_EQ(symlink("/nonexistent", link_.c_str()), 0);
    SimPty pty(sim, link_);
    char target[256] = {};
    ASSERT_GT(readlink(link_.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(pty.slaveName(), target);
  }
  // lstat looks at the link itself. stat would also fail on a dangling link and so hide one left
  // behind.
  struct stat st{};
  EXPECT_NE(lstat(link_.c_str(), &st), 0) << "the link goes with the terminal";

  // A regular file in the way is not overwritten.
  { Fd f(::open(link_.c_str(), O_CREAT | O_WRONLY, 0600)); }
  EXPECT_THROW(SimPty(sim, link_), std::runtime_error);
  ASSERT_EQ(lstat(link_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}
