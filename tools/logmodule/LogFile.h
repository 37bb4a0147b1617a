#pragma once

#include <mutex>
#include <string>

#include "foundation/MTraceSettings.h"

// One trace file of the logging module: lays out each record, starts a new
// file when the size limit is reached and removes old files past the age
// limit. Safe to write from several threads.
class LogFile {
public:
    explicit LogFile(const mutil::MTraceSettings& settings);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Writes one record; false when the file cannot be written.
    bool write(const std::string& text);

    // The record as it goes into the file, without its line end.
    std::string layout(const std::string& text) const;

private:
    bool openFile();
    void closeFile();
    void rotate();
    void removeExpired();
    std::string rotatedName() const;

    std::mutex m_lock;
    std::string m_path;
    std::string m_format;
    bool m_enabled;
    long long m_maxSize;
    int m_maxDays;
    int m_fd = -1;
    long long m_size = 0;
};
