#pragma once

#include <string>

namespace mutil {

// One step of the trace level scale. Levels compare by value only.
class TLevel {
public:
    // A null name gives "Level <value>".
    TLevel(int value, const wchar_t* name);
    TLevel(const TLevel&) = default;
    TLevel& operator=(const TLevel&) = default;

    int Value() const { return m_value; }
    const std::wstring& Name() const { return m_name; }

    bool operator==(const TLevel& o) const { return m_value == o.m_value; }
    bool operator!=(const TLevel& o) const { return m_value != o.m_value; }

    // The twelve process-wide levels. They exist from the start of the
    // process and are never destroyed; a tracer never reads them before.
    static const TLevel* OFF;        // 2000
    static const TLevel* SEVERE;     // 1000
    static const TLevel* WARNING;    // 900
    static const TLevel* INFO;       // 800
    static const TLevel* CONFIG;     // 700
    static const TLevel* API;        // 600
    static const TLevel* NORMAL;     // 500
    static const TLevel* FINE;       // 400
    static const TLevel* FINER;      // 300
    static const TLevel* FINEST;     // 200
    static const TLevel* DEBUGGING;  // 100
    static const TLevel* ALL;        // 0

    // Makes sure the twelve constants are there; cheap after the first call.
    static void CreateLevels();

private:
    int m_value;
    std::wstring m_name;
};

} // namespace mutil
