/*
 * Appends laid-out trace records to one file, moves that file aside when the next record would
 * pass the size limit, and deletes moved parts older than the age limit. write does the work under
 * m_lock: it opens the file on first use, rotates if needed and then writes the line. rotatedName
 * and isRotatedPart must agree on the naming scheme, since expiry finds old parts by name alone.
 * The helpers that touch the descriptor or size do not lock; their caller holds m_lock.
 */
#include "LogFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Stops at cap, so a settings field filled to its last byte without a terminator is not read past
// its end.
std::string boundedText(const char* s, size_t cap)
{
    size_t n = 0;
    while (n < cap && s[n] != '\0')
        ++n;
    return std::string(s, n);
}

// A path without a slash lies in the current folder; "/a.log" gives "/" and "a.log". A path ending
// in a slash leaves base empty, which removeExpired takes as nothing to do.
void splitPath(const std::string& path, std::string& dir, std::string& base)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// A name this file gave an earlier part of itself: "<base>.<digits and ->".
bool isRotatedPart(const std::string& name, const std::string& base)
{
    // The size test demands at least one character after the dot, so the live file itself does not
    // match.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

LogFile::LogFile(const mutil::MTraceSettings& s)
    : m_path(boundedText(s.path, sizeof s.path)),
      m_format(boundedText(s.format, sizeof s.format)),
      m_enabled(s.enabled == 1),
      m_maxSize(s.maxFileSize),
      m_maxDays(s.maxDays)
{
    if (m_format.empty())
        m_format = "%D %T %E %N";
    if (m_enabled && m_maxDays > 0) {
        std::lock_guard<std::mutex> g(m_lock);
        removeExpired();
    }
}

LogFile::~LogFile()
{
    closeFile();
}

// Runs without the lock, as m_format does not change after construction. The loop walks the format
// only, so percent signs inside text are copied as they are.
std::string LogFile::layout(const std::string& text) const
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    localtime_r(&tv.tv_sec, &tmv);
    char buf[64];
    std::string out;
    for (size_t i = 0; i < m_format.size(); ++i) {
        char c = m_format[i];
        // A lone percent sign at the end of the format has no letter to go with it and is kept.
        if (c != '%' || i + 1 == m_format.size()) {
            out += c;
            continue;
        }
        char k = m_format[++i];
        switch (k) {
        case 'D':
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
            out += buf;
            break;
        case 'T':
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                          static_cast<int>(tv.tv_usec / 1000));
            out += buf;
            break;
        case 'E':
            // The thread id is cut to its low 16 bits, 0 to 65535, so two threads can show the
            // same number.
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>((unsigned long)pthread_self() & 0xFFFF));
            out += buf;
            break;
        case 'N':
            out += text;
            break;
        case '%':
            out += '%';
            break;
        default:
            out += '%';
            out += k;
            break;
        }
    }
    return out;
}

bool LogFile::write(const std::string& text)
{
    // Disabled logging counts as success, so callers see false only for a real failure.
    if (!m_enabled || m_path.empty())
        return true;
    std::string line = layout(text);
    line += '\n';
    std::lock_guard<std::mutex> g(m_lock);
    if (m_fd < 0 && !openFile())
        return false;
    // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte line
    // rotates first. A line longer than the limit goes whole into an empty file, because m_size >
    // 0 stops it from rotating an empty one.
    if (m_maxSize > 0 && m_size > 0 && m_size + static_cast<long long>(line.size()) > m_maxSize) {
        rotate();
        if (m_fd < 0)
            return false;
    }
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        // A short write continues with the rest, and m_size grows by what was really written, even
        // if a later attempt fails.
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
        m_size += n;
    }
    return true;
}

bool LogFile::openFile()
{
    // The folder is the installation's business: none is created here.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    struct stat st;
    // Text from an earlier run counts toward the size limit, since the file is opened for
    // appending.
    m_size = fstat(m_fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    return true;
}

void LogFile::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor makes a second close harmless and lets write see that it must open
    // again.
    m_fd = -1;
    m_size = 0;
}

// A taken name gets "-1", "-2" and so on, characters isRotatedPart accepts, so these parts expire
// too.
std::string LogFile::rotatedName() const
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    localtime_r(&tv.tv_sec, &tmv);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d-%03d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    std::string name = m_path + stamp;
    std::string candidate = name;
    struct stat st;
    // Never overwrite an earlier part written within the same millisecond.
    for (int n = 1; ::lstat(candidate.c_str(), &st) == 0; ++n)
        candidate = name + "-" + std::to_string(n);
    return candidate;
}

// If the rename fails, openFile reopens the same file and appends to it, so records continue
// there.
void LogFile::rotate()
{
    closeFile();
    std::string target = rotatedName();
    ::rename(m_path.c_str(), target.c_str());
    if (m_maxDays > 0)
        removeExpired();
    openFile();
}

// Needs m_maxDays above 0, which both callers check. Age is the modification time: with 7 days,
// parts last written over 604800 seconds ago go.
void LogFile::removeExpired()
{
    std::string dir, base;
    splitPath(m_path, dir, base);
    if (base.empty())
        return;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    time_t limit = ::time(nullptr) - static_cast<time_t>(m_maxDays) * 86400;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!isRotatedPart(name, base))
            continue;
        std::string full = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link with a matching name fails the
        // regular-file test and stays.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit)
            ::unlink(full.c_str());
    }
    ::closedir(d);
}
