#include "RecordingHost.h"

#include <chrono>
#include <stdexcept>

namespace upostest {

namespace {

std::mutex g_slotLock;
RecordingHost* g_slots[RecordingHost::kSlots] = {};

template <int S>
void sue(long status)
{
    RecordingHost::dispatch(S, RecordingHost::StatusUpdate, status, 0, 0, nullptr);
}

template <int S>
void oce(long id)
{
    RecordingHost::dispatch(S, RecordingHost::OutputComplete, id, 0, 0, nullptr);
}

template <int S>
void ee(long rc, long ext, long locus, long* response)
{
    RecordingHost::dispatch(S, RecordingHost::Error, rc, ext, locus, response);
}

const SueCallback kSue[RecordingHost::kSlots] = {sue<0>, sue<1>, sue<2>, sue<3>};
const OceCallback kOce[RecordingHost::kSlots] = {oce<0>, oce<1>, oce<2>, oce<3>};
const EeCallback kEe[RecordingHost::kSlots] = {ee<0>, ee<1>, ee<2>, ee<3>};

} // namespace

RecordingHost::RecordingHost(int slot) : m_slot(slot), m_events{nullptr, nullptr, nullptr}
{
    if (slot < 0 || slot >= kSlots)
        throw std::invalid_argument("RecordingHost slot");
    std::lock_guard<std::mutex> g(g_slotLock);
    if (g_slots[slot])
        throw std::logic_error("RecordingHost slot in use");
    g_slots[slot] = this;
}

RecordingHost::~RecordingHost()
{
    std::lock_guard<std::mutex> g(g_slotLock);
    g_slots[m_slot] = nullptr;
}

__EventStruct* RecordingHost::events(bool status, bool outputComplete, bool error)
{
    m_events.Sue = status ? kSue[m_slot] : nullptr;
    m_events.Oce = outputComplete ? kOce[m_slot] : nullptr;
    m_events.Ee = error ? kEe[m_slot] : nullptr;
    return &m_events;
}

void RecordingHost::setErrorResponse(long response)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_errorResponse = response;
}

void RecordingHost::setHook(std::function<void(const Call&)> hook)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_hook = std::move(hook);
}

std::vector<RecordingHost::Call> RecordingHost::calls() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
}

size_t RecordingHost::count() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls.size();
}

void RecordingHost::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_calls.clear();
}

bool RecordingHost::waitFor(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_calls.size() >= n; });
}

bool RecordingHost::staysAt(size_t n, int ms) const
{
    std::unique_lock<std::mutex> g(m_lock);
    return !m_changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_calls.size() > n; });
}

void RecordingHost::dispatch(int slot, Kind kind, long a, long b, long c, long* response)
{
    RecordingHost* host = nullptr;
    {
        std::lock_guard<std::mutex> g(g_slotLock);
        if (slot >= 0 && slot < kSlots)
            host = g_slots[slot];
    }
    if (host)
        host->record(kind, a, b, c, response);
}

void RecordingHost::record(Kind kind, long a, long b, long c, long* response)
{
    Call call{kind, a, b, c, response ? *response : 0};
    std::function<void(const Call&)> hook;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (kind == Error && response && m_errorResponse != -1)
            *response = m_errorResponse;
        hook = m_hook;
    }
    // The call counts once its hook is done, so a waiter sees the hook's work.
    if (hook)
        hook(call);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back(call);
    }
    m_changed.notify_all();
}

} // namespace upostest
