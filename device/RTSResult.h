#pragma once

#include <string>

// Outcome of a real-time status request or a usage-counter request. The four
// constants are constant-initialised, so they are usable from any static
// constructor; callers compare them by address or with Equals.
class RTSResult {
public:
    constexpr RTSResult(unsigned char code, const wchar_t* text) : m_code(code), m_text(text) {}

    bool Equals(const RTSResult& other) const { return m_code == other.m_code; }
    std::wstring ToString() const { return m_text; }
    unsigned char getCode() const { return m_code; }
    const wchar_t* getText() const { return m_text; }

    static const RTSResult OK;
    static const RTSResult WriteError;
    static const RTSResult NoDataError;
    static const RTSResult BadDataError;

private:
    unsigned char m_code;
    const wchar_t* m_text;
};
