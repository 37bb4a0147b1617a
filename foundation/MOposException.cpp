#include "MOposException.h"

#include <cstdio>

#include "MOposSupport.h"

namespace mutil {

namespace {

// The code names are plain ASCII, so a byte-wise narrowing is exact.
std::string asciiNarrow(const std::wstring& w)
{
    std::string s;
    s.reserve(w.size());
    for (wchar_t c : w)
        s += (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
    return s;
}

} // namespace

MOposException::MOposException(int rc) : MException(nullptr, nullptr, 0)
{
    Init(rc, 0, nullptr, nullptr, nullptr);
}

MOposException::MOposException(int rc, int ext) : MException(nullptr, nullptr, 0)
{
    Init(rc, ext, nullptr, nullptr, nullptr);
}

MOposException::MOposException(int rc, const char* format, ...) : MException(nullptr, nullptr, 0)
{
    va_list args;
    va_start(args, format);
    Init(rc, 0, nullptr, format, &args);
    va_end(args);
}

MOposException::MOposException(int rc, int ext, const char* format, ...)
    : MException(nullptr, nullptr, 0)
{
    va_list args;
    va_start(args, format);
    Init(rc, ext, nullptr, format, &args);
    va_end(args);
}

MOposException::MOposException(int rc, int ext, const MException& inner, const char* format, ...)
    : MException(nullptr, nullptr, 0)
{
    va_list args;
    va_start(args, format);
    Init(rc, ext, &inner, format, &args);
    va_end(args);
}

MOposException::~MOposException() = default;

void MOposException::Init(int rc, int ext, const MException* inner, const char* format, va_list* args)
{
    m_resultCode = rc;
    m_resultCodeExt = ext;
    m_message = "MOposException";
    if (format && args) {
        char work[2001];
        int n = vsnprintf(work, sizeof work, format, *args);
        if (n > 0)
            m_message.assign(work);  // vsnprintf already cut it at 2000
    }
    if (inner) {
        m_message += "\r\n - ";
        m_message += inner->what();
    }
    m_line = 0;
    m_text = "[" + asciiNarrow(MOposSupport::getECString(nullptr, rc, ext)) + "] " + m_message;
}

} // namespace mutil
