#pragma once

class ModelInfo;

// What the shared device needs of the services attached to it. The printer
// and drawer service objects implement it next to their service base, so the
// device layer never depends on printer/ or drawer/.
class MDeviceService {
public:
    virtual ~MDeviceService() {}

    // One status word (possibly with the offline bit added by the device) and
    // the device's last accepted word. Non-zero when the service took the
    // word in; 0 keeps the device's last accepted word as it was. Runs on the
    // calling thread, possibly inside the device lock; may call
    // MDevice::initializePrinter(0) and MDevice::write.
    virtual int processPrintStatus(int& status, int& lastStatus) = 0;

    // The model description chosen at the service's open; a device created
    // for this service keeps it.
    virtual ModelInfo* getDeviceModel() = 0;
};
