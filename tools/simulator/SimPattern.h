#pragma once
// A byte sequence in which some positions match any byte ("??" in hex text).
#include <cstddef>
#include <string>
#include <vector>

#include "SimBytes.h"

namespace psim {

class SimPattern {
 public:
  SimPattern() = default;
  SimPattern(const Bytes& exact);  // NOLINT: bytes stand for their exact pattern
  // Hex text; "??" matches any byte: "1D 99 ?? ?? ?? ?? 3E FF".
  static SimPattern hex(const std::string& text);

  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }
  // True when data[at .. at+size()) matches.
  bool matchesAt(const Bytes& data, std::size_t at) const;
  // First match starting at or after from, or npos.
  std::size_t find(const Bytes& data, std::size_t from = 0) const;
  std::string text() const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::vector<int> cells_;  // 0..255, or -1 for any byte
};

}  // namespace psim
