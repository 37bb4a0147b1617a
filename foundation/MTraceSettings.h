#pragma once

#include <cstddef>
#include <cstdint>

namespace mutil {

// The record a tracer hands to the logging module when it starts it. The
// module reads it by byte offset, so the layout is fixed: 348 bytes of
// little-endian 32-bit words and terminated narrow texts.
struct MTraceSettings {
    char path[260];        // trace file, at most 259 characters
    int32_t mode;          // 3 after construction and SetMaxDays, 2 once opened
    int32_t enabled;       // 1 tracing on, 2 off
    int32_t maxFileSize;   // bytes per file before a new one is started
    int32_t output;        // 2
    int32_t bufferSize;    // 1024
    int32_t maxDays;       // age after which old files are removed
    char format[64];       // record layout, "%D %T %E %N"
};

static_assert(sizeof(MTraceSettings) == 348, "settings block is 348 bytes");
static_assert(offsetof(MTraceSettings, mode) == 260, "layout");
static_assert(offsetof(MTraceSettings, enabled) == 264, "layout");
static_assert(offsetof(MTraceSettings, maxFileSize) == 268, "layout");
static_assert(offsetof(MTraceSettings, output) == 272, "layout");
static_assert(offsetof(MTraceSettings, bufferSize) == 276, "layout");
static_assert(offsetof(MTraceSettings, maxDays) == 280, "layout");
static_assert(offsetof(MTraceSettings, format) == 284, "layout");

} // namespace mutil
