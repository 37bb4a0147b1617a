#pragma once

#include <string>

namespace mutil {

// Every fixed path and run-time library name the library uses, in one place.
// The product values never change at run time; tests point them at a
// temporary folder through set(), which the shared library does not export.
// No environment variable changes a path.
class MPaths {
public:
    enum Id {
        SystemFolder,       // claim-lock key files and usage-counter files
        SerialDevice,       // printf pattern, port number - 1
        ParallelDevice,     // printf pattern, port number - 1
        ToneDevice,         // console used for the drawer's reminder tone
        ManufacturersFile,  // service version text
        LoggingModule,      // file name inside the configured install folder
        HalftoneLibrary,
        UsbLibrary,
        UsbLibraryFallback,
        Count
    };

    // The path in force for id.
    static std::string get(Id id);
    // The value the product ships with.
    static const char* productValue(Id id);

    // Test seam: replace one path; reset() brings back every product value.
    static void set(Id id, const std::string& value);
    static void reset();
};

} // namespace mutil
