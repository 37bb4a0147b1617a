#pragma once

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MConfigData.h"
#include "MOposBaseSO.h"
#include "MOposEventMgr.h"
#include "MTrace.h"

namespace upostest {

// The smallest service on the base: a tracer of its kind, and open/close
// steps in the order the real services take them.
class TestService : public mutil::MOposBaseSO {
public:
    explicit TestService(int kind = 0)
    {
        tracer = new mutil::MTrace(kind, kind == 1 ? L"Cashlog/" : L"Printerlog/");
    }
    ~TestService() override { eventManager.Stop(); }

    void open(__EventStruct* events)
    {
        opened = 1;
        deviceClass = L"POSPrinter";
        logicalDeviceName = L"Test";
        eventStruct = events;
        eventManager.Start(this);
    }
    void close()
    {
        eventManager.Stop();
        CloseTracer();
        opened = 0;
    }
    // The device acquired: events may flow.
    void acquire() { eventManager.UpdateEventState(mutil::MOposEventManager::condNotAcquired, 0); }

    int isClaimable() override { return claimable.load(); }
    std::atomic<int> claimable{1};
};

// A record whose disposal the test can see.
template <class Base>
class Counted : public Base {
public:
    template <class... A>
    Counted(std::atomic<int>& deleted, A... args) : Base(args...), m_deleted(deleted) {}
    void DeleteEvent() override
    {
        ++m_deleted;
        Base::DeleteEvent();
    }

private:
    std::atomic<int>& m_deleted;
};

// A data event; the services make none, the queue still counts them.
class TestDataEvent : public mutil::MOposEvent {
public:
    int EventType() override { return mutil::EVT_DATA; }
    std::wstring ToString() override { return L"DataEvent"; }
};

inline mutil::MConfigData makeConfig(const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    mutil::MConfigData c;
    for (const auto& p : pairs)
        c.add(p.first, p.second, 0);
    return c;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string moduleFile(const char* name = "libQuennel.so")
{
    return std::string(UPOS_TEST_LIB_DIR) + "/" + name;
}

} // namespace upostest
