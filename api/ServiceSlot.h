#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "CallbackScope.h"
#include "ServiceReaper.h"

// How a call uses the service object.
enum class SlotAccess {
    // Most calls: they run beside each other.
    Shared,
    // Open and close: each waits for the shared calls under way, and shared
    // calls that come meanwhile wait for it, since an open sets up and a
    // close gives up the device that the others use.
    Exclusive,
    // A wait that only a close or a state change ends: it runs beside an
    // exclusive call and does not hold it up.
    Observe,
};

// The process's one service object of a device, as the exports reach it.
//
// A call leases the object for as long as it runs. A release takes the
// object out at once, so that later calls find none; then it closes the
// object as an exclusive Close call would and destroys it once the calls already
// under way have returned (they are bounded by their own time-outs).
//
// A thread inside a host callback never waits here: the calls and the
// close it would wait for may be waiting for that very thread. Its shared
// calls during a close, and a second close, get the no-object answer, and
// an object it releases is destroyed on the reaper's thread once the
// callback has returned. Host threads that release or open wait for such
// objects first, so the device is free again when they return.
//
// The slot's lock is held only for its own bookkeeping, never across a
// call, a callback or a destruction.
template <class T>
class ServiceSlot {
public:
    ServiceSlot() = default;
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

    // Runs call(T*) on the live object and returns true; false, without
    // running it, when there is no object for this call.
    template <class Call>
    bool withObject(SlotAccess access, Call&& call)
    {
        Held* held = lease(access);
        if (!held)
            return false;
        Lease hold(*this, held, access);
        call(held->object);
        return true;
    }

    // Releases the object before an open: it is closed before the call
    // returns even where it can only be destroyed later, so that the new
    // object can open the same device.
    void releaseForOpen() { release(true); }

    // Makes object (new, owned from now on) the slot's object and runs
    // open(object) on it, exclusively: no other call reaches the object
    // before its open has returned.
    template <class Open>
    void install(T* object, Open&& open)
    {
        Held* fresh = nullptr;
        try {
            fresh = new Held(object);
        } catch (...) {
            delete object;
            throw;
        }
        fresh->calls = 1;
        fresh->exclusive = true;
        Held* earlier = nullptr;
        {
            std::lock_guard<std::mutex> g(m_lock);
            earlier = m_current;
            m_current = fresh;
            if (earlier) {
                ++m_retiring;
                m_changed.notify_all();
            }
        }
        // Another thread installed meanwhile.
        if (earlier) {
            try {
                retire(earlier, true);
            } catch (...) {
                unlease(fresh, SlotAccess::Exclusive);
                throw;
            }
        }
        Lease hold(*this, fresh, SlotAccess::Exclusive);
        open(object);
    }

    // Releases the object, if there is one; see the class comment.
    void release() { release(false); }

    // Whether there is an object now.
    bool present() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_current != nullptr;
    }

    // The object now, unguarded: for tests only.
    T* peek() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_current ? m_current->object : nullptr;
    }

private:
    struct Held {
        explicit Held(T* o) : object(o) {}
        T* object;
        // Leases of every kind; the object is destroyed when none is left.
        int calls = 0;
        // Shared calls under way; an exclusive call waits for them.
        int shared = 0;
        // An exclusive call (or the release's close) is waiting or under way.
        bool exclusive = false;
    };

    // One running call's hold on the object; let go also when the host
    // ends the thread inside the call.
    class Lease {
    public:
        Lease(ServiceSlot& slot, Held* held, SlotAccess access) : m_slot(slot), m_held(held), m_access(access)
        {
            ++t_depth;
        }
        ~Lease()
        {
            --t_depth;
            m_slot.unlease(m_held, m_access);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        ServiceSlot& m_slot;
        Held* m_held;
        SlotAccess m_access;
    };

    // The host may end a waiting thread: the wait is no place for it (the
    // standard wait cannot unwind), the next cancellation point is.
    class NoCancel {
    public:
        NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_old); }
        ~NoCancel() { pthread_setcancelstate(m_old, nullptr); }

    private:
        int m_old = PTHREAD_CANCEL_ENABLE;
    };

    // A thread inside a callback, or inside a call on this slot, could be
    // what the wait waits for.
    static bool mustNotWait() { return CallbackScope::inside() || t_depth > 0; }

    template <class Done>
    void waitFor(std::unique_lock<std::mutex>& g, Done done)
    {
        if (done())
            return;
        NoCancel noCancel;
        m_changed.wait(g, done);
    }

    Held* lease(SlotAccess access)
    {
        std::unique_lock<std::mutex> g(m_lock);
        Held* held = m_current;
        if (!held)
            return nullptr;
        ++held->calls;  // keeps held while this call waits
        if (access != SlotAccess::Observe && held->exclusive) {
            if (mustNotWait()) {
                dropCall(held);
                return nullptr;
            }
            waitFor(g, [this, held] { return !held->exclusive || held != m_current; });
            if (held != m_current) {
                // Released meanwhile.
                dropCall(held);
                return nullptr;
            }
        }
        if (access == SlotAccess::Shared) {
            ++held->shared;
        } else if (access == SlotAccess::Exclusive) {
            held->exclusive = true;
            waitFor(g, [held] { return held->shared == 0; });
        }
        return held;
    }

    void unlease(Held* held, SlotAccess access)
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (access == SlotAccess::Shared)
            --held->shared;
        else if (access == SlotAccess::Exclusive)
            held->exclusive = false;
        dropCall(held);
    }

    // Under the lock.
    void dropCall(Held* held)
    {
        --held->calls;
        m_changed.notify_all();
    }

    void release(bool closeFirst)
    {
        Held* held = nullptr;
        {
            std::lock_guard<std::mutex> g(m_lock);
            held = m_current;
            m_current = nullptr;
            if (held) {
                ++m_retiring;
                // Calls waiting for a close of it now find no object.
                m_changed.notify_all();
            }
        }
        if (held)
            retire(held, closeFirst);
        if (!mustNotWait()) {
            std::unique_lock<std::mutex> g(m_lock);
            waitFor(g, [this] { return m_retiring == 0; });
        }
    }

    // held is out of the slot and counted in m_retiring.
    void retire(Held* held, bool closeFirst)
    {
        if (!mustNotWait()) {
            destroy(held);
            return;
        }
        if (closeFirst) {
            // Only when no other close is under way: that one may be
            // waiting for this thread.
            bool free = false;
            {
                std::lock_guard<std::mutex> g(m_lock);
                free = !held->exclusive;
                if (free) {
                    ++held->calls;
                    held->exclusive = true;
                }
            }
            if (free) {
                {
                    std::unique_lock<std::mutex> g(m_lock);
                    waitFor(g, [held] { return held->shared == 0; });
                }
                closeObject(held->object);
                unlease(held, SlotAccess::Exclusive);
            }
        }
        auto later = [this, held] { destroy(held); };
        if (!CallbackScope::afterReturn(later))
            ServiceReaper::run(later);
    }

    // On a thread that may wait: the object is closed as by a Close call,
    // which also ends the calls that wait for a close, and destroyed once
    // every call has let go of it.
    void destroy(Held* held)
    {
        {
            std::unique_lock<std::mutex> g(m_lock);
            waitFor(g, [held] { return !held->exclusive; });
            held->exclusive = true;
            waitFor(g, [held] { return held->shared == 0; });
        }
        closeObject(held->object);
        {
            std::unique_lock<std::mutex> g(m_lock);
            waitFor(g, [held] { return held->calls == 0; });
        }
        ServiceReaper::shielded([&] { delete held->object; });
        delete held;
        std::lock_guard<std::mutex> g(m_lock);
        --m_retiring;
        m_changed.notify_all();
    }

    static void closeObject(T* object)
    {
        ServiceReaper::shielded([&] {
            if (object->opened) {
                long rc = 0;
                object->Close(&rc);
            }
        });
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    Held* m_current = nullptr;
    // Objects out of the slot and not yet destroyed.
    int m_retiring = 0;
    // Calls on this slot the calling thread is inside.
    static thread_local int t_depth;
};

template <class T>
thread_local int ServiceSlot<T>::t_depth = 0;
