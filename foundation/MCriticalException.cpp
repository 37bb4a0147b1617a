#include "MCriticalException.h"

namespace mutil {

MCriticalException::MCriticalException(const char* source, const char* message, int line)
    : MException(source, "Critical Runtime Error", message, line)
{
}

MCriticalException::~MCriticalException() = default;

} // namespace mutil
