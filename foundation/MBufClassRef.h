#pragma once

#include "MClassBase.h"

namespace mutil {

// Counted handle to a heap byte buffer: like MClassRef, but the last
// release frees the buffer's bytes before deleting the buffer.
template <class T>
class MBufClassRef {
public:
    MBufClassRef() : m_ptr(nullptr) {}
    MBufClassRef(T* p) : m_ptr(nullptr) { Set(p); }
    MBufClassRef(const MBufClassRef& other) : m_ptr(nullptr) { Set(other.m_ptr); }
    MBufClassRef(MBufClassRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~MBufClassRef() { Release(); }

    void Set(T* p)
    {
        if (p)
            p->addRef();
        Release();
        m_ptr = p;
    }

    MBufClassRef& operator=(T* p) { Set(p); return *this; }
    MBufClassRef& operator=(const MBufClassRef& other) { Set(other.m_ptr); return *this; }
    MBufClassRef& operator=(MBufClassRef&& other) noexcept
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
