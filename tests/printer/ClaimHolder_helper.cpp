// Holds a claim lock as another process would: takes the named lock in the
// given system folder, writes "<folder>/held" and sleeps until killed (at
// most a minute). Arguments: system folder (with trailing '/'), lock name.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "MPaths.h"
#include "MSemg.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    mutil::MPaths::set(mutil::MPaths::SystemFolder, argv[1]);
    std::string name = argv[2];
    std::wstring wname(name.begin(), name.end());
    try {
        mutil::MSemg lock(wname.c_str());
        if (lock.Lock(0) != 2)
            return 3;
        std::string marker = std::string(argv[1]) + "held";
        FILE* f = std::fopen(marker.c_str(), "w");
        if (!f)
            return 4;
        std::fclose(f);
        std::this_thread::sleep_for(std::chrono::seconds(60));
    } catch (...) {
        return 5;
    }
    return 0;
}
