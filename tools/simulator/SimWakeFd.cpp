/*
 * Wraps a non-blocking eventfd whose counter adds up notifications until one drain resets it, so
 * several notifications may cause a single wake-up and draining with none waiting returns at once.
 */
#include "SimWakeFd.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace psim {

SimWakeFd::SimWakeFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

SimWakeFd::~SimWakeFd() { close(fd_); }

void SimWakeFd::notify() const {
  std::uint64_t v = 1;
  ssize_t r = write(fd_, &v, sizeof v);
  (void)r;
}

void SimWakeFd::drain() const {
  std::uint64_t v;
  ssize_t r = read(fd_, &v, sizeof v);
  (void)r;
}

}  // namespace psim
