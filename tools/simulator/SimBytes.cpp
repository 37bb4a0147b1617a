#include "SimBytes.h"

#include <stdexcept>

namespace psim {

namespace {
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Bytes hexBytes(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
      if (high >= 0) throw std::invalid_argument("odd hex digit count: " + text);
      continue;
    }
    int v = nibble(c);
    if (v < 0) throw std::invalid_argument("not a hex digit in: " + text);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digit count: " + text);
  return out;
}

std::string toHex(const Bytes& bytes, std::size_t from, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  if (from >= bytes.size()) return out;
  std::size_t end = count > bytes.size() - from ? bytes.size() : from + count;
  out.reserve((end - from) * 3);
  for (std::size_t i = from; i < end; ++i) {
    if (i != from) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

std::string toPrintable(const Bytes& bytes, std::size_t from, std::size_t count) {
  std::string out;
  if (from >= bytes.size()) return out;
  std::size_t end = count > bytes.size() - from ? bytes.size() : from + count;
  for (std::size_t i = from; i < end; ++i)
    out += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace psim
