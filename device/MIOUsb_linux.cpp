#include "MIOUsb_linux.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "MPaths.h"

namespace {

// The library's bus and device lists are rebuilt by every search; two
// transports searching at once would walk lists being replaced.
std::mutex& searchLock()
{
    static std::mutex* const m = new std::mutex();
    return *m;
}

template <typename F>
bool lookUp(void* lib, const char* name, F& out)
{
    dlerror();
    void* p = dlsym(lib, name);
    if (!p)
        return false;
    out = reinterpret_cast<F>(p);
    return true;
}

} // namespace

const char* const MIOUsb_linux::driver_version = "libusb0.1.4";

MIOUsb_linux::MIOUsb_linux()
    : m_busList(nullptr),
      p_usb_open(nullptr),
      p_usb_close(nullptr),
      p_usb_bulk_write(nullptr),
      p_usb_bulk_read(nullptr),
      p_usb_claim_interface(nullptr),
      p_usb_release_interface(nullptr),
      p_usb_init(nullptr),
      p_usb_find_busses(nullptr),
      p_usb_find_devices(nullptr),
      p_usb_device(nullptr),
      p_usb_get_busses(nullptr),
      p_usb_clear_halt(nullptr),
      p_usb_control_msg(nullptr),
      p_usb_get_descriptor(nullptr),
      m_lib(nullptr),
      m_readTimeout(0),
      m_writeTimeout(0)
{
    std::memset(m_records, 0, sizeof m_records);
    usb_func_init();
}

MIOUsb_linux::~MIOUsb_linux()
{
    usb_func_uninit();
}

int MIOUsb_linux::usb_func_init()
{
    if (!m_lib) {
        std::string name = mutil::MPaths::get(mutil::MPaths::UsbLibrary);
        void* lib = dlopen(name.c_str(), RTLD_LAZY);
        if (!lib) {
            const char* e = dlerror();
            m_error = e ? e : "";
            std::string fallback = mutil::MPaths::get(mutil::MPaths::UsbLibraryFallback);
            lib = dlopen(fallback.c_str(), RTLD_LAZY);
            if (!lib) {
                e = dlerror();
                m_error = e ? e : "";
                return -1;
            }
        }
        bool all = lookUp(lib, "usb_open", p_usb_open) && lookUp(lib, "usb_close", p_usb_close) &&
                   lookUp(lib, "usb_bulk_write", p_usb_bulk_write) && lookUp(lib, "usb_bulk_read", p_usb_bulk_read) &&
                   lookUp(lib, "usb_claim_interface", p_usb_claim_interface) &&
                   lookUp(lib, "usb_get_descriptor", p_usb_get_descriptor) &&
                   lookUp(lib, "usb_release_interface", p_usb_release_interface) &&
                   lookUp(lib, "usb_init", p_usb_init) && lookUp(lib, "usb_find_busses", p_usb_find_busses) &&
                   lookUp(lib, "usb_find_devices", p_usb_find_devices) && lookUp(lib, "usb_device", p_usb_device) &&
                   lookUp(lib, "usb_get_busses", p_usb_get_busses) &&
                   lookUp(lib, "usb_clear_halt", p_usb_clear_halt) &&
                   lookUp(lib, "usb_control_msg", p_usb_control_msg);
        if (!all) {
            // Not kept half loaded: a later init would take the missing
            // entry points for found.
            const char* e = dlerror();
            m_error = e ? e : "missing entry point";
            m_lib = lib;
            usb_func_uninit();
            return -1;
        }
        m_lib = lib;
    }
    std::memset(m_records, 0, sizeof m_records);
    return 0;
}

void MIOUsb_linux::usb_func_uninit()
{
    if (m_lib)
        dlclose(m_lib);
    m_lib = nullptr;
    m_busList = nullptr;
    p_usb_open = nullptr;
    p_usb_close = nullptr;
    p_usb_bulk_write = nullptr;
    p_usb_bulk_read = nullptr;
    p_usb_claim_interface = nullptr;
    p_usb_release_interface = nullptr;
    p_usb_init = nullptr;
    p_usb_find_busses = nullptr;
    p_usb_find_devices = nullptr;
    p_usb_device = nullptr;
    p_usb_get_busses = nullptr;
    p_usb_clear_halt = nullptr;
    p_usb_control_msg = nullptr;
    p_usb_get_descriptor = nullptr;
}

usb_dev_handle* MIOUsb_linux::openDeviceByInternalID_Linux(unsigned long id)
{
    return OpenUSBPort(static_cast<int>(id));
}

usb_dev_handle* MIOUsb_linux::OpenUSBPort(int id)
{
    if (!m_lib)
        return nullptr;
    std::lock_guard<std::mutex> lock(searchLock());
    p_usb_init();
    p_usb_find_busses();
    p_usb_find_devices();
    m_busList = p_usb_get_busses();
    struct usb_device* found = nullptr;
    for (struct usb_bus* bus = m_busList; bus && !found; bus = bus->next)
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
            if (dev->descriptor.idVendor == kPrinterVendorId && dev->descriptor.bcdDevice == id) {
                found = dev;
                break;
            }
    if (!found)
        return nullptr;
    usb_dev_handle* handle = p_usb_open(found);
    if (!handle)
        return nullptr;
    if (get_usb_dev_pipes_addr(found, 0) != 0) {
        p_usb_close(handle);
        return nullptr;
    }
    return handle;
}

int MIOUsb_linux::get_usb_dev_pipes_addr(const struct usb_device* device, int record)
{
    if (record < 0 || record >= kRecords)
        return 1;
    DeviceRecord& r = m_records[record];
    std::memset(&r, 0, sizeof r);
    // Descriptors come from the device: check every level before use.
    if (!device || !device->config || device->descriptor.bNumConfigurations < 1)
        return 1;
    const struct usb_config_descriptor& config = device->config[0];
    if (!config.interface || config.bNumInterfaces < 1)
        return 1;
    const struct usb_interface& iface = config.interface[0];
    if (!iface.altsetting || iface.num_altsetting < 1)
        return 1;
    const struct usb_interface_descriptor& alt = iface.altsetting[0];
    if (alt.bNumEndpoints > 0 && !alt.endpoint)
        return 1;
    int n = alt.bNumEndpoints;
    if (n > kMaxEndpoints)
        n = kMaxEndpoints;
    for (int i = 0; i < n; ++i)
        r.endpoints[r.count++] = alt.endpoint[i].bEndpointAddress;
    if (r.count < 3)
        return 2;
    // Descriptor order alone decides: write, data in, status.
    r.writeEp = r.endpoints[0];
    r.readEp = r.endpoints[1];
    r.statusEp = r.endpoints[2];
    return 0;
}

void MIOUsb_linux::closeDevice_Linux(usb_dev_handle* handle)
{
    if (handle && p_usb_close)
        p_usb_close(handle);
}

int MIOUsb_linux::endpointAt(int index) const
{
    const DeviceRecord& r = m_records[0];
    return index >= 0 && index < r.count ? r.endpoints[index] : -1;
}

int MIOUsb_linux::uWrite_Linux(usb_dev_handle* handle, int index, const char* data, unsigned int length)
{
    int ep = endpointAt(index);
    if (!handle || !p_usb_bulk_write || ep < 0)
        return 0;
    int r = p_usb_bulk_write(handle, ep, data, static_cast<int>(length), m_writeTimeout.load());
    return r < 0 ? 0 : r;
}

int MIOUsb_linux::uRead_Linux(usb_dev_handle* handle, int index, char* buffer, unsigned int length)
{
    return uRead_Linux(handle, index, buffer, length, m_readTimeout.load());
}

int MIOUsb_linux::uRead_Linux(usb_dev_handle* handle, int index, char* buffer, unsigned int length, int timeoutMs)
{
    int ep = endpointAt(index);
    if (!handle || !p_usb_bulk_read || ep < 0)
        return -1;
    return p_usb_bulk_read(handle, ep, buffer, static_cast<int>(length), timeoutMs);
}

bool MIOUsb_linux::getSpecStatus_Linux(usb_dev_handle* handle, char* buffer, unsigned int length, int* result)
{
    int r = -1;
    if (handle && p_usb_bulk_read && m_records[0].count >= 3)
        r = p_usb_bulk_read(handle, m_records[0].statusEp, buffer, static_cast<int>(length), m_readTimeout.load());
    if (result)
        *result = r;
    return r >= 0;
}

int MIOUsb_linux::setUSBTimeouts_Linux(usb_dev_handle*, unsigned short readUnits, unsigned short writeUnits)
{
    m_readTimeout.store(static_cast<int>(readUnits) * 100);
    m_writeTimeout.store(static_cast<int>(writeUnits) * 100);
    return 1;
}

int MIOUsb_linux::getUSBReadTimeouts_Linux(usb_dev_handle*) const
{
    return m_readTimeout.load();
}

int MIOUsb_linux::getUSBWriteTimeouts_Linux(usb_dev_handle*) const
{
    return m_writeTimeout.load();
}

int MIOUsb_linux::getDriverVersion_Linux(usb_dev_handle*, char* text, size_t size)
{
    if (text && size > 0) {
        std::strncpy(text, driver_version, size - 1);
        text[size - 1] = '\0';
    }
    return 1;
}
