#pragma once

#include <string>

// The halftoning library, loaded for one bitmap and unloaded when this
// object goes. Its symbols stay out of the process's global scope.
class HalftoneLibrary {
public:
    explicit HalftoneLibrary(const std::string& path);
    ~HalftoneLibrary();
    HalftoneLibrary(const HalftoneLibrary&) = delete;
    HalftoneLibrary& operator=(const HalftoneLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // The loader's text for the last failure (load or entry lookup).
    const std::string& error() const { return m_error; }
    // The named entry point, or null.
    void* entry(const char* name);

private:
    void* m_handle;
    std::string m_error;
};
