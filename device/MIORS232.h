#pragma once

#include "MIO.h"

// Serial transport: a raw terminal with RTS/CTS flow control, written in
// blocks with a DSR handshake and a deadline from the line speed.
class MIORS232 : public MIO {
public:
    MIORS232();
    ~MIORS232() override;

    void init(mutil::MConfigData* config, mutil::MTrace* tracer, std::vector<std::wstring>* messages) override;
    int openPort() override;
    int writePort(int handshake, const mutil::MByteBuffer& data, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int timeout) override;
    int readPort(mutil::MByteBuffer& buffer, int count, int timeout) override;
    // Its reads wait for input themselves: an expected reply changes nothing.
    void dataExpected(int expecting) override;
    int closePort() override;

    // One block of at most 4096 bytes.
    int writePortEx(int handshake, const mutil::MByteBuffer& data, int timeout);

    int getBaudRate() const { return m_baudRate; }
    int getDataBits() const { return m_dataBits; }
    int getParity() const { return m_parity; }
    int getStopBits() const { return m_stopBits; }
    // Microseconds per character on the line.
    int getCharTime() const { return m_charTime; }
    int setTimeouts(int) { return 1; }

    // Block time-out for timeout -1: 5 character times per byte plus 2000 ms.
    int blockTimeout(int length) const;

protected:
    // Whether the printer holds DSR low; a line without modem status
    // counts as high.
    virtual bool dsrLow() const;

private:
    // Start of both reads: -1 not open, 0 a cancel (negative time-out),
    // 1 the read goes ahead with buffer emptied.
    int beginRead(mutil::MByteBuffer& buffer, int timeout);
    bool cancelled();

    int m_baudRate;
    int m_dataBits;
    int m_parity;
    int m_stopBits;
    int m_charTime;
    int m_fd;
    int m_stopBitsConfigured;
};

// Opens and configures "/dev/ttyS<port-1>"; the descriptor or -1.
int opencom(int port, int baudRate, int dataBits, int stopBitsCode, int parityCode, int flowCode);
