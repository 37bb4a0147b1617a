#pragma once

#include <string>

#include "MIO.h"
#include "MTimer.h"

// Parallel-port transport: the printer device opened non-blocking. Status
// comes back through plain reads, so every read closes and reopens the
// device. Closes the port itself after a write that got nothing out and
// reopens it on a later write (auto-reopen, 10000 ms).
class MIOParallel : public MIO {
public:
    static constexpr int kMaxPort = 4;
    static constexpr int kReopenWaitMs = 10000;
    static constexpr int kNotOnlinePauseMs = 1000;
    static constexpr int kOpenRetryPauseMs = 100;
    // Pace of the status re-reads while an exchange waits for its reply.
    static constexpr int kExpectingPassMs = 50;
    // Pause after a read that brought nothing, so an idle port is not
    // opened and closed in a tight loop.
    static constexpr int kIdlePassMs = 100;
    // A write given no time-out (-1) fails once the printer has taken no
    // byte for this long.
    static constexpr int kStallLimitMs = 10000;
    static constexpr int kReadArea = 1024;
    static constexpr int kStatusBytes = 4;

    MIOParallel();
    ~MIOParallel() override;

    void init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>* messages) override;
    int openPort() override;
    int writePort(int handshake, const mutil::MByteBuffer& data, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int count, int timeout) override;
    int closePort() override;

    // The printer device's own status request (the lp driver's
    // LPGETSTATUS) on the descriptor now open, under the port lock, so it
    // never reaches a descriptor closed or reused meanwhile. 0 with status
    // set to the driver's status word; -1, status untouched, when the port
    // is not open or the request fails: the status is then unknown.
    int queryStatus(int& status);

    // How the status request reaches the device: descriptor, request
    // number and the word the driver fills in; the ioctl's result. Tests
    // put their own in; null brings back the system's.
    typedef int (*StatusRequest)(int fd, unsigned long request, int* status);
    static void setStatusRequest(StatusRequest request);

    // Descriptor of the open device, -1 when closed.
    int getPortHandle();
    // Path of the device this transport opens.
    std::string devicePath() const;

private:
    enum WriteOutcome { WroteAll, WroteSome, WroteNothing };

    // Writes until everything is out or the time runs out; the port lock is
    // held. Returns what got out and the last error number in *err.
    WriteOutcome writeAll(const mutil::MByteBuffer& data, int timeout, int* written, int* err);
    // closePort then openPort, as around every read and after an empty
    // write; the port lock is held. False when the reopen failed.
    bool cycle(const wchar_t* method);
    // Waits on the port event until ms after pass started, unless cancelled.
    void waitPass(const mutil::MTimer& pass, int ms);

    std::wstring m_name;
};
