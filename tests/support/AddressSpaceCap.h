#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace upostest {

// Runs check in a child process whose address space may grow by headroom
// bytes beyond what it already uses, and gives back its result: the exit
// code check returned, 98 when it threw, 100 when the cap could not be set,
// negative when the child could not run or did not exit. The sanitizers'
// shadow memory does not fit under such a cap: skip these cases there.
inline int underAddressSpaceCap(size_t headroom, const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        long pages = 0;
        if (FILE* f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            fclose(f);
        }
        const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + headroom;
        struct rlimit lim = {cap, cap};
        if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
            _exit(100);
        int rc = 99;
        try {
            rc = check();
        } catch (...) {
            rc = 98;
        }
        _exit(rc);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

} // namespace upostest
