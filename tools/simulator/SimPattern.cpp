/*
 * Turns hex text or exact bytes into a list of cells and matches byte buffers against it. A cell
 * of -1 stands for any byte, and the matcher and the text output both tell wildcards by that
 * negative value.
 */
#include "SimPattern.h"

#include <stdexcept>

namespace psim {

SimPattern::SimPattern(const Bytes& exact) : cells_(exact.begin(), exact.end()) {}

SimPattern SimPattern::hex(const std::string& text) {
  SimPattern p;
  std::string token;
  auto flush = [&]() {
    if (token.empty()) return;
    if (token == "??") {
      p.cells_.push_back(-1);
    } else {
      for (std::uint8_t b : hexBytes(token)) p.cells_.push_back(b);
    }
    token.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t') {
      flush();
    } else {
      token += c;
      // Allow "??" glued to neighbours as well as spaced.
      if (token.size() == 2) flush();
    }
  }
  flush();
  return p;
}

bool SimPattern::matchesAt(const Bytes& data, std::size_t at) const {
  // The first test keeps the unsigned subtraction from wrapping: with 5 bytes and at = 6, the
  // remainder would otherwise be huge.
  if (at > data.size() || data.size() - at < cells_.size()) return false;
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i] >= 0 && data[at + i] != cells_[i]) return false;
  return true;
}

std::size_t SimPattern::find(const Bytes& data, std::size_t from) const {
  // An empty pattern is not found here, although matchesAt accepts one.
  if (cells_.empty() || data.size() < cells_.size()) return npos;
  for (std::size_t at = from; at + cells_.size() <= data.size(); ++at)
    if (matchesAt(data, at)) return at;
  return npos;
}

std::string SimPattern::text() const {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (i) out += ' ';
    if (cells_[i] < 0) {
      out += "??";
    } else {
      out += digits[cells_[i] >> 4];
      out += digits[cells_[i] & 0xF];
    }
  }
  return out;
}

}  // namespace psim
