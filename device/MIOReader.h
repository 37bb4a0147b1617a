#pragma once

#include <atomic>
#include <list>

#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MMutex.h"
#include "MThread.h"

class MIO;
namespace mutil {
class MTrace;
}

// Input side of one open transport: the port reader thread reads the port
// and queues chunks; the message reader thread hands them in order to the
// owner's inputData, and ends a message in progress after the message gap.
class MIOReader {
public:
    explicit MIOReader(MIO* io);
    ~MIOReader();
    MIOReader(const MIOReader&) = delete;
    MIOReader& operator=(const MIOReader&) = delete;

    // Throws mutil::MCriticalException when a thread cannot be started.
    void start();
    // Bounded: up to 5000 ms per thread.
    void stop();
    // Whether both threads have ended; only then may the reader be freed.
    bool threadsEnded() const;

    // Drops the message in progress. The message reader thread empties the
    // buffer itself before its next use, so the two never touch it at once.
    // Returns the bytes it held when last seen.
    int reset();

    // On the message reader thread: whether the message being completed was
    // begun before the last reset. False on any other thread.
    bool isStaleMessage() const;

    unsigned long PortReaderThread(void*);
    unsigned long ReaderThread(void*);

private:
    // Thread bodies' one unit of work each, with nothing escaping.
    int deliver(mutil::MByteBuffer* chunk, long elapsed);

    mutil::MClassRef<mutil::MTrace> m_tracer;
    MIO* m_io;
    mutil::MByteBuffer msgInProg;
    std::list<mutil::MByteBuffer> m_chunks;
    mutil::MMutex m_chunkLock;
    int m_msgTimeout;
    bool m_parallel;
    unsigned char m_status[4];
    std::atomic<unsigned> m_resetGeneration;
    unsigned m_messageGeneration;
    std::atomic<int> m_msgLength;

    // Last members: they stop before the rest of the reader goes.
    mutil::MThread<MIOReader> m_readerThread;
    mutil::MThread<MIOReader> m_portReaderThread;
};
