// Built only into libuposdevice_testing.so, the copy of the library that the
// integration tests load: it lets them point the fixed paths at a temporary
// folder. The product library has no such entry point.
#include "uposdevice_types.h"
#include "MPaths.h"

UPOS_EXPORT void uposTestSetPath(int id, const char* value) {
    if (id < 0 || id >= mutil::MPaths::Count || !value)
        return;
    mutil::MPaths::set(static_cast<mutil::MPaths::Id>(id), value);
}

UPOS_EXPORT void uposTestResetPaths() { mutil::MPaths::reset(); }
