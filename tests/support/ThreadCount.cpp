/*
 * Counts the entries of /proc/self/task that do not start with a dot, and polls that count every
 * 10 ms until it is low enough or the time is used up.
 */
#include "ThreadCount.h"

#include <dirent.h>
#include <time.h>

namespace upostest {

int ThreadCount::now()
{
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.')
            ++n;
    }
    closedir(d);
    return n;
}

int ThreadCount::waitAtMost(int limit, int timeoutMs)
{
    int n = now();
    for (int waited = 0; n > limit && waited < timeoutMs; waited += 10) {
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
        n = now();
    }
    return n;
}

} // namespace upostest
