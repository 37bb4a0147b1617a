#pragma once

#include "MClassRef.h"

namespace mutil {

// Counted handle to a heap byte buffer: like MClassRef, but the last
// release frees the buffer's bytes before deleting the buffer.
template <class T>
using MBufClassRef = MClassRef<T, true>;

} // namespace mutil
