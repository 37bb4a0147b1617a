#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "MConfigData.h"
#include "MIO.h"
#include "MIOUsb_linux.h"
#include "MTimer.h"

// USB transport: the printer found by vendor id and release number, bulk
// data out, bulk data in and a status endpoint polled every 200 ms. The
// library gives no descriptor to wait on: the data read itself waits, up
// to the library's read time-out, and returns as soon as the printer sends.
// Drops the device after a short bulk write and reopens it on a later write
// (auto-reopen, 5000 ms).
class MIOUsb : public MIO {
public:
    static constexpr int kReopenWaitMs = 5000;
    static constexpr int kNotOnlinePauseMs = 300;
    static constexpr int kStatusPollMs = 200;
    static constexpr int kBlockSize = 1024;
    static constexpr int kReadArea = 1024;
    // One port read hands on at most this much.
    static constexpr int kDrainLimit = 65536;
    // Gap after the last byte of a usage-counter report that ends its read.
    static constexpr int kReportGapMs = 100;
    // Bound of the usage-counter read, the wait its caller allows.
    static constexpr int kTallyReadTimeoutMs = 10000;

    MIOUsb();
    ~MIOUsb() override;

    void init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>* messages) override;
    void devCondChange(const DevCond* previous, const DevCond* current) override;
    int openPort() override;
    int writePort(int handshake, const mutil::MByteBuffer& data, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int count, int timeout) override;
    int readPortTally(mutil::MByteBuffer& buffer, int count, int timeout) override;
    int closePort() override;

    // Writes length bytes in blocks; returns the bytes of the blocks that
    // went out whole.
    int WriteDataBlock(usb_dev_handle* handle, const char* data, int length, int blockSize);

    int getDeviceId() const { return m_deviceId; }
    const std::string& getTypeName() const { return m_typeName; }
    char getTypeChar() const { return m_typeChar; }
    const DevCond* getLastCondition() const { return m_lastCond.load(); }
    bool hasDevice() const { return m_handle.load() != nullptr; }
    MIOUsb_linux& library() { return m_usb; }

private:
    int writeBlocks(const mutil::MByteBuffer& data);
    // The port reader's bulk reads run without the port lock, so that a
    // write never waits for a read's time-out. useHandle takes the handle
    // for one such read (null when not online), doneHandle gives it back;
    // closePort waits for reads in flight before it closes the device.
    usb_dev_handle* useHandle();
    void doneHandle();
    void waitHandleUnused();

    MIOUsb_linux m_usb;
    std::atomic<usb_dev_handle*> m_handle;
    std::string m_typeName;
    char m_typeChar;
    int m_deviceId;
    std::atomic<const DevCond*> m_lastCond;
    mutil::MTimer m_statusTimer;
    mutil::MByteBuffer m_lastStatus;
    mutil::MConfigData m_config;
    std::mutex m_useMutex;
    std::condition_variable m_useDone;
    int m_handleUsers = 0;
};
