/*
 * Gives MException the fixed label Argument Error beside the caller's source, message and line.
 */
#include "MArgumentException.h"

namespace mutil {

MArgumentException::MArgumentException(const char* source, const char* message, int line)
    : MException(source, "Argument Error", message, line)
{
}

MArgumentException::~MArgumentException() = default;

} // namespace mutil
