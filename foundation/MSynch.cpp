/*
 * Base wait object that waits for nothing and reports a time-out at once.
 */
#include "MSynch.h"

namespace mutil {

_SECURITY_ATTRIBUTES* MGetNullDacl() { return nullptr; }

MSynch::~MSynch() = default;

int MSynch::Wait(unsigned long) { return 0; }

void MSynch::CloseHandle() {}

} // namespace mutil
