#pragma once

#include <pthread.h>

#include <atomic>
#include <exception>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "DevCond.h"
#include "MBufClassRef.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MEvent.h"
#include "MIOCallbacks.h"
#include "MMutex.h"
#include "MTimer.h"
#include "StrTrueFalse.h"

namespace mutil {
class MConfigData;
class MTrace;
class TLevel;
} // namespace mutil

class ModelInfo;
class MIOReader;

// Base of the transports. Integer results, never exceptions, except from
// createIO and open, which throw mutil::MOposException.
class MIO {
public:
    // States of the auto-reopen protocol of the transports that close the
    // port themselves after a failed write.
    enum ReopenState {
        ReopenClosed = 0,
        ReopenClosedForReopen = 1,
        ReopenReopening = 2,
        ReopenOnline = 3
    };

    // name is the transport's class name, which begins the method names of
    // the traces the base writes for it ("MIOEthernet.devCondChange").
    explicit MIO(const wchar_t* name);
    // A transport's own destructor closes it (close, then closePort): the
    // base can no longer reach the port operations.
    virtual ~MIO();
    MIO(const MIO&) = delete;
    MIO& operator=(const MIO&) = delete;

    // Reads the transport's keys, takes the tracer, sets the description.
    virtual void init(mutil::MConfigData* config, mutil::MTrace* tracer,
                      std::vector<std::wstring>* messages) = 0;

    // Port, settings synchronisation, usage counters, reader threads (none
    // without callbacks). Throws 110, 109, 107 or 111; a failure leaves the
    // transport closed.
    virtual void open(MIOCallbacks* callbacks);

    // 0, or -2 when closed or the port write failed. Handshake 1.
    virtual int write(const mutil::MByteBuffer& data, int timeout);
    virtual int write(int handshake, const mutil::MByteBuffer& data, int timeout);

    // Length of inBuffer, or -1 (inBuffer emptied) when nothing came.
    virtual int read(mutil::MByteBuffer& inBuffer, int inCount, int timeout);

    // -2 when the write fails, else the read's result.
    virtual int writeRead(const mutil::MByteBuffer& data, int writeTimeout, mutil::MByteBuffer& reply,
                          int inCount, int readTimeout);
    virtual int writeRead(int handshake, const mutil::MByteBuffer& data, int writeTimeout,
                          mutil::MByteBuffer& reply, int inCount, int readTimeout);

    // Auto-reopen: drops the port for a reopen when an online device goes
    // offline. A transport that never goes online is left alone.
    virtual void devCondChange(const DevCond* previous, const DevCond* current);
    virtual int beepSound(int frequency, int duration);
    // Never fails.
    virtual void close();
    virtual void resetInput();
    // Called from the owner's inputData on the message reader thread. False
    // when the message was dropped (begun before the last resetInput).
    virtual bool addInputMessage(const mutil::MByteBuffer* message);
    virtual void startIOReader();
    virtual void stopIOReader();
    // Counts the exchanges waiting for a reply; the first one wakes the port
    // reader, so that transports pacing their reads by it read at once.
    virtual void dataExpected(int expecting);

    // Port operations every transport supplies.
    // 0 ok; 1 bad port, 2 in use / not available, 3 set-up failed.
    virtual int openPort() = 0;
    virtual int writePort(int handshake, const mutil::MByteBuffer& data, int timeout) = 0;
    // The port reader's read: waits up to timeout for input, appends all
    // there is and returns the count; -1 not online or failed; a negative
    // time-out cancels a blocked read and returns 0.
    virtual int readPort(mutil::MByteBuffer& buffer, int timeout) = 0;
    // Counted read used while no reader thread runs: the reply ends with
    // its count, or a moment after its last byte when shorter.
    virtual int readPort(mutil::MByteBuffer& buffer, int count, int timeout) = 0;
    // The usage-counter read: the counted read unless a transport has its own.
    virtual int readPortTally(mutil::MByteBuffer& buffer, int count, int timeout);
    virtual int closePort() = 0;
    virtual int beepSoundPort(int frequency, int duration);

    int getIfaceInfo() const { return m_ifaceFlags; }
    MIOCallbacks* getIOCallbacks() const { return m_callbacks.load(); }
    mutil::MTrace* getTracer() const { return m_tracer; }
    std::wstring getDescription() const { return m_description; }
    std::wstring getIOType() const { return m_ioType; }
    std::wstring getIOPort() const { return m_ioPort; }
    int getPortNumber() const { return m_portNumber; }
    const ModelInfo* getModel() const { return m_model; }
    bool isOpen() const { return m_open.load() != 0; }
    // Auto-reopen state; stays closed on a transport that does not reopen.
    int getReopenState() const { return m_reopenState.load(); }
    // Exchanges now waiting for a reply (see dataExpected).
    int getExpected() const { return m_expected.load(); }

    // Whether complete input messages are queued; takes no lock.
    bool isDataAvailable() const { return m_inputCount.load() > 0; }

    // Bytes a counted read took beyond its reply. They are input like any
    // other: the port reader hands them on before it reads the port again.
    // Moves them to the end of buffer; returns how many.
    int takeHeldInput(mutil::MByteBuffer& buffer);

    static bool isError(int result) { return result < 0; }

    // Builds and initialises the transport named by IOType for the model.
    // The caller owns the result. Throws mutil::MOposException.
    static MIO* createIO(mutil::MConfigData* config, const ModelInfo* model, mutil::MTrace* tracer,
                         std::vector<std::wstring>* messages);

    // Settings synchronisation and usage-counter check run by open; they do
    // nothing for a transport that has no model.
    void setEEP();
    void checkTallyInfo();

    // Number of the reader's stop waits that ran out (its threads were left
    // to end on their own and the reader was not freed).
    int getLeakedReaders() const { return m_leakedReaders.load(); }

    // Whether the calling thread constructed this transport.
    bool onCreatorThread() const;

    // Trace helpers (printf-style wide formats); nothing is composed while
    // the transport has no tracer or tracing is off.
    void traceN(const wchar_t* method, const wchar_t* format, ...) const;
    void traceF(const wchar_t* method, const wchar_t* format, ...) const;
    void traceF2(const wchar_t* method, const wchar_t* format, ...) const;
    // Record with a dump of buffer (all of it while tracing, else 32 bytes).
    void traceDump(const wchar_t* method, const mutil::MByteBuffer& buffer, const wchar_t* format, ...) const;
    void traceConfigError(const wchar_t* method, std::exception* e) const;

    // Configuration text for the messages of the exceptions (narrow).
    static std::string narrow(const std::wstring& text);

protected:
    // The frame of every init: takes the tracer, runs readSettings between
    // the traces "+" and "-", and traces a configuration error it throws
    // before passing it on.
    void initTraced(mutil::MTrace* tracer, const std::function<void()>& readSettings);
    // The method name of a base trace written for this transport.
    std::wstring traceMethod(const wchar_t* operation) const;

    // What a write does in the current reopen state; the port lock is held.
    enum ReopenStep { WriteNow, ReopenFirst, Refuse };
    ReopenStep reopenStep(int reopenWaitMs) const;
    // The reopen branch: openPort, then the same data through writePort in
    // the reopening state. A null method reopens without traces.
    int reopenAndWrite(int handshake, const mutil::MByteBuffer& data, int timeout, const wchar_t* method);
    // Online after an openPort; closed, with the reopen wait restarted,
    // after a closePort.
    void markOnline();
    void markClosed();
    // Closes the port, waits for a reopen and cancels the port reader's
    // read; the port lock is held.
    void dropForReopen();
    // Start of a read on a transport that reopens: a negative time-out
    // cancels a blocked read (0); a port not online pauses, then fails (-1);
    // 1 lets the read go ahead. A null method traces nothing.
    int beginPortRead(int timeout, int notOnlinePauseMs, const wchar_t* method);

    // The cancel side of the port reads: a cancelling read raises the
    // cancel flag and the port event and makes the wake descriptor readable,
    // so a read waiting in poll() returns at once. endPortRead lowers all
    // three when a read ends.
    void wakePortRead();
    void endPortRead();
    // endPortRead without touching the port event.
    void clearPortWake();
    // End of a port read: endPortRead, then the trace of what it got; its
    // length.
    int finishPortRead(const wchar_t* method, const mutil::MByteBuffer& buffer);
    // Waits up to timeoutMs (negative: without limit) for fd to have input
    // (or a hang-up or error to report) or for a cancel. 1 fd is ready, 0
    // the time ran out, 2 a cancel came.
    int waitReadable(int fd, int timeoutMs);
    // A counted read's reply is its first count bytes; what came with it
    // is held for the port reader.
    void keepReply(mutil::MByteBuffer& buffer, int count);
    void dropHeldInput();

    int m_ifaceFlags;
    int m_portHandle;
    std::wstring m_ioType;
    std::wstring m_ioPort;
    MIOReader* m_reader;
    std::atomic<MIOCallbacks*> m_callbacks;
    std::list<mutil::MBufClassRef<mutil::MByteBuffer>> m_inputList;
    std::atomic<int> m_inputCount;
    mutil::MEvent m_inputEvent;
    mutil::MMutex m_inputLock;
    std::atomic<int> m_open;
    std::wstring m_description;
    int m_portNumber;
    const ModelInfo* m_model;
    mutil::MClassRef<mutil::MTrace> m_tracer;
    pthread_t m_creatorThread;
    int m_portOpen;
    std::atomic<int> m_cancel;
    mutil::MEvent m_portEvent;
    mutil::MMutex m_portLock;
    std::atomic<int> m_leakedReaders;
    std::atomic<int> m_reopenState;
    mutil::MTimer m_reopenTimer;
    std::atomic<int> m_expected;
    // Readable while a cancel is pending (see wakePortRead).
    int m_wakeFd;
    std::atomic<int> m_heldCount;
    mutil::MMutex m_heldLock;
    mutil::MByteBuffer m_held;

private:
    const std::wstring m_name;
};
