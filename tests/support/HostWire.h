#pragma once

// The byte helpers that host-side printer tests write their expectations
// with: hex and text bytes, the wire without the status polls, searches,
// and the settings of the standard receipt configuration. Header only, for
// tests that link the printer simulator.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "SimBytes.h"

namespace upostest {

namespace wire {

using psim::Bytes;

const size_t kNone = static_cast<size_t>(-1);

inline Bytes hex(const std::string& text)
{
    return psim::hexBytes(text);
}

inline Bytes ascii(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    return psim::concat(parts);
}

inline Bytes repeat(size_t n, std::uint8_t b)
{
    return Bytes(n, b);
}

// The poller's real-time status requests come at any moment; they are not
// part of what an output method sends.
inline Bytes withoutPolls(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        if (i + 2 < in.size() && in[i] == 0x10 && in[i + 1] == 0x04 && in[i + 2] == 0x01) {
            i += 3;
            continue;
        }
        out.push_back(in[i++]);
    }
    return out;
}

inline size_t findIn(const Bytes& in, const Bytes& what, size_t from = 0)
{
    if (what.empty() || in.size() < what.size())
        return kNone;
    for (size_t i = from; i + what.size() <= in.size(); ++i)
        if (std::equal(what.begin(), what.end(), in.begin() + static_cast<long>(i)))
            return i;
    return kNone;
}

inline size_t countOf(const Bytes& in, const Bytes& what)
{
    size_t n = 0;
    for (size_t at = findIn(in, what); at != kNone; at = findIn(in, what, at + 1))
        ++n;
    return n;
}

// Receipt models in font A: the base print mode that starts every parsed
// request, and the printer settings of the standard configuration (code
// page 437, 42 characters, 30 dots line spacing, upright).
inline Bytes baseMode()
{
    return hex("1B 21 00 1D 42 00 1B 72 00");
}
inline Bytes settings(bool upsideDown = false)
{
    return cat({hex("1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B"),
                hex(upsideDown ? "01" : "00"), hex("1B 33 1E")});
}
inline Bytes ack()
{
    return hex("1D 72 01");
}

} // namespace wire

} // namespace upostest
