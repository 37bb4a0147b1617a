#pragma once

#include "MException.h"

namespace mutil {

// Text: "[source(line)] Critical Runtime Error: message".
class MCriticalException : public MException {
public:
    MCriticalException(const char* source, const char* message, int line);
    ~MCriticalException() override;
};

} // namespace mutil
