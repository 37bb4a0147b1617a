/*
 * Puts a simulator on a TCP socket: the constructor binds and starts one thread, whose poll loop
 * accepts a client, feeds received bytes to the simulator and sends what the simulator has ready.
 * An eventfd wakes that loop when the simulator calls its wake handler or when a stop is
 * requested. The connection belongs to the thread while it runs, so stopping joins the thread
 * before closing the sockets. The simulator is told of each accepted connection and of its end.
 */
#include "SimTcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace psim {

SimTcpServer::SimTcpServer(PrinterSimulator& sim, const std::string& address, std::uint16_t port,
                           std::chrono::milliseconds waitForAddress)
    : sim_(sim), address_(address), port_(port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  // The deadline is fixed once for all attempts; a wait of 0 means a single attempt.
  auto giveUp = std::chrono::steady_clock::now() + waitForAddress;
  for (;;) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listenFd_, 4) == 0) break;
    // Saved at once, because close() may overwrite errno before it is tested and reported.
    int err = errno;
    close(listenFd_);
    // Another run (another build of the same tests) may hold the address for a while.
    if (err == EADDRINUSE && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                             std::strerror(err));
  }
  socklen_t len = sizeof sa;
  // With port 0 the kernel picks a free port; reading it back lets port() report the real one.
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
  // The handler points into this object, so stop() removes it before wake_ is destroyed.
  const SimWakeFd* wake = &wake_;
  sim_.setWakeHandler([wake] { wake->notify(); });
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
    close(listenFd_);
    throw;
  }
}

SimTcpServer::~SimTcpServer() { stop(); }

void SimTcpServer::setResetOnDrop(bool on) { resetOnDrop_ = on; }

void SimTcpServer::stop() {
  // After a first stop the thread is no longer joinable, so the destructor can call this again
  // without effect.
  if (!thread_.joinable()) return;
  stopping_ = true;
  wake_.notify();
  thread_.join();
  sim_.setWakeHandler({});
  closeConnection();
  close(listenFd_);
  listenFd_ = -1;
}

void SimTcpServer::closeConnection() {
  if (connFd_ < 0) return;
  if (resetOnDrop_) {
    // Lingering for zero seconds makes close() discard unsent data and send a reset.
    linger lg{1, 0};
    setsockopt(connFd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  }
  close(connFd_);
  // The -1 sends the loop back to accepting and keeps a repeated call from reporting a second
  // disconnect.
  connFd_ = -1;
  sim_.onDisconnected();
}

void SimTcpServer::run() {
  Bytes pending;  // the chunk being written, possibly in part
  std::size_t pendingAt = 0;
  std::uint8_t buf[4096];
  // Starts at the clock's epoch, so the first read need not wait.
  PrinterSimulator::Clock::time_point nextRead{};
  while (!stopping_) {
    pollfd fds[2];
    fds[0] = {wake_.fd(), POLLIN, 0};
    int timeout = 200;
    PrinterSimulator::ReadPace pace = sim_.readPace();
    bool mayRead = false;
    if (connFd_ >= 0) {
      auto now = PrinterSimulator::Clock::now();
      mayRead = !pace.paused && now >= nextRead;
      short ev = mayRead ? POLLIN : 0;
      if (pendingAt < pending.size()) ev |= POLLOUT;
      fds[1] = {connFd_, ev, 0};
      if (!pace.paused && !mayRead) {
        long wait = std::chrono::ceil<PrinterSimulator::Ms>(nextRead - now).count();
        // Rounding up and adding one keeps poll() from returning just before the time: 12.3 ms
        // left becomes 13, then a timeout of 14.
        if (wait < timeout) timeout = static_cast<int>(wait) + 1;
      }
      // Wake for answers that are held back by a reply delay.
      long due = sim_.nextOutputIn().count();
      if (due >= 0 && due < timeout) timeout = static_cast<int>(due) + 1;
    } else {
      // Further clients wait in the backlog until this one has gone.
      fds[1] = {listenFd_, POLLIN, 0};
    }
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) wake_.drain();
    if (stopping_) break;

    if (connFd_ < 0) {
      if (fds[1].revents & POLLIN) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          connFd_ = fd;
          // The rest of a chunk half sent to the previous client must not reach this one.
          pending.clear();
          pendingAt = 0;
          sim_.onConnected();
        }
      }
      continue;
    }

    // The pace may have changed while waiting; the wake-up says so.
    pace = sim_.readPace();
    if (pace.paused) mayRead = false;
    // poll() reports these two events even when not asked for them. Without this branch a dead
    // connection would make the loop spin while reading is paused.
    if (!mayRead && (fds[1].revents & (POLLHUP | POLLERR))) {
      closeConnection();  // reset by the peer while not reading
      continue;
    }
    // A hang-up goes through recv() too, so bytes that arrived before it are still fed first.
    if (mayRead && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      std::size_t want = sizeof buf;
      if (pace.maxBytes > 0 && pace.maxBytes < want) want = pace.maxBytes;
      ssize_t n = recv(connFd_, buf, want, 0);
      if (n > 0) {
        if (pace.maxBytes > 0) nextRead = PrinterSimulator::Clock::now() + pace.interval;
        sim_.feed(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closeConnection();
        continue;
      }
    }
    if (sim_.dropPending()) {
      closeConnection();
      continue;
    }
    // Each chunk goes out in its own send, so a test controls how status
    // messages are split on the wire.
    for (;;) {
      if (pendingAt >= pending.size()) {
        pending.clear();
        pendingAt = 0;
        if (!sim_.takeOutput(pending)) break;
      }
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE.
      ssize_t n = send(connFd_, pending.data() + pendingAt, pending.size() - pendingAt, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
        closeConnection();
        break;
      }
      // Only the part the kernel took is recorded. If 4 of 10 bytes go out, 4 are logged and the
      // other 6 wait for POLLOUT.
      sim_.recordSent(Bytes(pending.begin() + static_cast<std::ptrdiff_t>(pendingAt),
                            pending.begin() + static_cast<std::ptrdiff_t>(pendingAt + static_cast<std::size_t>(n))));
      pendingAt += static_cast<std::size_t>(n);
      if (pendingAt < pending.size()) break;
    }
  }
}

}  // namespace psim
