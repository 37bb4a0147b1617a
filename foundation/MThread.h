#pragma once

#include <pthread.h>
#include <atomic>
#include <cerrno>
#include <exception>

#include "MClassRef.h"
#include "MCriticalException.h"
#include "MEvent.h"
#include "MForcedUnwind.h"
#include "MSynchDeadline.h"
#include "MThreadSupport.h"
#include "MTrace.h"

namespace mutil {

// Runs one member function of its owner on a detached thread, and lets the
// owner stop it with a flag, a wake-up event and a bounded wait.
//
// A body follows one pattern: WaitEvent with its own time-out, leave when
// IsStopping(), do one unit of work, ResetEvent when it wants to sleep
// again. Others wake it with SetEvent (work) or SetStopping (end).
//
// Declare the thread as the owner's last member, so it stops before the
// rest of the owner goes. An owner that must not wait longer than its own
// Stop bound leaks itself when Stop returns 0 rather than being destroyed:
// the destructor does not return while another thread's body still runs.
template <class T>
class MThread {
public:
    typedef unsigned long (T::*Body)(void*);

    explicit MThread(int priority = 0);
    ~MThread();
    MThread(const MThread&) = delete;
    MThread& operator=(const MThread&) = delete;

    // Stops a running body first (up to 30000 ms). 1 when the new thread
    // was created; 0 when creation failed or the old body still runs (or
    // Start was called from the body itself).
    int Start(T* object, Body body, void* argument, int resume);
    // 1 when no body runs any more, 0 when it still ran at the time-out.
    // From the body's own thread: asks it to stop and returns 0 at once.
    int Stop(unsigned long ms);

    void SetStopping();
    int IsStopping() const { return m_stopping.load(std::memory_order_acquire); }
    // From the moment Start creates the thread until its body returned.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    int SetEvent() { return m_wake.SetEvent(); }
    int ResetEvent() { return m_wake.ResetEvent(); }
    // Whether the wake event was signalled within ms.
    bool WaitEvent(unsigned long ms) { return IsWaitStatusOK(m_wake.Wait(ms)); }
    // Opens the resume gate (it is never closed again).
    void resume();
    // Waits at the resume gate; false when it gave up because of a stop.
    bool WaitResume();

    // Where a body that ends by an exception, or a stop that runs out in
    // the destructor, is traced (held counted; null: not traced).
    void SetTracer(MTrace* tracer);

    unsigned long ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }
    // Kept but without effect: threads inherit the starter's scheduling.
    int Priority() const { return m_priority; }
    // Whether the caller is this object's running body.
    bool IsCurrentThread() const;

    static void* ThreadProc(void* self);

private:
    UPOS_PASSES_FORCED_UNWIND void DoThreadProc();
    // The run's last use of this object: the body has returned, or its
    // thread is being ended by its host.
    void endRun(bool gone, unsigned long result);
    static void initCond(pthread_cond_t* cond);

    pthread_mutex_t m_gateMutex;
    int m_resumeCount = 0;
    pthread_cond_t m_gateCond;
    T* m_object = nullptr;
    Body m_body = nullptr;
    void* m_argument = nullptr;
    const int m_priority;
    std::atomic<unsigned long> m_exitCode{0};
    std::atomic<int> m_stopping{0};
    MEvent m_wake;
    // Guards the running state, the thread id and the self-destroy mark.
    // The body's thread clears the running flag under it as its very last
    // use of this object.
    mutable pthread_mutex_t m_stateMutex;
    pthread_cond_t m_stateCond;
    std::atomic<bool> m_running{false};
    pthread_t m_threadId{};
    unsigned long long m_run = 0;
    bool* m_gone = nullptr;
    MClassRef<MTrace> m_tracer;
};

template <class T>
void MThread<T>::initCond(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    bool ok = pthread_condattr_init(&attr) == 0;
    if (ok) {
        ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    if (!ok)
        throw new MCriticalException("MThread", "Failed creation", 77);
}

template <class T>
MThread<T>::MThread(int priority) : m_priority(priority)
{
    pthread_mutex_init(&m_gateMutex, nullptr);
    pthread_mutex_init(&m_stateMutex, nullptr);
    try {
        initCond(&m_gateCond);
        try {
            initCond(&m_stateCond);
        } catch (...) {
            pthread_cond_destroy(&m_gateCond);
            throw;
        }
    } catch (...) {
        pthread_mutex_destroy(&m_gateMutex);
        pthread_mutex_destroy(&m_stateMutex);
        throw;
    }
}

template <class T>
MThread<T>::~MThread()
{
    pthread_mutex_lock(&m_stateMutex);
    const bool own = m_running.load(std::memory_order_relaxed) && pthread_equal(m_threadId, pthread_self());
    if (own && m_gone)
        *m_gone = true;  // the body's thread must not touch this object again
    pthread_mutex_unlock(&m_stateMutex);

    if (own) {
        SetStopping();
    } else if (Stop(30000) == 0) {
        // Freeing what the body still uses would crash the process later;
        // a stuck close is the lesser harm.
        pthread_mutex_lock(&m_stateMutex);
        MClassRef<MTrace> tracer(m_tracer);
        pthread_mutex_unlock(&m_stateMutex);
        MThreadSupport::DidNotStop(tracer.ptr(), 30000);
        pthread_mutex_lock(&m_stateMutex);
        while (m_running.load(std::memory_order_relaxed))
            pthread_cond_wait(&m_stateCond, &m_stateMutex);
        pthread_mutex_unlock(&m_stateMutex);
    }
    pthread_cond_destroy(&m_stateCond);
    pthread_mutex_destroy(&m_stateMutex);
    pthread_cond_destroy(&m_gateCond);
    pthread_mutex_destroy(&m_gateMutex);
}

template <class T>
int MThread<T>::Start(T* object, Body body, void* argument, int resume)
{
    if (Stop(30000) == 0)
        return 0;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

    pthread_mutex_lock(&m_stateMutex);
    if (m_running.load(std::memory_order_relaxed)) {
        // Another thread started a body meanwhile.
        pthread_mutex_unlock(&m_stateMutex);
        pthread_attr_destroy(&attr);
        return 0;
    }
    m_object = object;
    m_body = body;
    m_argument = argument;
    m_stopping.store(0, std::memory_order_release);
    m_wake.ResetEvent();
    // Set before the thread exists, so a fast body cannot end before it.
    m_running.store(true, std::memory_order_release);
    ++m_run;
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, &MThread::ThreadProc, this);
    if (rc != 0) {
        m_running.store(false, std::memory_order_release);
    } else {
        m_threadId = tid;
    }
    pthread_mutex_unlock(&m_stateMutex);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return 0;
    if (resume)
        this->resume();
    return 1;
}

template <class T>
int MThread<T>::Stop(unsigned long ms)
{
    pthread_mutex_lock(&m_stateMutex);
    if (!m_running.load(std::memory_order_relaxed)) {
        pthread_mutex_unlock(&m_stateMutex);
        return 1;
    }
    const bool own = pthread_equal(m_threadId, pthread_self());
    // The run this call stops; a body started later by someone else is
    // not waited for.
    const unsigned long long run = m_run;
    pthread_mutex_unlock(&m_stateMutex);

    SetStopping();
    if (own)
        return 0;

    MSynchDeadline deadline(ms);
    pthread_mutex_lock(&m_stateMutex);
    while (m_running.load(std::memory_order_relaxed) && m_run == run) {
        int rc = deadline.Infinite() ? pthread_cond_wait(&m_stateCond, &m_stateMutex)
                                     : pthread_cond_timedwait(&m_stateCond, &m_stateMutex, &deadline.When());
        if (rc == ETIMEDOUT || (rc != 0 && rc != EINTR))
            break;
    }
    const int r = m_running.load(std::memory_order_relaxed) && m_run == run ? 0 : 1;
    pthread_mutex_unlock(&m_stateMutex);
    return r;
}

template <class T>
void MThread<T>::SetStopping()
{
    m_stopping.store(1, std::memory_order_release);
    m_wake.SetEvent();
    pthread_mutex_lock(&m_gateMutex);
    pthread_cond_broadcast(&m_gateCond);
    pthread_mutex_unlock(&m_gateMutex);
}

template <class T>
void MThread<T>::SetTracer(MTrace* tracer)
{
    MClassRef<MTrace> keep(tracer);
    pthread_mutex_lock(&m_stateMutex);
    m_tracer = keep;
    pthread_mutex_unlock(&m_stateMutex);
}

template <class T>
void MThread<T>::resume()
{
    pthread_mutex_lock(&m_gateMutex);
    ++m_resumeCount;
    pthread_cond_broadcast(&m_gateCond);
    pthread_mutex_unlock(&m_gateMutex);
}

template <class T>
bool MThread<T>::WaitResume()
{
    pthread_mutex_lock(&m_gateMutex);
    while (m_resumeCount < 1 && !m_stopping.load(std::memory_order_acquire))
        pthread_cond_wait(&m_gateCond, &m_gateMutex);
    const bool open = m_resumeCount >= 1;
    pthread_mutex_unlock(&m_gateMutex);
    return open;
}

template <class T>
bool MThread<T>::IsCurrentThread() const
{
    pthread_mutex_lock(&m_stateMutex);
    const bool own = m_running.load(std::memory_order_relaxed) && pthread_equal(m_threadId, pthread_self());
    pthread_mutex_unlock(&m_stateMutex);
    return own;
}

template <class T>
void* MThread<T>::ThreadProc(void* self)
{
    static_cast<MThread*>(self)->DoThreadProc();
    return nullptr;
}

template <class T>
void MThread<T>::DoThreadProc()
{
    bool gone = false;
    pthread_mutex_lock(&m_stateMutex);
    m_gone = &gone;
    T* const object = m_object;
    const Body body = m_body;
    void* const argument = m_argument;
    // Ours for the whole run, even if the owner changes or drops it.
    MClassRef<MTrace> tracer(m_tracer);
    pthread_mutex_unlock(&m_stateMutex);

    unsigned long result = 0;
    // No exception may leave the thread: it would end the whole process.
    // The unwind of a thread its host ends (pthread_exit in a callback,
    // cancellation) is the exception: swallowing it aborts the process.
    try {
        if (WaitResume() && object && body)
            result = (object->*body)(argument);
    } catch (abi::__forced_unwind&) {
        endRun(gone, 0);
        throw;
    } catch (MException* e) {
        MClassRef<MException> dispose(e);
        MThreadSupport::BodyFailed(tracer.ptr(), e);
    } catch (std::exception& e) {
        MThreadSupport::BodyFailed(tracer.ptr(), &e);
    } catch (...) {
        MThreadSupport::BodyFailed(tracer.ptr(), nullptr);
    }
    endRun(gone, result);
}

template <class T>
void MThread<T>::endRun(bool gone, unsigned long result)
{
    if (gone)
        return;  // the body destroyed its own thread object

    m_exitCode.store(result, std::memory_order_release);
    pthread_mutex_lock(&m_stateMutex);
    m_gone = nullptr;
    m_threadId = pthread_t{};
    m_running.store(false, std::memory_order_release);
    pthread_cond_broadcast(&m_stateCond);
    pthread_mutex_unlock(&m_stateMutex);
}

} // namespace mutil
