#pragma once
// Control side of the stand-in USB library used by the tests: one simulated
// bus whose printer's bulk endpoints lead to a printer simulator. The
// library entry points themselves have the signatures of <usb.h>. Every
// function here may be called from any thread.

#include <cstdint>

namespace psim {
class PrinterSimulator;
}

extern "C" {

// One device on the simulated bus.
struct StandinDevice {
    std::uint16_t idVendor;
    std::uint16_t bcdDevice;
    int endpointCount;             // of the first alternate setting of the first interface
    std::uint8_t endpoints[8];     // bEndpointAddress, in descriptor order
    int withConfig;                // 0: the device has no configuration descriptors
};

// One bulk transfer as the library saw it.
struct StandinTransfer {
    int write;      // 1 bulk write, 0 bulk read
    int endpoint;
    int size;       // bytes asked for
    int timeout;    // ms
    int result;     // what the call returned
};

// The printer behind the bulk endpoints (created on first use).
psim::PrinterSimulator* standin_simulator(void);

// Back to one bus with one printer: the supported vendor, bcdDevice 3,
// endpoints 01 (out), 82 (data in), 83 (status in); a fresh simulator,
// status from the simulator's state, no scripted failures, counters and
// logs emptied. Only while no device is open.
void standin_reset(void);

// Replaces the devices of the bus (in list order). Handles already open
// stay valid.
void standin_set_devices(const struct StandinDevice* devices, int count);

// Status endpoint: fixed bytes (count 0: every status read times out), or
// count -1: the automatic status message built from the simulator's state.
void standin_set_status(const std::uint8_t* bytes, int count);

// The next count usb_open calls return null.
void standin_fail_opens(int count);
// The next count bulk writes transfer only `transferred` bytes (a negative
// value: they fail with that error number).
void standin_short_writes(int count, int transferred);
// While set, every bulk transfer on an open handle fails with -ENODEV, as
// after the printer was unplugged; usb_open still works.
void standin_unplugged(int on);

// Calls made of the named entry point ("usb_open", "usb_claim_interface" ...).
int standin_calls(const char* name);
// Copies up to max transfers from the log (oldest first); returns how many
// the log holds.
int standin_transfers(struct StandinTransfer* out, int max);
// Handles open now.
int standin_open_handles(void);

} // extern "C"
