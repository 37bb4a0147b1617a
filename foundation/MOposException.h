#pragma once

#include <cstdarg>

#include "MException.h"

namespace mutil {

// Failure carrying a UnifiedPOS result code and extended result code.
// Text: "[<code name> (rc/ext)] <message>". Formats are always literals;
// outside text goes in as an argument.
class MOposException : public MException {
public:
    explicit MOposException(int rc);
    MOposException(int rc, int ext);
    MOposException(int rc, const char* format, ...) __attribute__((format(printf, 3, 4)));
    MOposException(int rc, int ext, const char* format, ...) __attribute__((format(printf, 4, 5)));
    MOposException(int rc, int ext, const MException& inner, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    MOposException(const MOposException&) = default;
    MOposException& operator=(const MOposException&) = default;
    ~MOposException() override;

    int GetErrorCode() const { return m_resultCode; }
    int GetErrorCodeExt() const { return m_resultCodeExt; }

protected:
    void Init(int rc, int ext, const MException* inner, const char* format, va_list* args);

    int m_resultCode = 0;
    int m_resultCodeExt = 0;
};

} // namespace mutil
