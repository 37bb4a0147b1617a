#include "MIOReader.h"

#include <climits>
#include <cwctype>
#include <string>

#include "MCriticalException.h"
#include "MException.h"
#include "MForcedUnwind.h"
#include "MIO.h"
#include "MIOCallbacks.h"
#include "MMutexLocker.h"
#include "MTimer.h"
#include "MTrace.h"
#include "StrTrueFalse.h"

using mutil::MByteBuffer;
using mutil::MMutexLocker;
using mutil::MTimer;

namespace {

const unsigned long kNoLimit = static_cast<unsigned long>(-1);
const unsigned long kStopWait = 5000;
// What the first chunk after start reports as its gap: longer than any
// message time-out, whatever the clock reads.
const long kFirstGap = INT_MAX;
// Longest wait of one port read. The transports wait on their descriptor
// and return as soon as input comes or a stop cancels the read, so the
// bound only decides how often an idle port reader wakes.
const int kPortWaitMs = 5000;

bool isParallel(const std::wstring& ioType)
{
    static const wchar_t name[] = L"parallel";
    if (ioType.size() != sizeof name / sizeof name[0] - 1)
        return false;
    for (size_t i = 0; i < ioType.size(); ++i)
        if (static_cast<wchar_t>(std::towlower(ioType[i])) != name[i])
            return false;
    return true;
}

} // namespace

MIOReader::MIOReader(MIO* io)
    : m_tracer(io->getTracer()),
      m_io(io),
      m_msgTimeout(100),
      m_parallel(isParallel(io->getIOType())),
      m_status{0, 0, 0, 0},
      m_resetGeneration(0),
      m_messageGeneration(0),
      m_msgLength(0),
      m_readerThread(1),
      m_portReaderThread(1)
{
}

MIOReader::~MIOReader()
{
    // Only freed once both threads ended (see threadsEnded).
    msgInProg.clear();
    m_chunks.clear();
}

void MIOReader::start()
{
    const wchar_t* method = L"MIOReader.start";
    MIOCallbacks* cb = m_io->getIOCallbacks();
    m_msgTimeout = cb ? cb->getIOReadInMsgTimeout() : 100;
    if (m_tracer)
        m_tracer->TraceN(method, L"*Starting Reader: Message Timeout %d...", m_msgTimeout);
    {
        MMutexLocker lock(m_chunkLock);
        m_chunks.clear();
    }
    if (!m_readerThread.Start(this, &MIOReader::ReaderThread, nullptr, 1))
        throw new mutil::MCriticalException("MIOReader.start", "Failed to start reader thread", __LINE__);
    if (!m_portReaderThread.Start(this, &MIOReader::PortReaderThread, nullptr, 1)) {
        m_readerThread.Stop(kStopWait);
        throw new mutil::MCriticalException("MIOReader.start", "Failed to start port reader thread", __LINE__);
    }
}

void MIOReader::stop()
{
    const wchar_t* method = L"MIOReader.stop";
    if (m_tracer)
        m_tracer->TraceN(method, L"+Stopping Reader Threads...");
    m_portReaderThread.SetStopping();
    MByteBuffer scratch;
    m_io->readPort(scratch, -1);
    int portStopped = m_portReaderThread.Stop(kStopWait);
    if (m_tracer)
        m_tracer->TraceN(method, L" Port Reader Thread Stop: %ls", StrSuccessFailed(portStopped));
    int readerStopped = m_readerThread.Stop(kStopWait);
    if (m_tracer)
        m_tracer->TraceN(method, L"-Reader Thread Stop: %ls", StrSuccessFailed(readerStopped));
}

bool MIOReader::threadsEnded() const
{
    return !m_readerThread.IsRunning() && !m_portReaderThread.IsRunning();
}

int MIOReader::reset()
{
    int held = m_msgLength.load();
    m_resetGeneration.fetch_add(1);
    return held;
}

bool MIOReader::isStaleMessage() const
{
    return m_readerThread.IsCurrentThread() && m_messageGeneration != m_resetGeneration.load();
}

UPOS_PASSES_FORCED_UNWIND unsigned long MIOReader::PortReaderThread(void*)
{
    const wchar_t* method = L"MIOReader.PortReaderThread";
    if (m_tracer)
        m_tracer->TraceF(method, L"*Input port reader thread starting PortReaderThread");
    MByteBuffer work;
    while (!m_portReaderThread.IsStopping()) {
        if (!m_portReaderThread.WaitResume())
            break;
        if (m_tracer)
            m_tracer->TraceF2(method, L"*Beginning read...");
        work.setLen(0);
        int r = -1;
        try {
            // What a counted read at open took beyond its reply comes first.
            r = m_io->takeHeldInput(work);
            if (r == 0)
                r = m_io->readPort(work, m_parallel ? m_msgTimeout : kPortWaitMs);
        } catch (mutil::MException* e) {
            delete e;
            r = -1;
        } catch (abi::__forced_unwind&) {
            throw;  // the thread is being ended
        } catch (...) {
            r = -1;
        }
        if (m_tracer)
            m_tracer->TraceF2(method, L"*Finishing read...%d", r);
        if (r > 0) {
            if (m_parallel)
                for (int i = 0; i < 4 && i < work.length(); ++i)
                    m_status[i] = static_cast<unsigned char>(work.get(i));
            {
                MMutexLocker lock(m_chunkLock);
                m_chunks.push_back(work);
            }
            m_readerThread.SetEvent();
        } else if (r == -1 && m_parallel) {
            {
                MMutexLocker lock(m_chunkLock);
                m_status[0] |= 1;
                work.setLen(0);
                work.append(m_status, 0, 4);
                m_chunks.push_back(work);
            }
            m_readerThread.SetEvent();
        }
    }
    work.clear();
    if (m_tracer)
        m_tracer->TraceF(method, L"*Input port reader thread stopping");
    return 0;
}

UPOS_PASSES_FORCED_UNWIND int MIOReader::deliver(MByteBuffer* chunk, long elapsed)
{
    MIOCallbacks* cb = m_io->getIOCallbacks();
    if (!cb)
        return 0;
    try {
        return cb->inputData(m_io, &msgInProg, chunk, elapsed);
    } catch (mutil::MException* e) {
        if (m_tracer)
            m_tracer->Trace(L"MIOReader.ReaderThread", mutil::TLevel::SEVERE, e, L"*inputData failed");
        delete e;
    } catch (std::exception& e) {
        if (m_tracer)
            m_tracer->Trace(L"MIOReader.ReaderThread", mutil::TLevel::SEVERE, &e, L"*inputData failed");
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended
    } catch (...) {
        if (m_tracer)
            m_tracer->TraceN(L"MIOReader.ReaderThread", L"*inputData failed");
    }
    return 0;
}

unsigned long MIOReader::ReaderThread(void*)
{
    const wchar_t* method = L"MIOReader.ReaderThread";
    if (m_tracer)
        m_tracer->TraceF(method, L"*Input reader thread starting.");
    MTimer lastInput;
    bool firstChunk = true;
    // When the next call without input is due while a message is in progress.
    unsigned long nextGapCall = MTimer::CurrentTime();
    for (;;) {
        if (!m_readerThread.WaitResume())
            break;
        bool empty = msgInProg.isEmpty();
        if (m_tracer)
            m_tracer->TraceF2(method, L"Wait for event to be set %d time EmptyFlag %d", m_msgTimeout,
                              empty ? 1 : 0);
        // A message in progress ends once the gap since the last input is
        // longer than the message time-out: wake just then, not a whole
        // time-out after this wait began; after a call without input that
        // kept the message, one time-out later again.
        unsigned long wait = kNoLimit;
        if (!empty) {
            int32_t left = static_cast<int32_t>(static_cast<uint32_t>(nextGapCall) -
                                                static_cast<uint32_t>(MTimer::CurrentTime()));
            wait = left > 0 ? static_cast<unsigned long>(left) : 0;
        }
        if (wait != 0)
            m_readerThread.WaitEvent(wait);
        bool more = true;
        while (more) {
            if (m_readerThread.IsStopping()) {
                if (m_tracer) {
                    m_tracer->TraceF(method, L"Is Stopping");
                    m_tracer->TraceF(method, L"*Input reader thread stopping.");
                }
                msgInProg.clear();
                return 0;
            }
            m_readerThread.ResetEvent();
            unsigned long now = MTimer::CurrentTime();
            long elapsed = firstChunk ? kFirstGap : static_cast<long>(static_cast<int>(lastInput.ElapsedTime(now)));
            if (elapsed < 0)
                elapsed = 0;

            // A reset since this message began: the message is void.
            unsigned generation = m_resetGeneration.load();
            if (generation != m_messageGeneration) {
                msgInProg.setLen(0);
                m_messageGeneration = generation;
            }

            bool haveChunk = false;
            MByteBuffer chunk;
            {
                MMutexLocker lock(m_chunkLock);
                if (!m_chunks.empty()) {
                    chunk = std::move(m_chunks.front());
                    m_chunks.pop_front();
                    haveChunk = true;
                }
            }
            int r = 0;
            if (haveChunk) {
                if (m_tracer && m_tracer->IsWriting()) {
                    MByteBuffer shown(chunk);
                    m_tracer->TraceAndDump2(method, mutil::TLevel::FINER, shown,
                                            shown.dumpLen(m_tracer, mutil::TLevel::FINEST, 32),
                                            L"*Input: %ld ms since last input; ", elapsed);
                }
                r = deliver(&chunk, elapsed);
                lastInput.Start(now);
                firstChunk = false;
                nextGapCall = now + static_cast<unsigned long>(m_msgTimeout) + 1;
                chunk.clear();
            } else if (msgInProg.notEmpty()) {
                // Only once the gap is due: a wake-up for a chunk already
                // taken brings nothing the owner could act on.
                if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(nextGapCall)) >= 0) {
                    if (m_tracer)
                        m_tracer->TraceF2(method, L"*No Input: %ld ms since last input.", elapsed);
                    r = deliver(nullptr, elapsed);
                    nextGapCall = now + static_cast<unsigned long>(m_msgTimeout);
                }
            } else {
                if (m_tracer) {
                    m_tracer->TraceF2(method, L" Mabbe read fail");
                    if (m_parallel)
                        m_tracer->TraceF2(method, L" Parallel Mabbe read fail");
                }
            }
            if (r == 1) {
                if (m_tracer)
                    m_tracer->Trace(method, mutil::TLevel::FINEST, L" Inprog message retained; now %d bytes",
                                    msgInProg.length());
            } else if (r == 2) {
                if (m_tracer)
                    m_tracer->Trace(method, mutil::TLevel::FINEST, L" Discarded inprog message; was %d bytes",
                                    msgInProg.length());
                msgInProg.setLen(0);
            }
            m_msgLength.store(msgInProg.length());
            {
                MMutexLocker lock(m_chunkLock);
                more = !m_chunks.empty();
            }
        }
    }
    msgInProg.clear();
    return 0;
}
