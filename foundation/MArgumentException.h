#pragma once

#include "MException.h"

namespace mutil {

// Text: "[source(line)] Argument Error: message".
class MArgumentException : public MException {
public:
    MArgumentException(const char* source, const char* message, int line);
    ~MArgumentException() override;
};

} // namespace mutil
