// Takes a claim lock in a process of its own, for the cross-process tests.
// Usage: foundation_MSemg_helper <system folder> <name> <mode> <lock ms> [release ms]
//   hold          take it within lock ms, report, then wait to be killed
//   hold-exit     take it, report, exit without releasing
//   hold-release  take it, report, release after release ms, report, wait to be killed
// Reports go to <system folder><name>.state as one line, written whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <unistd.h>

#include "MException.h"
#include "MPaths.h"
#include "MSynch.h"
#include "MTimer.h"

namespace {

void report(const std::string& file, const char* text)
{
    std::string tmp = file + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        std::exit(3);
    std::fputs(text, f);
    std::fclose(f);
    std::rename(tmp.c_str(), file.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    mutil::MPaths::set(mutil::MPaths::SystemFolder, argv[1]);
    std::wstring name;
    for (const char* p = argv[2]; *p; ++p)
        name += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    const std::string mode = argv[3];
    const std::string state = std::string(argv[1]) + argv[2] + ".state";
    try {
        mutil::MSemg lock(name.c_str());
        int r = lock.Lock(std::strtoul(argv[4], nullptr, 10));
        report(state, r == 2 ? "locked\n" : "timeout\n");
        if (r != 2)
            return 1;
        if (mode == "hold-exit")
            return 0;
        if (mode == "hold-release") {
            mutil::MTimer::Sleep(argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 100);
            lock.Unlock();
            report(state, "released\n");
        }
        for (;;)
            pause();
    } catch (mutil::MException* e) {
        report(state, "failed\n");
        delete e;
        return 1;
    }
}
