#pragma once
// The reply rules and stored settings a simulated printer starts with.
#include <cstdint>
#include <map>
#include <vector>

#include "SimFamily.h"
#include "SimRule.h"

namespace psim {

class SimDefaultRules {
 public:
  static std::vector<SimRule> rules(Family f);
  // Receipt: margins 2/2 mm, paper 80 mm. Kiosk: the same plus presenter
  // off, start length 100 (10 mm), wait 3, ejection mode.
  static std::map<std::uint8_t, std::uint8_t> settings(Family f);
  // A nine-line usage report (more than 48 bytes, so it reads as one report).
  static Bytes usageReport();
};

}  // namespace psim
