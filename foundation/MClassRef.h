#pragma once

#include "MClassBase.h"

namespace mutil {

// Counted handle to a heap object derived from MClassBase; the last handle
// to let go deletes the object (a byte buffer's bytes freed first when
// ClearFirst, see MBufClassRef).
template <class T, bool ClearFirst = false>
class MClassRef {
public:
    MClassRef() : m_ptr(nullptr) {}
    MClassRef(T* p) : m_ptr(nullptr) { Set(p); }
    MClassRef(const MClassRef& other) : m_ptr(nullptr) { Set(other.m_ptr); }
    MClassRef(MClassRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~MClassRef() { Release(); }

    // Takes the new reference before dropping the old one, so setting the
    // object already held keeps it alive.
    void Set(T* p)
    {
        if (p)
            p->addRef();
        Release();
        m_ptr = p;
    }

    MClassRef& operator=(T* p) { Set(p); return *this; }
    MClassRef& operator=(const MClassRef& other) { Set(other.m_ptr); return *this; }
    MClassRef& operator=(MClassRef&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }

    void Release()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        if (p && p->dropRef() == 0) {
            if constexpr (ClearFirst)
                p->clear();
            delete p;
        }
    }

    T& ref() { return *m_ptr; }
    T* ptr() { return m_ptr; }
    const T& ref() const { return *m_ptr; }
    const T* ptr() const { return m_ptr; }

    operator T*() const { return m_ptr; }
    operator T&() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }

    bool IsSet() const { return m_ptr != nullptr; }
    bool NotSet() const { return m_ptr == nullptr; }

private:
    T* m_ptr;
};

} // namespace mutil
