#pragma once

#include <atomic>

namespace mutil {

// Reference count of every object shared through MClassRef / MBufClassRef.
// Only the handle templates change it; a copy never inherits the count.
class MClassBase {
public:
    MClassBase() : m_refCount(0) {}
    MClassBase(const MClassBase&) : m_refCount(0) {}
    // Assignment copies the object's value, never its sharing state.
    MClassBase& operator=(const MClassBase&) { return *this; }

    int refCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Used by the handles: returns the count after the change.
    int addRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int dropRef() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

protected:
    ~MClassBase() = default;

private:
    std::atomic<int> m_refCount;
};

} // namespace mutil
