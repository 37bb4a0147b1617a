// A host in C++, built against the installed headers through the CMake
// package: without a printer object every method answers 101.
#include <cstdio>

#include <uposdevice.h>

int main()
{
    const long rc = CClaimDevice(0);
    std::printf("CClaimDevice without an open printer -> %ld\n", rc);
    return rc == 101 ? 0 : 1;
}
