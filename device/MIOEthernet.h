#pragma once

#include <netinet/in.h>

#include <atomic>

#include "MIO.h"

// Network transport: one TCP connection to the printer's raw printing port
// 9100, without send delay. Reads wait in poll() on the socket. Closes the
// connection itself after a failed send or when the printer hangs up, and
// reconnects on a later write (auto-reopen, 5000 ms).
class MIOEthernet : public MIO {
public:
    static constexpr int kPrinterPort = 9100;
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kSendBufferBytes = 32768;
    static constexpr int kReopenWaitMs = 5000;
    // A send that makes no progress for this long fails the write.
    static constexpr int kStallLimitMs = 10000;

    MIOEthernet();
    ~MIOEthernet() override;

    void init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>* messages) override;
    int openPort() override;
    int writePort(int handshake, const mutil::MByteBuffer& data, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int count, int timeout) override;
    int closePort() override;

    // Connects sock to address within timeoutMs and sets its send buffer.
    // Throws mutil::MException "Connect: Failed connect call".
    void doConnect(int sock, sockaddr_in address, int timeoutMs);

    // The four octets, first octet first.
    const unsigned char* getAddress() const { return m_address; }
    // Descriptor of the connection, -1 when there is none.
    int getPrintSocket() const { return m_printSocket.load(); }

private:
    // Sends everything; on failure drops the connection for a later reopen.
    int sendAll(const mutil::MByteBuffer& data);
    // Takes up to most bytes that are there now, under the port lock; the
    // count, or -1 when the connection is gone (dropped for a reopen when
    // the printer hung up).
    int receive(mutil::MByteBuffer& buffer, int most, const wchar_t* method);

    std::wstring m_addressText;
    unsigned char m_address[4];
    std::atomic<int> m_printSocket;
};
