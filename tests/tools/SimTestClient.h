/*
 * Blocking helpers for the test's side of a connection: open a TCP socket or pty slave, write a
 * whole buffer, read up to a wanted size within a time limit. The opening functions return a raw
 * descriptor that the caller owns, or -1; an Fd closes it at the end of the scope. sendAll and
 * readFor only borrow the descriptor.
 */
#pragma once
// Plain-socket and pty-slave peers for the simulator tests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "SimBytes.h"

namespace simtest {

using psim::Bytes;
using namespace std::chrono_literals;

// Sole owner of a descriptor. Copies are forbidden because two owners would close the same number
// twice, the second time perhaps after it was reused.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

inline int connectTcp(const std::string& address, std::uint16_t port = 9100) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const Bytes& b) {
  std::size_t done = 0;
  // write may take only part of the buffer, so done marks where the next call goes on. An empty
  // buffer succeeds without a call.
  while (done < b.size()) {
    ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until want bytes came or the time is up; eof is set when the peer closed.
inline Bytes readFor(int fd, std::size_t want, std::chrono::milliseconds timeout, bool* eof = nullptr) {
  Bytes out;
  if (eof) *eof = false;
  // Fixed once, so many short reads share one time budget.
  auto end = std::chrono::steady_clock::now() + timeout;
  while (out.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::uint8_t buf[512];
    // Asks for no more than is still wanted, so later bytes stay queued for the next call: with
    // want 8 and 5 already read, it asks for 3.
    ssize_t n = ::read(fd, buf, sizeof buf < want - out.size() ? sizeof buf : want - out.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read error such as a connection reset counts as closed too, not only the orderly end with
    // 0 bytes.
    if (n <= 0) {
      if (eof) *eof = true;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Opens a pty slave the way a serial or parallel transport would: raw, non-blocking.
inline int openSlave(const std::string& path) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
  return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace simtest
