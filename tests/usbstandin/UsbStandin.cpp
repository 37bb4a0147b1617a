// Stand-in USB library for the tests. It answers the entry points the
// transport loads over one simulated bus; the printer behind its bulk
// endpoints is a printer simulator. Built with the soname of the real
// library so that a test process that links it gets it from the loader's
// lookup by name; never installed.
#include <usb.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MIOUsb_linux.h"
#include "PrinterSimulator.h"
#include "UsbStandin.h"

// Implements the USB library's C entry points over one shared state, with control functions
// through which tests shape the bus, arm faults and read counts and logs. A transport finds a
// device through the bus list, opens a handle, and its bulk writes then feed the printer
// simulator, whose replies and status come back through bulk reads. Calls from any thread meet at
// one mutex, which is released before anything that waits or connects the simulator, so a blocked
// read does not hold up a write. The macro gives each entry point C linkage and default
// visibility, so it can be looked up by its plain name.
#define STANDIN_API extern "C" __attribute__((visibility("default")))

// A handle is nothing but its device. Whether it is open is decided by membership in State::live,
// so a stale pointer can be checked without following it.
struct usb_dev_handle {
    struct usb_device* device;
};

namespace {

// Bounds the memory a long run of polls can use. Transfers beyond it still work but are no longer
// logged.
const int kLogLimit = 200000;

// One device with the descriptors the library would have read from it.
struct BuiltDevice {
    // The members point at one another, so a built device must stay at its address. It is
    // therefore held by unique_ptr and never copied.
    struct usb_device device;
    usb_config_descriptor config;
    usb_interface iface;
    usb_interface_descriptor alt;
    usb_endpoint_descriptor endpoints[8];
    // Endpoint addresses in descriptor order; the index in here decides an endpoint's role.
    std::vector<std::uint8_t> addresses;
};

struct BuiltBus {
    usb_bus bus;
    std::vector<std::unique_ptr<BuiltDevice>> devices;
};

// Everything the entry points share, guarded by m. Functions whose names end in Locked expect the
// caller to hold it.
struct State {
    std::mutex m;
    std::unique_ptr<psim::PrinterSimulator> sim;
    // Every bus list ever handed out stays valid: the transport keeps
    // pointers into it.
    std::vector<std::unique_ptr<BuiltBus>> buses;
    // The newest entry of buses, and the one shown to callers.
    BuiltBus* current = nullptr;
    std::map<std::string, int> calls;
    std::vector<StandinTransfer> log;
    std::set<usb_dev_handle*> live;
    int failOpens = 0;
    // Number of coming writes that end with shortResult.
    int shortWrites = 0;
    int shortResult = 0;
    bool unplugged = false;
    // True takes the status from the simulator at each read, false takes the fixed bytes in
    // status.
    bool statusFromState = true;
    psim::Bytes status;
    // The part of a reply that did not fit the caller's buffer, kept for the next read.
    psim::Bytes pendingData;
};

State& st()
{
    // Never destroyed: reader threads may still call in while the process
    // exits.
    static State* const s = new State();
    return *s;
}

// The mutex is not recursive, so code that already holds it must use this and not count().
void countLocked(State& s, const char* name)
{
    ++s.calls[name];
}

void count(const char* name)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    countLocked(s, name);
}

psim::PrinterSimulator& simLocked(State& s)
{
    if (!s.sim)
        s.sim.reset(new psim::PrinterSimulator(psim::Family::Receipt));
    return *s.sim;
}

// Builds a bus with n linked devices and makes it the current one. Older buses are kept, so
// handles opened on them go on working. With n of 0 the bus exists but its device list is null.
void buildLocked(State& s, const StandinDevice* devices, int n)
{
    std::unique_ptr<BuiltBus> bus(new BuiltBus());
    std::memset(&bus->bus, 0, sizeof bus->bus);
    std::strcpy(bus->bus.dirname, "001");
    struct usb_device* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const StandinDevice& d = devices[i];
        std::unique_ptr<BuiltDevice> b(new BuiltDevice());
        std::memset(&b->device, 0, sizeof b->device);
        std::memset(&b->config, 0, sizeof b->config);
        std::memset(&b->iface, 0, sizeof b->iface);
        std::memset(&b->alt, 0, sizeof b->alt);
        std::memset(b->endpoints, 0, sizeof b->endpoints);
        // Kept within the fixed descriptor array: a count of 9 becomes 8, a negative one 0.
        int eps = d.endpointCount < 0 ? 0 : (d.endpointCount > 8 ? 8 : d.endpointCount);
        for (int e = 0; e < eps; ++e) {
            // The fields of a standard endpoint descriptor: 7 bytes long, descriptor type 5,
            // transfer type 2 for bulk.
            b->endpoints[e].bLength = 7;
            b->endpoints[e].bDescriptorType = 5;
            b->endpoints[e].bEndpointAddress = d.endpoints[e];
            b->endpoints[e].bmAttributes = 2;
            b->endpoints[e].wMaxPacketSize = 64;
            b->addresses.push_back(d.endpoints[e]);
        }
        b->alt.bNumEndpoints = static_cast<std::uint8_t>(eps);
        b->alt.endpoint = eps ? b->endpoints : nullptr;
        b->iface.altsetting = &b->alt;
        b->iface.num_altsetting = 1;
        b->config.bNumInterfaces = 1;
        b->config.interface = &b->iface;
        b->device.descriptor.idVendor = d.idVendor;
        b->device.descriptor.bcdDevice = d.bcdDevice;
        b->device.descriptor.bNumConfigurations = d.withConfig ? 1 : 0;
        // A null configuration stands for a device whose descriptors could not be read.
        b->device.config = d.withConfig ? &b->config : nullptr;
        b->device.bus = &bus->bus;
        b->device.devnum = static_cast<std::uint8_t>(i + 1);
        std::snprintf(b->device.filename, sizeof b->device.filename, "%03d", i + 1);
        b->device.prev = prev;
        if (prev)
            prev->next = &b->device;
        else
            bus->bus.devices = &b->device;
        prev = &b->device;
        // Moves only the owning pointer, so the list links and prev stay valid.
        bus->devices.push_back(std::move(b));
    }
    s.current = bus.get();
    s.buses.push_back(std::move(bus));
}

StandinDevice defaultDevice()
{
    StandinDevice d;
    std::memset(&d, 0, sizeof d);
    d.idVendor = MIOUsb_linux::kPrinterVendorId;
    d.bcdDevice = 3;
    d.endpointCount = 3;
    d.endpoints[0] = 0x01;
    d.endpoints[1] = 0x82;
    d.endpoints[2] = 0x83;
    d.withConfig = 1;
    return d;
}

// Lets the library work in a process that has never called standin_reset.
void ensureBusLocked(State& s)
{
    if (!s.current) {
        StandinDevice d = defaultDevice();
        buildLocked(s, &d, 1);
    }
}

void logLocked(State& s, int write, int ep, int size, int timeout, int result)
{
    if (static_cast<int>(s.log.size()) < kLogLimit)
        s.log.push_back({write, ep, size, timeout, result});
}

// Index of ep among the device's endpoints, -1 when it has none such.
int endpointIndex(const usb_dev_handle* h, int ep)
{
    // Searches every bus built so far, because a handle may belong to a device from before the
    // last bus change. The caller holds the mutex and has checked that h is live, as h is followed
    // here.
    for (auto& bus : st().buses)
        for (auto& d : bus->devices)
            if (&d->device == h->device)
                for (size_t i = 0; i < d->addresses.size(); ++i)
                    if (d->addresses[i] == ep)
                        return static_cast<int>(i);
    return -1;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points the transport uses

STANDIN_API void usb_init(void)
{
    count("usb_init");
}

STANDIN_API int usb_find_busses(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    countLocked(s, "usb_find_busses");
    ensureBusLocked(s);
    return 1;
}

STANDIN_API int usb_find_devices(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    countLocked(s, "usb_find_devices");
    ensureBusLocked(s);
    return static_cast<int>(s.current->devices.size());
}

STANDIN_API struct usb_bus* usb_get_busses(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    countLocked(s, "usb_get_busses");
    ensureBusLocked(s);
    return &s.current->bus;
}

STANDIN_API usb_dev_handle* usb_open(struct usb_device* dev)
{
    State& s = st();
    psim::PrinterSimulator* sim;
    usb_dev_handle* h;
    {
        std::lock_guard<std::mutex> l(s.m);
        countLocked(s, "usb_open");
        if (!dev)
            return nullptr;
        // Each refused open uses up one armed failure and still counts as a call. The unplugged
        // flag has no effect here; it acts on transfers.
        if (s.failOpens > 0) {
            --s.failOpens;
            return nullptr;
        }
        h = new usb_dev_handle{dev};
        s.live.insert(h);
        sim = &simLocked(s);
        // Only the first open handle connects the simulator. Further ones share the connection.
        if (s.live.size() > 1)
            return h;
    }
    sim->onConnected();
    return h;
}

STANDIN_API int usb_close(usb_dev_handle* h)
{
    State& s = st();
    psim::PrinterSimulator* sim;
    {
        std::lock_guard<std::mutex> l(s.m);
        countLocked(s, "usb_close");
        // An unknown or already closed handle is found out by its address alone and never
        // followed.
        auto it = s.live.find(h);
        if (it == s.live.end())
            return -EBADF;
        s.live.erase(it);
        delete h;
        if (!s.live.empty())
            return 0;
        // With the last handle gone, the rest of an old reply must not turn up after the next
        // open.
        s.pendingData.clear();
        sim = &simLocked(s);
    }
    sim->onDisconnected();
    return 0;
}

STANDIN_API int usb_bulk_write(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout)
{
    State& s = st();
    psim::PrinterSimulator* sim;
    int n = size;
    {
        std::lock_guard<std::mutex> l(s.m);
        countLocked(s, "usb_bulk_write");
        int result = 0;
        // The handle is checked first because the endpoint lookup follows it. A write that fails
        // one of these checks uses up no armed short write.
        if (!s.live.count(h))
            result = -EBADF;
        else if (s.unplugged)
            result = -ENODEV;
        else if (endpointIndex(h, ep) < 0 || (ep & USB_ENDPOINT_DIR_MASK) != USB_ENDPOINT_OUT)
            result = -EPIPE;
        else if (size < 0 || (size > 0 && !bytes))
            result = -EINVAL;
        if (result != 0) {
            logLocked(s, 1, ep, size, timeout, result);
            return result;
        }
        if (s.shortWrites > 0) {
            --s.shortWrites;
            if (s.shortResult < 0) {
                logLocked(s, 1, ep, size, timeout, s.shortResult);
                return s.shortResult;
            }
            // Takes no more than was offered: a shortResult of 100 for a 1024-byte block gives
            // 100, one of 2000 gives 1024.
            n = s.shortResult < size ? s.shortResult : size;
        }
        sim = &simLocked(s);
        logLocked(s, 1, ep, size, timeout, n);
    }
    // Waits without the mutex, so status reads go on while the printer is stuck.
    if (sim->readPace().paused) {
        // A stuck printer takes nothing within the time-out.
        sleepMs(timeout);
        return -ETIMEDOUT;
    }
    sim->feed(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(n));
    return n;
}

STANDIN_API int usb_bulk_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout)
{
    State& s = st();
    psim::PrinterSimulator* sim;
    int index;
    {
        std::lock_guard<std::mutex> l(s.m);
        countLocked(s, "usb_bulk_read");
        int result = 0;
        // Index 0 is the output, 1 the data input, 2 and up are status inputs. A handle that is
        // not live gets -1 and is not looked up.
        index = s.live.count(h) ? endpointIndex(h, ep) : -1;
        if (!s.live.count(h))
            result = -EBADF;
        else if (s.unplugged)
            result = -ENODEV;
        else if (index < 1 || (ep & USB_ENDPOINT_DIR_MASK) != USB_ENDPOINT_IN)
            result = -EPIPE;
        else if (size <= 0 || !bytes)
            result = -EINVAL;
        if (result != 0) {
            logLocked(s, 0, ep, size, timeout, result);
            return result;
        }
        sim = &simLocked(s);
        if (index >= 2) {
            // A status read answers at once and repeats the same bytes until the state changes.
            // Filtering repeats is left to the caller.
            psim::Bytes status = s.statusFromState ? sim->automaticStatus() : s.status;
            if (!status.empty()) {
                int n = static_cast<int>(status.size()) < size ? static_cast<int>(status.size()) : size;
                std::memcpy(bytes, status.data(), static_cast<size_t>(n));
                logLocked(s, 0, ep, size, timeout, n);
                return n;
            }
            logLocked(s, 0, ep, size, timeout, -ETIMEDOUT);
        } else if (!s.pendingData.empty()) {
            int n = static_cast<int>(s.pendingData.size()) < size ? static_cast<int>(s.pendingData.size()) : size;
            std::memcpy(bytes, s.pendingData.data(), static_cast<size_t>(n));
            psim::Bytes given(s.pendingData.begin(), s.pendingData.begin() + n);
            s.pendingData.erase(s.pendingData.begin(), s.pendingData.begin() + n);
            logLocked(s, 0, ep, size, timeout, n);
            sim->recordSent(given);
            return n;
        }
    }
    // No status to give: the time-out is served here, after the mutex has been released.
    if (index >= 2) {
        sleepMs(timeout);
        return -ETIMEDOUT;
    }
    psim::Bytes chunk;
    int n = -ETIMEDOUT;
    // May block for the whole time-out, so the mutex is not held. A time-out of zero or less only
    // looks for output that is ready.
    if (sim->waitOutput(chunk, std::chrono::milliseconds(timeout > 0 ? timeout : 0)) && !chunk.empty()) {
        n = static_cast<int>(chunk.size()) < size ? static_cast<int>(chunk.size()) : size;
        std::memcpy(bytes, chunk.data(), static_cast<size_t>(n));
        psim::Bytes given(chunk.begin(), chunk.begin() + n);
        std::lock_guard<std::mutex> l(s.m);
        // With a chunk of 3 bytes and a buffer of 2, two are returned and recorded as sent, and
        // the third waits here for the next read.
        s.pendingData.insert(s.pendingData.end(), chunk.begin() + n, chunk.end());
        sim->recordSent(given);
    }
    // The lock taken inside the block above has ended, so this does not lock twice. Logging after
    // the wait puts data reads in the log in order of completion.
    std::lock_guard<std::mutex> l(s.m);
    logLocked(s, 0, ep, size, timeout, n);
    return n;
}

// ---------------------------------------------------------------------------
// Entry points that must exist but that the transport never calls

STANDIN_API int usb_claim_interface(usb_dev_handle*, int)
{
    // The call is counted before it is refused, so a test can prove that it never happened.
    count("usb_claim_interface");
    return -EPERM;
}

STANDIN_API int usb_release_interface(usb_dev_handle*, int)
{
    count("usb_release_interface");
    return -EPERM;
}

STANDIN_API struct usb_device* usb_device(usb_dev_handle* h)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    countLocked(s, "usb_device");
    // The handle is followed only if it is live; otherwise the answer is null.
    return s.live.count(h) ? h->device : nullptr;
}

#ifndef STANDIN_WITHOUT_CLEAR_HALT
// Building with STANDIN_WITHOUT_CLEAR_HALT leaves this symbol out, which gives a library that
// lacks one entry point.
STANDIN_API int usb_clear_halt(usb_dev_handle*, unsigned int)
{
    count("usb_clear_halt");
    return -EPERM;
}
#endif

STANDIN_API int usb_control_msg(usb_dev_handle*, int, int, int, int, char*, int, int)
{
    count("usb_control_msg");
    return -EPERM;
}

STANDIN_API int usb_get_descriptor(usb_dev_handle*, unsigned char, unsigned char, void*, int)
{
    count("usb_get_descriptor");
    return -EPERM;
}

// ---------------------------------------------------------------------------
// Control

STANDIN_API psim::PrinterSimulator* standin_simulator(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    // The pointer is good until the next standin_reset, which destroys this simulator.
    return &simLocked(s);
}

// Returns to one default device, a new simulator, and no counts, log or armed faults. Open handles
// are not closed, so a test has to destroy its transport before it resets.
STANDIN_API void standin_reset(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    s.sim.reset(new psim::PrinterSimulator(psim::Family::Receipt));
    StandinDevice d = defaultDevice();
    buildLocked(s, &d, 1);
    s.calls.clear();
    s.log.clear();
    s.failOpens = 0;
    s.shortWrites = 0;
    s.shortResult = 0;
    s.unplugged = false;
    s.statusFromState = true;
    s.status.clear();
    s.pendingData.clear();
}

STANDIN_API void standin_set_devices(const StandinDevice* devices, int count)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    // The descriptions are copied into a new bus, so the caller's array may go away. A null array
    // gives an empty bus.
    buildLocked(s, devices, devices ? count : 0);
}

STANDIN_API void standin_set_status(const std::uint8_t* bytes, int count)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    // A negative count returns to the simulator's own status. A count of 0 fixes an empty status,
    // and status reads then time out.
    s.statusFromState = count < 0;
    s.status.assign(bytes && count > 0 ? bytes : nullptr, bytes && count > 0 ? bytes + count : nullptr);
}

STANDIN_API void standin_fail_opens(int count)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    s.failOpens = count;
}

STANDIN_API void standin_short_writes(int count, int transferred)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    // A negative transferred is returned as the error code, other values as the number of bytes
    // taken.
    s.shortWrites = count;
    s.shortResult = transferred;
}

STANDIN_API void standin_unplugged(int on)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    // Transfers on open handles fail with -ENODEV while this is set. The handles stay open until
    // the caller closes them.
    s.unplugged = on != 0;
}

STANDIN_API int standin_calls(const char* name)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    auto it = s.calls.find(name ? name : "");
    // A name that was never called since the last reset gives 0, not an error.
    return it == s.calls.end() ? 0 : it->second;
}

STANDIN_API int standin_transfers(StandinTransfer* out, int max)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    int n = static_cast<int>(s.log.size());
    for (int i = 0; out && i < max && i < n; ++i)
        out[i] = s.log[static_cast<size_t>(i)];
    // The total in the log, whatever max was, so a call with a null buffer tells how much room is
    // needed.
    return n;
}

STANDIN_API int standin_open_handles(void)
{
    State& s = st();
    std::lock_guard<std::mutex> l(s.m);
    return static_cast<int>(s.live.size());
}
