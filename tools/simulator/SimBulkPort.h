#pragma once
// Endpoint-style access to a PrinterSimulator, for a stand-in USB library:
// bulk writes feed the printer, bulk reads take its answers in pieces of the
// caller's size, and the status endpoint reads the current automatic status.
// One port is one "connection" for as long as it exists.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "PrinterSimulator.h"

namespace psim {

class SimBulkPort {
 public:
  explicit SimBulkPort(PrinterSimulator& sim);
  ~SimBulkPort();
  SimBulkPort(const SimBulkPort&) = delete;
  SimBulkPort& operator=(const SimBulkPort&) = delete;

  // Takes all n bytes and returns n; -1 when the printer dropped the link
  // (the next call finds it plugged in again).
  int write(const std::uint8_t* data, std::size_t n);
  // Up to size bytes of answers, waiting up to timeout for the first; 0 when
  // nothing came, -1 on a drop as above. Bytes past size wait for the next read.
  int read(std::uint8_t* buf, std::size_t size, std::chrono::milliseconds timeout);
  // The automatic status message of the current state.
  Bytes status() const;

 private:
  bool takeDrop();

  PrinterSimulator& sim_;
  std::mutex linkM_;  // a drop is handled once, by whichever call finds it
  std::atomic<unsigned> link_{0};  // counts re-plugs
  std::mutex readM_;  // reads come one at a time; writes never wait for them
  Bytes rest_;        // taken from the simulator, not yet read
  unsigned restLink_ = 0;
};

}  // namespace psim
