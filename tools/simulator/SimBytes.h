#pragma once
// Byte helpers shared by the simulator and its tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace psim {

using Bytes = std::vector<std::uint8_t>;

// "1B 6A 4E" or "1b6a4e" -> bytes; throws std::invalid_argument on bad text.
Bytes hexBytes(const std::string& text);

// Upper-case hex, bytes separated by one space.
std::string toHex(const Bytes& bytes, std::size_t from = 0, std::size_t count = SIZE_MAX);

// Printable ASCII as is, everything else as '.'.
std::string toPrintable(const Bytes& bytes, std::size_t from = 0, std::size_t count = SIZE_MAX);

Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace psim
