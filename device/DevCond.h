#pragma once

// Condition of a shared device as its status path last saw it. Devices and
// transports pass pointers to the four constants; comparing the pointers and
// calling Equals give the same answer.
class DevCond {
public:
    constexpr explicit DevCond(unsigned char value) : m_value(value) {}

    bool Equals(const DevCond& other) const { return m_value == other.m_value; }
    unsigned char getValue() const { return m_value; }

    // Constant-initialised, so usable from any static constructor.
    static const DevCond OK;
    static const DevCond ErrorOffline;
    static const DevCond Busy;
    static const DevCond Offline;

private:
    unsigned char m_value;
};
