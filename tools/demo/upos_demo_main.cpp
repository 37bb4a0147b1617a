// upos-demo: a host in miniature. It starts the printer simulator on a
// loopback address, loads the library with dlopen, finds the exported
// functions by name, registers its callbacks, opens, claims and enables a
// receipt printer, prints a short receipt and shows what the printer got.
//
//   upos-demo [--library PATH] [--address 127.0.0.2]
//
// The claim lock keeps its key file in the system folder, "/etc/" in the
// product library. So that the demo needs neither root nor /etc, it loads
// the testing copy of the library (libuposdevice_testing.so, beside the
// demo's bin folder by default) and points that folder at a temporary one
// through the copy's seam uposTestSetPath. The semaphore and the folder are
// removed at the end. Exit status 0 when the receipt came through.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PrinterSimulator.h"
#include "ReceiptView.h"
#include "SimTcpServer.h"
#include "_XmlMap.h"
#include "EventStruct.h"

namespace {

// The system folder's id in the library's path table.
const int kSystemFolderPath = 0;
const char* const kTestingLibrary = "libuposdevice_testing.so";

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_events;

void record(const std::string& what)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_events.push_back(what);
    }
    g_changed.notify_all();
}

// The host's callbacks; they run on the library's event thread.
void onStatus(long status)
{
    record("status update " + std::to_string(status));
}

void onOutputComplete(long id)
{
    record("output complete " + std::to_string(id));
}

void onError(long rc, long ext, long locus, long* response)
{
    record("error " + std::to_string(rc) + "/" + std::to_string(ext) + " locus " + std::to_string(locus) +
           " response " + std::to_string(response ? *response : 0));
}

bool waitEvents(size_t n, int ms)
{
    std::unique_lock<std::mutex> g(g_lock);
    return g_changed.wait_for(g, std::chrono::milliseconds(ms), [n] { return g_events.size() >= n; });
}

std::string besideExecutable(const std::string& relative)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return relative;
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.find_last_of('/'));
    return dir + "/" + relative;
}

// The exported functions the demo calls, found by name.
struct Library {
    void* handle = nullptr;
    void (*setPath)(int, const char*) = nullptr;
    void (*resetPaths)() = nullptr;
    void (*sueWithCallback)(SueCallback) = nullptr;
    void (*oceWithCallback)(OceCallback) = nullptr;
    void (*eeWithCallback)(EeCallback) = nullptr;
    long (*open)(wchar_t*, _XmlMap*, int) = nullptr;
    long (*openResult)() = nullptr;
    long (*claim)(long) = nullptr;
    long (*setDeviceEnabled)(long) = nullptr;
    long (*setPowerNotify)(long) = nullptr;
    long (*resultCode)() = nullptr;
    long (*printNormal)(long, wchar_t*, long) = nullptr;
    long (*close)() = nullptr;
    void (*releaseResource)() = nullptr;

    template <typename F>
    bool find(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(dlsym(handle, name));
        if (!fn)
            std::fprintf(stderr, "upos-demo: %s not found in the library\n", name);
        return fn != nullptr;
    }

    bool load(const std::string& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "upos-demo: cannot load %s: %s\n", path.c_str(), dlerror());
            return false;
        }
        return find(setPath, "uposTestSetPath") & find(resetPaths, "uposTestResetPaths") &
               find(sueWithCallback, "CSueWithCallback") & find(oceWithCallback, "COceWithCallback") &
               find(eeWithCallback, "CEeWithCallback") & find(open, "COpen") & find(openResult, "CGetOpenResult") &
               find(claim, "CClaimDevice") & find(setDeviceEnabled, "CSetDeviceEnabled") &
               find(setPowerNotify, "CSetPowerNotify") & find(resultCode, "CGetResultCode") &
               find(printNormal, "CPrintNormal") & find(close, "CClose") &
               find(releaseResource, "CReleaseResource");
    }
};

// The claim lock's semaphores outlive the process; they go with the folder.
void removeFolder(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "/" + name;
            const key_t key = ftok(path.c_str(), 'a');
            if (key != -1) {
                const int id = semget(key, 1, 0);
                if (id != -1)
                    semctl(id, 0, IPC_RMID);
            }
            unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

long printText(Library& lib, const std::wstring& text)
{
    std::wstring copy = text;
    return lib.printNormal(2, &copy[0], static_cast<long>(copy.size()));
}

int run(const std::string& libraryPath, const std::string& address)
{
    char folder[] = "/tmp/upos-demo-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("upos-demo: mkdtemp");
        return 2;
    }
    const std::string systemFolder = std::string(folder) + "/";

    psim::PrinterSimulator sim(psim::Family::Receipt);
    std::unique_ptr<psim::SimTcpServer> server;
    try {
        // Another run may still hold the address for a moment.
        server.reset(new psim::SimTcpServer(sim, address, 9100, std::chrono::seconds(60)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upos-demo: simulator on %s: %s\n", address.c_str(), e.what());
        removeFolder(folder);
        return 2;
    }
    std::printf("Printer simulator listening on %s:9100\n", address.c_str());

    Library lib;
    if (!lib.load(libraryPath)) {
        removeFolder(folder);
        return 2;
    }
    lib.setPath(kSystemFolderPath, systemFolder.c_str());
    lib.sueWithCallback(onStatus);
    lib.oceWithCallback(onOutputComplete);
    lib.eeWithCallback(onError);

    const std::pair<std::wstring, std::wstring> options[] = {
        {L"Model", L"OLM-Orvel"},
        {L"IOType", L"Ethernet"},
        {L"IOPort", L"1"},
        {L"EthIPAddr", wide(address)},
        {L"OptionDefaultBitmapPrintTimes", L"one bitmap pixel per printer dot"},
        {L"OptionDefaultRecLetterQuality", L"false"},
        {L"OptionDefaultCharacterSet", L"437"},
        {L"OptionDefaultCutFormat", L"cut according to UPOS Specification"},
        {L"OptionDefaultBmpHalftoneProcMethod", L"1:BayerM3"},
        {L"OptionDefaultBmpHalftoneProcCtrs", L"0"},
        {L"OptionDefaultBmpHalftoneProcBrt", L"0"},
        {L"OptionDefaultBmpHalftoneProcThreshold", L"128"},
        {L"OptionDefaultCode128CodeSet", L"Code A"},
        {L"OptionNotEmpty", L"x"},
        {L"OptionRateOfTally", L"0"},
        {L"OptionLineWidth", L"80"},
        {L"OptionRecLineChars", L"42"},
        {L"OptionRecLineSpacing", L"30"},
        {L"OptionAsyncBlockSize", L"10"},
        {L"OptionLeftMargin", L"0"},
        {L"OptionRightMargin", L"0"},
        {L"OptionBarcodeWidth", L"2"},
    };
    std::vector<std::wstring> texts;
    for (const auto& o : options) {
        texts.push_back(o.first);
        texts.push_back(o.second);
    }
    std::vector<_XmlMap> pairs;
    for (size_t i = 0; i < texts.size(); i += 2)
        pairs.push_back(_XmlMap{&texts[i][0], &texts[i + 1][0]});

    bool ok = true;
    std::wstring name = L"DemoPrinter";
    long rc = lib.open(&name[0], pairs.data(), static_cast<int>(pairs.size()));
    std::printf("COpen -> %ld (OpenResult %ld)\n", rc, lib.openResult());
    ok = rc == 0;
    if (ok) {
        lib.setPowerNotify(1);
        rc = lib.claim(3000);
        std::printf("CClaimDevice(3000) -> %ld\n", rc);
        ok = rc == 0;
    }
    if (ok) {
        lib.setDeviceEnabled(1);
        rc = lib.resultCode();
        std::printf("CSetDeviceEnabled(1) -> ResultCode %ld\n", rc);
        ok = rc == 0;
        // Paper, cover and power arrive as the first status.
        waitEvents(3, 5000);
    }

    const size_t receiptStart = sim.receivedSize();
    if (ok) {
        const std::wstring esc(1, L'\x1b');
        const std::wstring receipt[] = {
            esc + L"|cA" + esc + L"|bC" + esc + L"|4CCORNER SHOP\n",
            esc + L"|cA12 Market Street\n",
            L"\n",
            L"Coffee" + esc + L"|rA2.50\n",
            L"Croissant" + esc + L"|rA1.80\n",
            esc + L"|uC" + L"Water" + esc + L"|rA0.90\n",
            esc + L"|bCTOTAL" + esc + L"|rA5.20\n",
            L"\n" + esc + L"|cAThank you!\n",
            esc + L"|3lF" + esc + L"|P",
        };
        for (const std::wstring& line : receipt) {
            rc = printText(lib, line);
            if (rc != 0) {
                std::printf("CPrintNormal -> %ld\n", rc);
                ok = false;
                break;
            }
        }
        if (ok)
            std::printf("CPrintNormal x %zu -> 0\n", sizeof receipt / sizeof receipt[0]);
    }
    const bool cut = ok && sim.waitFor(psim::hexBytes("1D 56 00"), std::chrono::seconds(10), receiptStart);

    if (lib.close)
        std::printf("CClose -> %ld\n", lib.close());
    lib.releaseResource();
    lib.resetPaths();
    removeFolder(folder);

    const std::vector<std::uint8_t> all = sim.received();
    const std::vector<std::uint8_t> receiptBytes(all.begin() + static_cast<long>(receiptStart), all.end());
    std::printf("\nBytes the printer received for the receipt (%zu):\n", receiptBytes.size());
    for (const std::string& line : ReceiptView::hexDump(receiptBytes))
        std::printf("%s\n", line.c_str());
    const ReceiptView view(receiptBytes);
    std::printf("\nAs the printer shows them:\n");
    for (const std::string& line : view.lines())
        std::printf("%s\n", line.c_str());
    std::printf("\nEvents the host received:\n");
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (const std::string& e : g_events)
            std::printf("  %s\n", e.c_str());
    }

    bool total = false;
    for (const std::string& line : view.lines())
        total = total || line.find("TOTAL") != std::string::npos;
    const bool done = ok && cut && total;
    std::printf("\n%s\n", done ? "Receipt printed." : "The receipt did not come through.");
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string library = besideExecutable(std::string("../lib/") + kTestingLibrary);
    std::string address = "127.0.0.2";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else {
            std::fprintf(stderr, "usage: upos-demo [--library PATH] [--address 127.0.0.2]\n");
            return 2;
        }
    }
    try {
        return run(library, address);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upos-demo: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "upos-demo: failed\n");
    }
    return 1;
}
