// The printer-simulator program, run as its own process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "SimTestClient.h"

using namespace psim;
using namespace simtest;

namespace {

#ifdef UPOS_TEST_BIN_DIR
const std::string kProgram = std::string(UPOS_TEST_BIN_DIR) + "/printer-simulator";
#else
const std::string kProgram;
#endif

// Runs the program with pipes on its standard input and output. Call start once, waitOutput as
// often as needed, then finish; the destructor kills a child that is still running, so a failed
// ASSERT leaves no process behind.
struct Child {
  pid_t pid = -1;
  Fd in, out;  // its standard input and output

  bool start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    // With O_CLOEXEC the original pipe ends close at execv, while the dup2 copies on 0 and 1 stay
    // open. Otherwise the program would hold the write end of its own input and never see it end.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
    // Built before fork, so that the child has nothing to allocate and goes straight to dup2 and
    // execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kProgram.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      execv(kProgram.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffers copied from the
      // test process, and 127 differs from the codes the tests expect.
      _exit(127);
    }
    // The parent gives up the child's ends; if it kept the write end, its reads would never see
    // the output end.
    close(toChild[0]);
    close(fromChild[1]);
    in.reset(toChild[1]);
    out.reset(fromChild[0]);
    return pid > 0;
  }
  // Collects output until it contains text.
  bool waitOutput(const std::string& text, std::string& seen, std::chrono::seconds within = 10s) {
    auto end = std::chrono::steady_clock::now() + within;
    // seen carries over between calls and is searched before reading, so text that arrived during
    // an earlier wait, or split over two reads, is still found.
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      Bytes b = readFor(out.get(), 4096, 100ms);
      seen.append(b.begin(), b.end());
    }
    return true;
  }
  // With sig 0 nothing is sent and the call waits for the program to end by itself. Death by a
  // signal gives 128 plus its number, so SIGKILL gives 137. pid is cleared because a reaped number
  // may be reused, and the destructor must not signal it.
  int finish(int sig) {
    if (pid <= 0) return -1;
    if (sig) kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~Child() {
    if (pid > 0) finish(SIGKILL);
  }
};

}  // namespace

TEST(SimulatorProgram, ServesTcpTakesCommandsAndStopsOnTerm) {
  if (kProgram.empty()) GTEST_SKIP() << "program folder unknown in this build";
  Child c;
  ASSERT_TRUE(c.start({"--tcp", "127.0.0.209", "--wait-address", "120", "--family", "WY-Vimba", "--cover-open"}));
  std::string seen;
  ASSERT_TRUE(c.waitOutput("listening on 127.0.0.209:9100", seen, 150s)) << seen;

  Fd s(connectTcp("127.0.0.209"));
  ASSERT_TRUE(s.valid());
  ASSERT_TRUE(sendAll(s.get(), hexBytes("10 04 0C")));
  EXPECT_EQ(toHex(readFor(s.get(), 1, 10s)), "40");
  ASSERT_TRUE(c.waitOutput("<< 00000000  10 04 0C", seen)) << seen;
  ASSERT_TRUE(c.waitOutput(">> 00000000  40", seen)) << seen;

  ASSERT_TRUE(sendAll(c.in.get(), Bytes{'s', 't', 'a', 't', 'u', 's', '\n'}));
  // The first byte is 02 because --cover-open set the cover bit.
  EXPECT_EQ(toHex(readFor(s.get(), 8, 10s)), "02 00 00 F0 00 00 00 F4");
  ASSERT_TRUE(sendAll(c.in.get(), Bytes{'d', 'r', 'o', 'p', '\n'}));
  bool eof = false;
  // No byte is expected: the read ends when the program closes the connection, and eof is the
  // result that counts.
  readFor(s.get(), 1, 10s, &eof);
  EXPECT_TRUE(eof);

  // 0 shows that the program caught the signal and exited by itself; an uncaught SIGTERM would
  // give 128 + 15 = 143.
  EXPECT_EQ(c.finish(SIGTERM), 0);
}

TEST(SimulatorProgram, RefusesBadArguments) {
  if (kProgram.empty()) GTEST_SKIP() << "program folder unknown in this build";
  // Each of these must end with code 2: no arguments, two transports at once, an unknown family, a
  // port above 65535, a negative delay, an unknown option, an option without its value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--tcp", "127.0.0.210", "--pty", "/tmp/x"},
      {"--tcp", "127.0.0.210", "--family", "inkjet"},
      {"--tcp", "127.0.0.210", "--port", "70000"},
      {"--tcp", "127.0.0.210", "--reply-delay", "-1"},
      {"--bogus"},
      {"--tcp"},
  };
  for (const auto& args : cases) {
    Child c;
    ASSERT_TRUE(c.start(args));
    EXPECT_EQ(c.finish(0), 2) << (args.empty() ? "(none)" : args[0]);
  }
  Child c;
  ASSERT_TRUE(c.start({"--tcp", "192.0.2.1"}));  // not an address of this machine
  // The arguments are well formed, so this is a failure at run time, with code 1 instead of 2.
  EXPECT_EQ(c.finish(0), 1);
}
