#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "MConfigData.h"
#include "MDevice.h"
#include "MDeviceService.h"
#include "ModelRegistry.h"
#include "MOposBaseSO.h"
#include "MOposException.h"
#include "MMutexLocker.h"

namespace upostest {

// A service attached to a shared device that records every status word it
// is handed. Like the real services it re-initialises the printer when a
// word without the offline bit follows one with it, and on a failure keeps
// reporting offline and refuses the word. Header only: the device layer is
// not linked into every test.
class DeviceTestService : public mutil::MOposBaseSO, public MDeviceService {
public:
    enum Slot { AsPrinter, AsDrawer };

    DeviceTestService(ModelInfo* model, Slot slot) : m_model(model), m_slot(slot) { MDevice::Initialize(); }
    ~DeviceTestService() override { detach(); }

    // Creates or joins the device of that name and takes its slot.
    MDevice* attach(const std::wstring& name, mutil::MConfigData* config)
    {
        mutil::MMutexLocker lock(MDevice::getDevicesLock());
        m_device = MDevice::createInstance(this, name, config, nullptr);
        if (m_slot == AsPrinter)
            m_device->setPrinter(this);
        else
            m_device->setDrawer(this);
        return m_device;
    }

    // Leaves the slot; the last service to leave disposes of the device.
    void detach()
    {
        if (!m_device)
            return;
        // Kept until the device calls no more: a word on its way may still
        // re-initialise through it.
        m_device->detach(this);
        m_device = nullptr;
    }

    MDevice* device() const { return m_device; }

    int processPrintStatus(int& status, int& lastStatus) override
    {
        (void)lastStatus;
        const bool offline = (status & 0x8000) != 0;
        int result = m_accept;
        bool reinit = false;
        {
            std::lock_guard<std::mutex> g(m_m);
            m_words.push_back(status);
            reinit = m_reinit && m_wasOffline && !offline;
        }
        if (reinit) {
            try {
                m_device->initializePrinter(0);
            } catch (mutil::MOposException* e) {
                std::lock_guard<std::mutex> g(m_m);
                m_initFailures.push_back(e->GetErrorCode());
                delete e;
                m_cv.notify_all();
                return 0;
            }
        }
        {
            std::lock_guard<std::mutex> g(m_m);
            m_wasOffline = offline;
        }
        m_cv.notify_all();
        return result;
    }

    ModelInfo* getDeviceModel() override { return m_model; }

    void setAccept(int r) { m_accept = r; }
    void setReinit(bool on) { m_reinit = on; }

    std::vector<int> words()
    {
        std::lock_guard<std::mutex> g(m_m);
        return m_words;
    }
    std::vector<int> initFailures()
    {
        std::lock_guard<std::mutex> g(m_m);
        return m_initFailures;
    }
    void clearWords()
    {
        std::lock_guard<std::mutex> g(m_m);
        m_words.clear();
    }

    // Waits until a recorded word satisfies pred; returns it, or -1.
    int waitWord(const std::function<bool(int)>& pred, int timeoutMs)
    {
        std::unique_lock<std::mutex> g(m_m);
        int found = -1;
        m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            for (int w : m_words)
                if (pred(w)) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }

    bool waitInitFailure(int timeoutMs)
    {
        std::unique_lock<std::mutex> g(m_m);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !m_initFailures.empty(); });
    }

private:
    ModelInfo* m_model;
    Slot m_slot;
    MDevice* m_device = nullptr;
    std::atomic<int> m_accept{1};
    std::atomic<bool> m_reinit{true};
    bool m_wasOffline = false;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<int> m_words;
    std::vector<int> m_initFailures;
};

} // namespace upostest
