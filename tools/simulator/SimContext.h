#pragma once
#include <cstdint>
#include <map>

#include "SimState.h"
#include "SimBytes.h"
#include "SimFamily.h"

namespace psim {

// What a reply rule may read and change. Rules get it under the simulator's
// lock, so they must not call back into the simulator.
struct SimContext {
  Family family = Family::Receipt;
  SimState state;
  // The printer's stored settings by id, as the settings read/write commands see them.
  std::map<std::uint8_t, std::uint8_t> settings;
  // Answer to the usage-counter request, sent in one write.
  Bytes usageReport;
  // Switched by the automatic-status command (1D 61 n).
  bool automaticStatusEnabled = false;
  // Switching automatic status on answers with one message at once.
  bool statusOnEnable = false;
  // A drawer kick opens the simulated drawer.
  bool drawerOpensOnPulse = false;
};

}  // namespace psim
