// upos-demo: a host in miniature. It starts the printer simulator on a
// loopback address (or talks to a printer of yours), loads the library with
// dlopen, finds the exported functions by name, registers its callbacks,
// opens a receipt printer with the pairs of a jpos.xml entry, claims and
// enables it, prints a short receipt and shows what the printer got.
//
//   upos-demo [--config FILE] [--name ENTRY] [--address 127.0.0.2]
//             [--printer ADDRESS] [--library PATH] [--system-folder DIR]
//
// --config   the jpos.xml file (default: the sample configuration)
// --name     its entry (default DemoPrinter)
// --address  where the demo's own simulator listens (port 9100)
// --printer  a real printer's address instead of the simulator
// --library  the library to load (default: libuposdevice.so beside the demo)
// --system-folder  where the claim lock keeps its key files instead of the
//            library's own folder; only a testing build of the library
//            (libuposdevice_testing.so) can be told so.
//
// Exit status 0 when the receipt came through.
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

#include "MConfigData.h"
#include "MRegistry.h"
#include "PrinterSimulator.h"
#include "ReceiptView.h"
#include "SimTcpServer.h"
#include "uposdevice_types.h"

namespace {

// The system folder's id in the testing library's path table.
const int kSystemFolderPath = 0;
const char* const kProductLibrary = "libuposdevice.so";
// Where the product library keeps its claim-lock key files.
const char* const kClaimLockFolder = "/etc/";
const char* const kDefaultEntry = "DemoPrinter";

struct Options {
    std::string library;
    std::string config;
    std::string entry = kDefaultEntry;
    std::string address = "127.0.0.2";
    std::string printer;       // empty: the demo's own simulator
    std::string systemFolder;  // empty: the library's own folder
};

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
        // Only a testing build has the path seam; the product library has not.
        setPath = reinterpret_cast<void (*)(int, const char*)>(dlsym(handle, "uposTestSetPath"));
        resetPaths = reinterpret_cast<void (*)()>(dlsym(handle, "uposTestResetPaths"));
        return find(sueWithCallback, "CSueWithCallback") & find(oceWithCallback, "COceWithCallback") &
               find(eeWithCallback, "CEeWithCallback") & find(open, "COpen") & find(openResult, "CGetOpenResult") &
               find(claim, "CClaimDevice") & find(setDeviceEnabled, "CSetDeviceEnabled") &
               find(setPowerNotify, "CSetPowerNotify") & find(resultCode, "CGetResultCode") &
               find(printNormal, "CPrintNormal") & find(close, "CClose") &
               find(releaseResource, "CReleaseResource");
    }
    bool hasPathSeam() const { return setPath && resetPaths; }
};

// The claim lock's semaphores outlive the process. With a folder of its
// own the demo removes those of the key files it finds there.
void removeSemaphores(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const key_t key = ftok((dir + "/" + name).c_str(), 'a');
            if (key != -1) {
                const int id = semget(key, 1, 0);
                if (id != -1)
                    semctl(id, 0, IPC_RMID);
            }
        }
        closedir(d);
    }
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

// The pairs of one jpos.xml entry, read as the library's own reader reads
// them, with the printer's address put in.
bool readEntry(const Options& o, const std::string& address, std::vector<std::wstring>& texts)
{
    std::wstring entry = wide(o.entry);
    mutil::MRegistry reg;
    reg.setDeviceName(&entry[0]);
    mutil::MConfigData config;
    if (!config.read(&reg, o.config.c_str())) {
        std::fprintf(stderr, "upos-demo: no entry \"%s\" in %s\n", o.entry.c_str(), o.config.c_str());
        return false;
    }
    config.add(L"EthIPAddr", wide(address), 1);
    for (const auto& pair : config.pairs()) {
        texts.push_back(pair.first);
        texts.push_back(pair.second);
    }
    return true;
}

int run(const Options& o)
{
    const std::string address = o.printer.empty() ? o.address : o.printer;
    std::vector<std::wstring> texts;
    if (!readEntry(o, address, texts))
        return 2;

    Library lib;
    if (!lib.load(o.library))
        return 2;
    if (!o.systemFolder.empty() && !lib.hasPathSeam()) {
        std::fprintf(stderr,
                     "upos-demo: %s keeps its claim-lock files in %s and cannot be told another folder; "
                     "--system-folder needs a testing build of the library (libuposdevice_testing.so)\n",
                     o.library.c_str(), kClaimLockFolder);
        return 2;
    }
    if (o.systemFolder.empty() && access(kClaimLockFolder, W_OK) != 0)
        std::fprintf(stderr, "upos-demo: note: the claim lock keeps its key files in %s, which this user cannot "
                             "write; the claim will fail unless the key file is already there\n",
                     kClaimLockFolder);

    psim::PrinterSimulator sim(psim::Family::Receipt);
    std::unique_ptr<psim::SimTcpServer> server;
    if (o.printer.empty()) {
        try {
            // Another run may still hold the address for a moment.
            server.reset(new psim::SimTcpServer(sim, address, 9100, std::chrono::seconds(60)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "upos-demo: simulator on %s: %s\n", address.c_str(), e.what());
            return 2;
        }
        std::printf("Printer simulator listening on %s:9100\n", address.c_str());
    } else {
        std::printf("Printer at %s:9100\n", address.c_str());
    }

    if (!o.systemFolder.empty())
        lib.setPath(kSystemFolderPath, (o.systemFolder + "/").c_str());
    lib.sueWithCallback(onStatus);
    lib.oceWithCallback(onOutputComplete);
    lib.eeWithCallback(onError);

    std::vector<_XmlMap> pairs;
    for (size_t i = 0; i < texts.size(); i += 2)
        pairs.push_back(_XmlMap{&texts[i][0], &texts[i + 1][0]});

    bool ok = true;
    std::wstring name = wide(o.entry);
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
    if (!o.systemFolder.empty()) {
        lib.resetPaths();
        removeSemaphores(o.systemFolder);
    }
    if (!ok && o.systemFolder.empty() && access(kClaimLockFolder, W_OK) != 0)
        std::fprintf(stderr, "upos-demo: the claim lock needs to write its key file in %s: run as root\n",
                     kClaimLockFolder);
    if (!server) {
        std::printf("\n%s\n", ok ? "Receipt sent." : "The receipt did not go out.");
        return ok ? 0 : 1;
    }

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

// The first of the candidates that exists: the build tree keeps shared
// objects in ../lib, an installation in its library folder.
std::string firstExisting(const std::vector<std::string>& candidates)
{
    for (const std::string& c : candidates)
        if (access(c.c_str(), R_OK) == 0)
            return c;
    return candidates.back();
}

int usage()
{
    std::fprintf(stderr, "usage: upos-demo [--config FILE] [--name ENTRY] [--address 127.0.0.2] [--printer ADDRESS]\n"
                         "                 [--library PATH] [--system-folder DIR]\n");
    return 2;
}

int main(int argc, char** argv)
{
    Options o;
    o.library = firstExisting({besideExecutable(std::string("../lib/") + kProductLibrary),
                               besideExecutable(std::string("../" UPOS_DEMO_LIBDIR "/") + kProductLibrary),
                               kProductLibrary});
    o.config = firstExisting({besideExecutable("../" UPOS_DEMO_DATADIR "/uposdevice/jpos.xml"), UPOS_DEMO_SAMPLE});
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--library")
            o.library = value;
        else if (arg == "--config")
            o.config = value;
        else if (arg == "--name")
            o.entry = value;
        else if (arg == "--address")
            o.address = value;
        else if (arg == "--printer")
            o.printer = value;
        else if (arg == "--system-folder")
            o.systemFolder = value;
        else
            return usage();
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upos-demo: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "upos-demo: failed\n");
    }
    return 1;
}
