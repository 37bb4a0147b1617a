#pragma once

#include "MException.h"

namespace mutil {

// Text: "[source(line)] Failed Assertion: message".
class MAssertException : public MException {
public:
    MAssertException(const char* source, const char* message, int line);
    ~MAssertException() override;
};

} // namespace mutil
