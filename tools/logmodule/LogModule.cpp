// Entry points of the logging module, looked up by name by the tracer.
// They never let an exception out: the caller is C.

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "LogFile.h"

#define LOGMODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Starts a trace file described by the settings block; *handle receives
// the module's handle. 0 on success, -1 otherwise.
LOGMODULE_EXPORT int LOG_MODULE_INIT_Ex(void* settings, void** handle)
{
    if (!handle)
        return -1;
    *handle = nullptr;
    if (!settings)
        return -1;
    try {
        *handle = new LogFile(*static_cast<const mutil::MTraceSettings*>(settings));
        return 0;
    } catch (...) {
        return -1;
    }
}

#ifndef QUENNEL_WITHOUT_RECORDS
// Writes one record, the printf expansion of format, in the file's layout.
LOGMODULE_EXPORT int LOG_DEBUG(void* handle, const char* format, ...)
{
    if (!handle || !format)
        return -1;
    try {
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        char small[512];
        int n = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        std::string text;
        if (n < 0) {
            va_end(again);
            return -1;
        }
        if (static_cast<size_t>(n) < sizeof small) {
            text.assign(small, static_cast<size_t>(n));
        } else {
            text.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(&text[0], text.size(), format, again);
            text.resize(static_cast<size_t>(n));
        }
        va_end(again);
        return static_cast<LogFile*>(handle)->write(text) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
#endif

// Ends a trace file started by LOG_MODULE_INIT_Ex and clears the handle.
LOGMODULE_EXPORT int LOG_MODULE_DESTORY(void** handle)
{
    if (!handle || !*handle)
        return 0;
    try {
        delete static_cast<LogFile*>(*handle);
    } catch (...) {
    }
    *handle = nullptr;
    return 0;
}
