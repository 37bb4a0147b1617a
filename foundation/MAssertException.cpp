/*
 * Supplies MException with the fixed label Failed Assertion for the thrower's message.
 */
#include "MAssertException.h"

namespace mutil {

MAssertException::MAssertException(const char* source, const char* message, int line)
    : MException(source, "Failed Assertion", message, line)
{
}

MAssertException::~MAssertException() = default;

} // namespace mutil
