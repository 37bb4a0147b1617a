#pragma once

#include <usb.h>

#include <atomic>
#include <string>

// Access to the USB library (libusb 0.1), loaded at run time: the entry
// points, the search for the printer, its endpoints and the bulk transfers
// with their time-outs. Device handles are the library's pointers; null
// means none.
class MIOUsb_linux {
public:
    // idVendor of the supported printers.
    static constexpr unsigned short kPrinterVendorId = 0x2F1A;
    static constexpr int kRecords = 8;
    static constexpr int kMaxEndpoints = 256;
    // Bulk time-outs set at open, in milliseconds.
    static constexpr int kReadTimeoutMs = 100;
    static constexpr int kWriteTimeoutMs = 2000;
    static constexpr int kWriteTimeout2STMs = 8000;

    struct DeviceRecord {
        int writeEp;
        int readEp;
        int statusEp;
        int count;
        int endpoints[kMaxEndpoints];
    };

    MIOUsb_linux();
    ~MIOUsb_linux();
    MIOUsb_linux(const MIOUsb_linux&) = delete;
    MIOUsb_linux& operator=(const MIOUsb_linux&) = delete;

    // Loads the library and every entry point; 0, or -1 with nothing left
    // loaded.
    int usb_func_init();
    void usb_func_uninit();
    bool isLoaded() const { return m_lib != nullptr; }
    const std::string& getLoaderError() const { return m_error; }

    usb_dev_handle* openDeviceByInternalID_Linux(unsigned long id);
    // The first device on any bus with the printers' vendor id and the
    // release number id, opened with its endpoints collected; null when
    // there is none or it lacks what the transport needs.
    usb_dev_handle* OpenUSBPort(int id);
    // 0; 1 when the descriptors are missing; 2 with fewer than 3 endpoints.
    int get_usb_dev_pipes_addr(const struct usb_device* device, int record);
    void closeDevice_Linux(usb_dev_handle* handle);

    // Bulk write to the endpoint at index of the collected list; the bytes
    // written, a failure counting as 0.
    int uWrite_Linux(usb_dev_handle* handle, int index, const char* data, unsigned int length);
    // Bulk read from the endpoint at index; the library's result. The
    // second form bounds this one read by timeoutMs.
    int uRead_Linux(usb_dev_handle* handle, int index, char* buffer, unsigned int length);
    int uRead_Linux(usb_dev_handle* handle, int index, char* buffer, unsigned int length, int timeoutMs);
    // Bulk read from the status endpoint; *result gets the library's result.
    bool getSpecStatus_Linux(usb_dev_handle* handle, char* buffer, unsigned int length, int* result);

    // Time-outs in units of 100 ms, for this transport's transfers.
    int setUSBTimeouts_Linux(usb_dev_handle* handle, unsigned short readUnits, unsigned short writeUnits);
    int getUSBReadTimeouts_Linux(usb_dev_handle* handle) const;
    int getUSBWriteTimeouts_Linux(usb_dev_handle* handle) const;
    int getDriverVersion_Linux(usb_dev_handle* handle, char* text, size_t size);

    const DeviceRecord& record(int i) const { return m_records[i]; }

    static const char* const driver_version;

private:
    int endpointAt(int index) const;

    DeviceRecord m_records[kRecords];
    struct usb_bus* m_busList;

    decltype(&::usb_open) p_usb_open;
    decltype(&::usb_close) p_usb_close;
    decltype(&::usb_bulk_write) p_usb_bulk_write;
    decltype(&::usb_bulk_read) p_usb_bulk_read;
    decltype(&::usb_claim_interface) p_usb_claim_interface;
    decltype(&::usb_release_interface) p_usb_release_interface;
    decltype(&::usb_init) p_usb_init;
    decltype(&::usb_find_busses) p_usb_find_busses;
    decltype(&::usb_find_devices) p_usb_find_devices;
    decltype(&::usb_device) p_usb_device;
    decltype(&::usb_get_busses) p_usb_get_busses;
    decltype(&::usb_clear_halt) p_usb_clear_halt;
    decltype(&::usb_control_msg) p_usb_control_msg;
    decltype(&::usb_get_descriptor) p_usb_get_descriptor;

    void* m_lib;
    std::string m_error;

    // Per transport: one device's slow transfers never change another's.
    std::atomic<int> m_readTimeout;
    std::atomic<int> m_writeTimeout;
};
