#include "SimPty.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace psim {

namespace {
std::runtime_error sysError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

SimPty::SimPty(PrinterSimulator& sim, const std::string& linkPath) : sim_(sim), link_(linkPath) {
  openTerminal();
  try {
    relink();
  } catch (...) {
    close(master_);
    throw;
  }
  const SimWakeFd* wake = &wake_;
  sim_.setWakeHandler([wake] { wake->notify(); });
  sim_.onConnected();
  try {
    thread_ = std::thread([this] {
      try {
        run();
      } catch (...) {
        // Nothing may leave the thread; the printer just stops serving.
      }
    });
  } catch (...) {
    sim_.setWakeHandler({});
    sim_.onDisconnected();
    close(master_);
    throw;
  }
}

SimPty::~SimPty() { stop(); }

void SimPty::openTerminal() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw sysError("posix_openpt");
  char name[PATH_MAX];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    throw sysError("pseudo-terminal set-up");
  }
  // Raw on the terminal itself, so bytes pass unchanged both ways and nothing
  // is echoed, whether or not the opener sets a mode of its own.
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  // Open and close the slave once, so the master reports "no slave open"
  // from the start as it does after every later close.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave >= 0) close(slave);
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::lock_guard<std::mutex> l(nameM_);
  master_ = fd;
  slave_ = name;
}

void SimPty::relink() {
  if (link_.empty()) return;
  struct stat st{};
  if (lstat(link_.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) throw std::runtime_error(link_ + " exists and is not a symbolic link");
  }
  // Make the new link beside the old one and rename it over, so the path
  // never goes missing while a transport may be reopening it.
  std::string tmp = link_ + ".new-" + std::to_string(getpid());
  unlink(tmp.c_str());
  if (symlink(slaveName().c_str(), tmp.c_str()) != 0) throw sysError("symlink " + tmp);
  if (rename(tmp.c_str(), link_.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    throw sysError("rename to " + link_);
  }
}

bool SimPty::slaveOpen() const {
  std::lock_guard<std::mutex> l(nameM_);
  if (master_ < 0) return false;
  pollfd p{master_, 0, 0};
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

bool SimPty::waitSlaveOpen(bool open, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (slaveOpen() == open) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string SimPty::slaveName() const {
  std::lock_guard<std::mutex> l(nameM_);
  return slave_;
}

void SimPty::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  wake_.notify();
  thread_.join();
  sim_.setWakeHandler({});
  sim_.onDisconnected();
  if (!link_.empty()) {
    // Remove the link only while it still points at this terminal.
    char target[PATH_MAX];
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = 0;
      if (slaveName() == target) unlink(link_.c_str());
    }
  }
  {
    std::lock_guard<std::mutex> l(nameM_);
    close(master_);
    master_ = -1;
  }
}

void SimPty::run() {
  Bytes pending;
  std::size_t pendingAt = 0;
  std::uint8_t buf[4096];
  bool noSlave = false;
  PrinterSimulator::Clock::time_point nextRead{};
  while (!stopping_) {
    if (sim_.dropPending()) {
      // Hang up: the slave's holders see the terminal go; a new one takes the link.
      {
        std::lock_guard<std::mutex> l(nameM_);
        close(master_);
        master_ = -1;
      }
      pending.clear();
      pendingAt = 0;
      sim_.onDisconnected();
      try {
        openTerminal();
        relink();
      } catch (...) {
        break;
      }
      sim_.onConnected();
      noSlave = false;
    }

    // Write first: while no slave is open the kernel keeps what the master
    // writes and hands it to the next opener.
    for (;;) {
      if (pendingAt >= pending.size()) {
        pending.clear();
        pendingAt = 0;
        if (!sim_.takeOutput(pending)) break;
      }
      ssize_t n = write(master_, pending.data() + pendingAt, pending.size() - pendingAt);
      if (n <= 0) break;  // full, or no slave yet: retry on the next pass
      sim_.recordSent(Bytes(pending.begin() + static_cast<std::ptrdiff_t>(pendingAt),
                            pending.begin() + static_cast<std::ptrdiff_t>(pendingAt + static_cast<std::size_t>(n))));
      pendingAt += static_cast<std::size_t>(n);
      if (pendingAt < pending.size()) break;
    }

    pollfd fds[2];
    fds[0] = {wake_.fd(), POLLIN, 0};
    int count = 1;
    int timeout = 200;
    PrinterSimulator::ReadPace pace = sim_.readPace();
    auto now = PrinterSimulator::Clock::now();
    bool mayRead = !pace.paused && now >= nextRead;
    if (!pace.paused && !mayRead) {
      long wait = std::chrono::ceil<PrinterSimulator::Ms>(nextRead - now).count();
      if (wait < timeout) timeout = static_cast<int>(wait) + 1;
    }
    if (noSlave) {
      // The master reports hang-up for as long as no slave is open; look again shortly.
      if (timeout > 10) timeout = 10;
    } else {
      short ev = mayRead ? POLLIN : 0;
      if (pendingAt < pending.size()) ev |= POLLOUT;
      fds[1] = {master_, ev, 0};
      count = 2;
    }
    long due = sim_.nextOutputIn().count();
    if (due >= 0 && due < timeout) timeout = static_cast<int>(due) + 1;
    if (poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) wake_.drain();
    if (stopping_) break;

    // The pace may have changed while waiting; the wake-up says so.
    pace = sim_.readPace();
    mayRead = !pace.paused && PrinterSimulator::Clock::now() >= nextRead;
    // Drain the master; EIO means no slave is open (bytes the slave wrote
    // before it closed are still read first).
    if (!mayRead) {
      // Not reading now; a hang-up would wake every poll, so back off instead.
      if (count == 2 && (fds[1].revents & POLLHUP)) noSlave = true;
      continue;
    }
    noSlave = false;
    for (;;) {
      std::size_t want = sizeof buf;
      if (pace.maxBytes > 0 && pace.maxBytes < want) want = pace.maxBytes;
      ssize_t n = read(master_, buf, want);
      if (n > 0) {
        sim_.feed(buf, static_cast<std::size_t>(n));
        if (pace.maxBytes == 0) continue;
        nextRead = PrinterSimulator::Clock::now() + pace.interval;
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EIO) noSlave = true;
      break;
    }
  }
}

}  // namespace psim
