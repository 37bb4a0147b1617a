// A second host process on the same printer: opens it through the loaded
// library and tries to claim it. Arguments: system folder (with trailing
// '/'), printer address, and "held" (another process holds the claim) or
// "free" (the claim is to be had). Exit 0 when every answer was right;
// otherwise the number of the first wrong step, with the reason printed.
#include <chrono>
#include <cstdio>
#include <string>

#include "MPaths.h"
#include "TestHost.h"

namespace {

int fail(int step, const char* what, long got)
{
    std::printf("step %d: %s, got %ld\n", step, what, got);
    return step;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 100;
    const std::string folder = argv[1];
    const std::string address = argv[2];
    const std::string mode = argv[3];

    upostest::TestHost host;
    if (!host.loaded()) {
        std::printf("%s\n", host.error().c_str());
        return 101;
    }
    host.setPath(mutil::MPaths::SystemFolder, folder);
    upostest::HostConfig config =
        upostest::ethernetPrinterConfig(L"OLM-Orvel", std::wstring(address.begin(), address.end()));
    auto claim = host.fn<long (*)(long)>("CClaimDevice");
    auto clearOutput = host.fn<long (*)()>("CClearOutput");
    auto close = host.fn<long (*)()>("CClose");
    if (!claim || !clearOutput || !close)
        return 102;

    long r = host.open(L"Ptr", config);
    if (r != 0)
        return fail(1, "open", r);

    if (mode == "held") {
        if ((r = claim(0)) != 112)
            return fail(2, "claim(0) while held elsewhere", r);
        const auto start = std::chrono::steady_clock::now();
        if ((r = claim(300)) != 112)
            return fail(3, "claim(300) while held elsewhere", r);
        const long waited = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (waited < 250)
            return fail(4, "claim(300) gave up early (ms)", waited);
        if ((r = claim(-2)) != 106)
            return fail(5, "claim(-2)", r);
        if ((r = clearOutput()) != 103)
            return fail(6, "ClearOutput unclaimed", r);
    } else {
        if ((r = claim(0)) != 0)
            return fail(7, "claim(0) once free", r);
    }
    if ((r = close()) != 0)
        return fail(8, "close", r);
    host.release();
    return 0;
}
