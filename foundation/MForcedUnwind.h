#pragma once

// glibc ends a thread (pthread_exit, cancellation) by unwinding its stack
// with an exception of type abi::__forced_unwind that has no object. A
// handler that swallows it aborts the whole process, so every catch-all on
// its way is preceded by
//     catch (abi::__forced_unwind&) { throw; }
// and the function holding that handler is marked UPOS_PASSES_FORCED_UNWIND:
// the handler binds its reference to the missing object, which the
// sanitizer's null check would report (also where the function is inlined
// into one without the mark, hence noinline).
#include <cxxabi.h>

#define UPOS_PASSES_FORCED_UNWIND __attribute__((no_sanitize("null"), noinline))
