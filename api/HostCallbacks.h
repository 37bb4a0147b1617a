#pragma once

#include <atomic>

#include "uposdevice_types.h"

// The host's three callbacks of one device as taken at its last open. The
// frame's own callbacks, which the service calls on its event thread, read
// them there while a host thread may be opening again.
class HostCallbacks {
public:
    void take(SueCallback sue, OceCallback oce, EeCallback ee)
    {
        m_sue.store(sue);
        m_oce.store(oce);
        m_ee.store(ee);
    }
    SueCallback status() const { return m_sue.load(); }
    OceCallback outputComplete() const { return m_oce.load(); }
    EeCallback error() const { return m_ee.load(); }

private:
    std::atomic<SueCallback> m_sue{nullptr};
    std::atomic<OceCallback> m_oce{nullptr};
    std::atomic<EeCallback> m_ee{nullptr};
};
