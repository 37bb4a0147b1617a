#pragma once

namespace upostest {

// Threads of this process right now (entries of /proc/self/task), for
// tests that check no worker thread is left behind.
class ThreadCount {
public:
    static int now();
    // Polls until the count is at most limit or timeoutMs passed; returns
    // the last count seen. Threads end asynchronously after a stop.
    static int waitAtMost(int limit, int timeoutMs = 10000);
};

} // namespace upostest
