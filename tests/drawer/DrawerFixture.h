/*
 * Gives a drawer test its own printer simulator, recording host and temporary folder, and turns
 * the service's out-parameter calls into plain return values. A test calls startPrinter, which
 * also fixes the address that config() puts into the settings, then opens and enables the drawer;
 * its status events end up in the host's recorded calls, which statusValues filters. The
 * process-wide paths point into the temporary folder from SetUp until TearDown. OpenWatch stands
 * apart: it counts kernel open and close events on one file, which lets a test observe tones
 * without hearing them.
 */
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "MPaths.h"
#include "OposDrawer.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"

namespace upostest {

inline std::wstring wide(const std::string& s)
{
    // Widens byte by byte without decoding, which is right for ASCII text such as addresses and
    // paths.
    return std::wstring(s.begin(), s.end());
}

// A drawer on its own network printer: the simulator on a loopback address
// of its own, the claim-lock files and the console in a temporary folder.
class DrawerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        tonePath = dir.file("tty10");
        // The file has to exist before a test builds an OpenWatch on it, since inotify cannot
        // watch a missing path.
        const int fd = ::open(tonePath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        mutil::MPaths::set(mutil::MPaths::ToneDevice, tonePath);
    }

    void TearDown() override
    {
        // The drawer goes first, so that it shuts down while its printer still answers; the paths
        // are static state and are reset for the next test in this process.
        drawer.reset();
        server.reset();
        removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    // Waits while another run of the same tests holds the address.
    void startPrinter(const std::string& address)
    {
        this->address = address;
        server.reset(new psim::SimTcpServer(sim, address, 9100, std::chrono::seconds(120)));
        sim.setStatusOnChange(true);
    }

    HostConfig config() const
    {
        return HostConfig{{L"Model", L"OLM-Orvel"},
                          {L"IOType", L"Ethernet"},
                          {L"IOPort", L"1"},
                          {L"EthIPAddr", wide(address)}};
    }

    long open(HostConfig cfg, const wchar_t* name = L"CashDrawer1")
    {
        // An existing drawer is reused, open or not. That is how a test tries a second open or a
        // reopen, and why loops over several configurations replace the drawer between passes.
        if (!drawer)
            drawer.reset(new OposDrawer());
        // Starts at -1 so that a call that leaves the result unwritten is not mistaken for
        // success.
        long rc = -1;
        std::wstring logical = name;
        static wchar_t cls[] = L"CashDrawer";
        drawer->OpenService(cls, &logical[0], host.events(), &rc, cfg.pairs(), cfg.count());
        return rc;
    }

    long setNumber(long index, long value)
    {
        drawer->SetPropertyNumber(index, value);
        return drawer->ResultCode;
    }

    long getNumber(long index)
    {
        long v = -1;
        drawer->GetPropertyNumber(index, &v);
        return v;
    }

    // Open and enabled without a claim; the first status has come in.
    void openEnabled()
    {
        // ASSERT macros return from the function they stand in, so a helper that uses them has to
        // return void.
        ASSERT_EQ(0, open(config()));
        ASSERT_EQ(0, setNumber(3, 1));
        ASSERT_EQ(0, drawer->lastOffline.load());
    }

    // Status updates the host received, in order.
    std::vector<long> statusValues() const
    {
        std::vector<long> out;
        for (const auto& c : host.calls())
            if (c.kind == RecordingHost::StatusUpdate)
                out.push_back(c.value);
        return out;
    }

    // Searches the whole history, so an event of the same value from earlier in the test satisfies
    // it at once. The list is checked before the clock, hence at least one look even with a
    // timeout of 0.
    bool waitForStatus(long value, int timeoutMs = 20000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (long v : statusValues())
                if (v == value)
                    return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    TempDir dir{"upos-drawer"};
    std::string tonePath;
    std::string address;
    psim::PrinterSimulator sim;
    std::unique_ptr<psim::SimTcpServer> server;
    RecordingHost host{0};
    std::unique_ptr<OposDrawer> drawer;
};

// Counts opens and closes of one file through inotify: the tone device's
// open-request-close cycle seen by the kernel.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0 || inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0)
            throw std::runtime_error("inotify");
    }
    ~OpenWatch() { ::close(m_fd); }

    // Waits until at least n opens and n closes were seen.
    bool waitFor(int n, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The counters move only inside drain, so the loop alternates draining with short sleeps.
        while (opens < n || closes < n) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void drain()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            // The descriptor is non-blocking: an empty queue makes read return -1 and ends the
            // loop instead of hanging the test.
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (char* p = buf; p < buf + n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                if (e->mask & IN_OPEN)
                    ++opens;
                if (e->mask & IN_CLOSE)
                    ++closes;
                // Records have variable length: the header is followed by len bytes of name, so
                // stepping by the header size alone could land inside a record.
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

    int opens = 0;
    int closes = 0;

private:
    int m_fd = -1;
};

} // namespace upostest
