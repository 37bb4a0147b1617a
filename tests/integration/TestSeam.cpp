// Built only into libuposdevice_testing.so, the copy of the library that the
// integration tests load: it lets them point the fixed paths at a temporary
// folder and answer the parallel port's status request. The product library
// has no such entry point.
#include <atomic>
#include <cerrno>

#include "MIOParallel.h"
#include "uposdevice_types.h"
#include "MPaths.h"

namespace {

std::atomic<int> g_parallelReply{-1};
std::atomic<unsigned long> g_parallelRequest{0};

int parallelStatus(int, unsigned long request, int* status)
{
    g_parallelRequest = request;
    const int reply = g_parallelReply.load();
    if (reply < 0) {
        errno = EIO;
        return -1;
    }
    *status = reply;
    return 0;
}

} // namespace

UPOS_EXPORT void uposTestSetPath(int id, const char* value) {
    if (id < 0 || id >= mutil::MPaths::Count || !value)
        return;
    mutil::MPaths::set(static_cast<mutil::MPaths::Id>(id), value);
}

UPOS_EXPORT void uposTestResetPaths() { mutil::MPaths::reset(); }

// The parallel port's status request answered here: a value of 0 or more is
// the driver's status word, -1 a request that fails, -2 the system's own
// request again.
UPOS_EXPORT void uposTestSetParallelStatus(int value) {
    if (value == -2) {
        MIOParallel::setStatusRequest(nullptr);
        return;
    }
    g_parallelReply = value;
    MIOParallel::setStatusRequest(&parallelStatus);
}

// The request number last asked through uposTestSetParallelStatus's stand-in; 0 for none.
UPOS_EXPORT unsigned long uposTestParallelStatusRequest() { return g_parallelRequest.load(); }
