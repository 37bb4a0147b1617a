#include "SimBulkPort.h"

#include <algorithm>
#include <cstring>

namespace psim {

SimBulkPort::SimBulkPort(PrinterSimulator& sim) : sim_(sim) { sim_.onConnected(); }

SimBulkPort::~SimBulkPort() { sim_.onDisconnected(); }

bool SimBulkPort::takeDrop() {
  std::lock_guard<std::mutex> l(linkM_);
  if (!sim_.dropPending()) return false;
  // Unplugged and plugged in again: what was on its way is gone.
  sim_.onDisconnected();
  sim_.onConnected();
  ++link_;
  return true;
}

int SimBulkPort::write(const std::uint8_t* data, std::size_t n) {
  if (takeDrop()) return -1;
  sim_.feed(data, n);
  // A byte limit reached inside this write cuts the link now.
  if (takeDrop()) return -1;
  return static_cast<int>(n);
}

int SimBulkPort::read(std::uint8_t* buf, std::size_t size, std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> l(readM_);
  if (takeDrop()) return -1;
  if (restLink_ != link_) {
    rest_.clear();
    restLink_ = link_;
  }
  if (size == 0) return 0;
  if (rest_.empty()) {
    Bytes chunk;
    if (!sim_.waitOutput(chunk, timeout)) return takeDrop() ? -1 : 0;
    sim_.recordSent(chunk);
    rest_ = std::move(chunk);
  }
  std::size_t n = std::min(size, rest_.size());
  std::memcpy(buf, rest_.data(), n);
  rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

Bytes SimBulkPort::status() const { return sim_.automaticStatus(); }

}  // namespace psim
