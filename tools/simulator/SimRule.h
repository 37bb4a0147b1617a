#pragma once
#include <functional>
#include <string>

#include "SimPattern.h"
#include "SimContext.h"

namespace psim {

// When the received bytes end with pattern, reply is called with the matched
// bytes; what it returns (possibly nothing) is sent as one write.
struct SimRule {
  std::string name;
  SimPattern pattern;
  std::function<Bytes(const Bytes& matched, SimContext& ctx)> reply;
  // A real-time request: answered at once even while the printer holds its
  // buffer (PrinterSimulator::setHoldWhileStopped).
  bool realTime = false;
};

}  // namespace psim
