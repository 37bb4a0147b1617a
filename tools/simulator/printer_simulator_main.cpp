// printer-simulator: a stand-in printer for demos and for work without one.
//   printer-simulator --tcp 127.0.0.5 [--port 9100] --family receipt
//   printer-simulator --pty /tmp/sim/ttyS0 --family kiosk8
// Prints what it receives as hex and text, and what it answers. Commands on
// standard input change the printer while it runs (type "help").
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "PrinterSimulator.h"
#include "SimPty.h"
#include "SimTcpServer.h"

namespace {

// A handler may only do very little; setting this flag is enough, as the main loop tests it on
// each pass.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

void usage() {
  std::fprintf(stderr,
               "usage: printer-simulator (--tcp ADDRESS [--port N] | --pty LINK-PATH)\n"
               "                         [--family receipt|kiosk|kiosk8] [--silent]\n"
               "                         [--cover-open] [--paper-near-end] [--paper-empty]\n"
               "                         [--drawer-open] [--offline] [--drawer-opens-on-pulse]\n"
               "                         [--status-on-change] [--status-on-enable]\n"
               "                         [--reply-delay MS] [--wait-address SECONDS]\n");
}

// One line of up to 16 bytes from b at index i, labelled with its log offset.
void dump(const char* dir, std::size_t offset, const psim::Bytes& b, std::size_t i) {
  // Sixteen spaced hex pairs take 16 * 3 - 1 = 47 characters, so the text column stays aligned on
  // a short last line.
  std::printf("%s %08zx  %-47s  %s\n", dir, offset, psim::toHex(b, i, 16).c_str(),
              psim::toPrintable(b, i, 16).c_str());
  std::fflush(stdout);
}

const char kCommands[] =
    "commands: cover open|closed, paper ok|near-end|empty, drawer open|closed,\n"
    "          offline on|off, silent on|off, status (send automatic status),\n"
    "          push HEX..., drop, help\n";

// Runs one typed line on the main thread while the server thread keeps serving. An unknown verb or
// an unfitting argument, such as "cover ajar", falls through to the command list; an empty line
// does nothing.
void command(psim::PrinterSimulator& sim, const std::string& line) {
  std::size_t sp = line.find(' ');
  // Without a space sp is npos and the whole line becomes the verb; "push 10 04" gives "push" and
  // "10 04".
  std::string verb = line.substr(0, sp);
  std::string arg;
  if (sp != std::string::npos) {
    std::size_t start = line.find_first_not_of(' ', sp);
    if (start != std::string::npos) arg = line.substr(start);
  }
  bool on = arg == "open" || arg == "on";
  bool off = arg == "closed" || arg == "off";
  if (verb.empty()) return;
  if (verb == "cover" && (on || off)) {
    sim.setCoverOpen(on);
  } else if (verb == "drawer" && (on || off)) {
    sim.setDrawerOpen(on);
  } else if (verb == "offline" && (on || off)) {
    sim.setOffline(on);
  } else if (verb == "silent" && (on || off)) {
    sim.setSilent(on);
  } else if (verb == "paper" && (arg == "ok" || arg == "near-end" || arg == "empty")) {
    // Both flags change in one call, so going from "empty" to "near-end" clears the one as it sets
    // the other, and "ok" clears both.
    sim.modifyState([&](psim::SimState& st) {
      st.paperNearEnd = arg == "near-end";
      st.paperEmpty = arg == "empty";
    });
  } else if (verb == "status") {
    sim.pushStatus();
  } else if (verb == "push") {
    // Catching here means that a mistyped byte string prints a message and does not end the
    // program.
    try {
      sim.push(psim::hexBytes(arg));
    } catch (const std::exception& e) {
      std::printf("?? %s\n", e.what());
    }
  } else if (verb == "drop") {
    sim.dropNow();
  } else {
    std::printf("%s", kCommands);
  }
  std::fflush(stdout);
}

}  // namespace

// Reads the options, sets up the simulator, starts one server and then prints traffic and runs
// commands until a signal arrives. Returns 2 for a bad command line, 1 when the server cannot
// start and 0 after a signal or a help request.
int main(int argc, char** argv) {
  std::string tcp, pty;
  long port = 9100;
  psim::Family family = psim::Family::Receipt;
  psim::SimState state;
  bool silent = false, opensOnPulse = false, onChange = false, onEnable = false;
  long replyDelay = 0;
  long waitAddress = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and advances i, so the loop does not read the value as an option. A
    // missing value ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--tcp") {
      tcp = value();
    } else if (a == "--port") {
      char* end = nullptr;
      std::string v = value();
      port = std::strtol(v.c_str(), &end, 10);
      // An empty value parses as 0 and fails the range test. The wait and delay options allow 0,
      // so they test for empty text separately.
      if (*end || port < 1 || port > 65535) {
        std::fprintf(stderr, "bad port: %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--pty") {
      pty = value();
    } else if (a == "--family") {
      std::string v = value();
      if (!psim::parseFamily(v, family)) {
        std::fprintf(stderr, "unknown family: %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--silent") {
      silent = true;
    } else if (a == "--cover-open") {
      state.coverOpen = true;
    } else if (a == "--paper-near-end") {
      state.paperNearEnd = true;
    } else if (a == "--paper-empty") {
      state.paperEmpty = true;
    } else if (a == "--drawer-open") {
      state.drawerOpen = true;
    } else if (a == "--offline") {
      state.offline = true;
    } else if (a == "--drawer-opens-on-pulse") {
      opensOnPulse = true;
    } else if (a == "--status-on-change") {
      onChange = true;
    } else if (a == "--status-on-enable") {
      onEnable = true;
    } else if (a == "--wait-address") {
      char* end = nullptr;
      std::string v = value();
      waitAddress = std::strtol(v.c_str(), &end, 10);
      if (*end || v.empty() || waitAddress < 0 || waitAddress > 3600) {
        std::fprintf(stderr, "bad wait: %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--reply-delay") {
      char* end = nullptr;
      std::string v = value();
      replyDelay = std::strtol(v.c_str(), &end, 10);
      if (*end || v.empty() || replyDelay < 0 || replyDelay > 600000) {
        std::fprintf(stderr, "bad delay: %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "unknown option: %s\n", a.c_str());
      usage();
      return 2;
    }
  }
  // Equal results mean that both or neither were given; exactly one transport is needed.
  if (tcp.empty() == pty.empty()) {
    usage();
    return 2;
  }

  psim::PrinterSimulator sim(family);
  // Applied before a server exists, so the first client already meets the chosen condition.
  sim.setState(state);
  sim.setSilent(silent);
  sim.setDrawerOpensOnPulse(opensOnPulse);
  sim.setStatusOnChange(onChange);
  sim.setStatusOnEnable(onEnable);
  sim.setReplyDelay(std::chrono::milliseconds(replyDelay));

  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a closed pipe, for instance when the output's reader has ended, then returns an
  // error and does not kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Declared after sim and so destroyed before it: their destructors join the threads that still
  // use sim.
  std::unique_ptr<psim::SimTcpServer> server;
  std::unique_ptr<psim::SimPty> terminal;
  try {
    if (!tcp.empty()) {
      server = std::make_unique<psim::SimTcpServer>(sim, tcp, static_cast<std::uint16_t>(port),
                                                    std::chrono::seconds(waitAddress));
      std::printf("%s printer listening on %s:%u\n", psim::familyName(family), tcp.c_str(),
                  static_cast<unsigned>(server->port()));
    } else {
      terminal = std::make_unique<psim::SimPty>(sim, pty);
      std::printf("%s printer on %s -> %s\n", psim::familyName(family), pty.c_str(),
                  terminal->slaveName().c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fflush(stdout);

  // Counts of bytes already printed in each direction; they also serve as the offsets shown in the
  // dump.
  std::size_t seenIn = 0, seenOut = 0;
  int seenConnections = 0;
  bool stdinOpen = true;
  std::string typed;
  while (!gStop) {
    if (stdinOpen) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // The 100 ms limit also sets how soon new traffic is printed and a stop is noticed while
      // nobody types.
      if (poll(&p, 1, 100) > 0) {
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error ends only the typed commands; the printer goes on serving.
        if (n <= 0) {
          stdinOpen = false;
        } else {
          typed.append(buf, static_cast<std::size_t>(n));
          // One read may bring several lines or part of one. "cover op" stays in typed until "en"
          // and a newline complete it.
          for (std::size_t nl; (nl = typed.find('\n')) != std::string::npos; typed.erase(0, nl + 1))
            command(sim, typed.substr(0, nl));
        }
      }
    } else {
      // Takes over the pacing once standard input is gone, since polling it at end of file would
      // return at once every time.
      sim.waitForSize(seenIn + 1, std::chrono::milliseconds(100));
    }
    int conns = sim.connectionCount();
    if (conns != seenConnections) {
      std::printf("-- connection %d\n", conns);
      seenConnections = conns;
    }
    psim::Bytes in = sim.received(seenIn);
    if (!in.empty()) {
      // The bytes fetched start at seenIn, so index and offset differ: with 20 bytes printed and
      // 18 new, the lines are labelled 14 and 24 in hex.
      for (std::size_t at = 0; at < in.size(); at += 16)
        dump("<<", seenIn + at, in, at);
      seenIn += in.size();
    }
    psim::Bytes out = sim.sent();
    // Here the whole log is fetched, so at is both the index and the offset.
    for (std::size_t at = seenOut; at < out.size(); at += 16) dump(">>", at, out, at);
    seenOut = out.size();
  }
  return 0;
}
