#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "uposdevice_types.h"

namespace upostest {

class RecordingHost;

// Configuration pairs as a host passes them to COpen / DOpen. Keys keep
// their order; set() replaces the value of a key already there.
class HostConfig {
public:
    HostConfig() = default;
    HostConfig(std::initializer_list<std::pair<std::wstring, std::wstring>> pairs);

    HostConfig& set(const std::wstring& key, const std::wstring& value);
    HostConfig& remove(const std::wstring& key);
    bool has(const std::wstring& key) const;

    // The pairs as _XmlMap records; valid until the next change.
    _XmlMap* pairs();
    int count() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_items;
    std::vector<_XmlMap> m_maps;
};

// The printer entry of the sample configuration (see SampleConfig.h) for
// the model, without the transport keys; a kiosk model "WY-..." gets its
// presenter switch.
HostConfig printerConfig(const std::wstring& model);
// The same with the keys of a network printer at address (port 9100).
HostConfig ethernetPrinterConfig(const std::wstring& model, const std::wstring& address,
                                 const std::wstring& ioPort = L"1");

// A JavaPOS host stand-in: loads the built library with dlopen, finds the
// exported functions by name and calls them as the host glue does. The
// library stays loaded for the life of the process (its threads may still
// be winding down when the host object goes).
class TestHost {
public:
    // Usually defaultLibrary(), the testing copy of the library.
    explicit TestHost(const std::string& path);
    ~TestHost() = default;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

#ifdef UPOS_TEST_LIB_DIR
    TestHost() : TestHost(defaultLibrary()) {}
    static std::string defaultLibrary() { return std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice_testing.so"; }
#endif

    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }

    // The export of that name, or null (and a test failure when required).
    void* symbol(const char* name, bool required = true) const;
    template <typename F>
    F fn(const char* name, bool required = true) const
    {
        return reinterpret_cast<F>(symbol(name, required));
    }

    // Path seam of the testing library (ids are mutil::MPaths::Id).
    void setPath(int id, const std::string& value) const;
    void resetPaths() const;

    // Registers the host's three callbacks of one device.
    void registerPrinterCallbacks(RecordingHost& host) const;
    void registerDrawerCallbacks(RecordingHost& host) const;
    void registerPrinterCallbacks(SueCallback sue, OceCallback oce, EeCallback ee) const;

    // The printer's frame functions.
    long open(const std::wstring& logicalName, HostConfig& config) const;
    long openWithPairs(const std::wstring& logicalName, _XmlMap* pairs, int count) const;
    long openResult() const;
    void release() const;

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// Removes the System V semaphore sets keyed on the claim-lock files in dir.
void removeClaimSemaphores(const std::string& dir);

// Runs a program of the build's bin folder as a child process with the
// given arguments, its output gathered. Waits up to timeoutMs, then kills
// it. exitCode is the exit status, or -1 when it did not exit normally.
struct ChildResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;
};
ChildResult runChild(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 120000);

// Runs one test of a gtest helper program (its path) in its own process,
// for tests of process-wide state. Empty when it passed, else its output.
std::string runHelperTest(const std::string& programPath, const std::string& testName, int timeoutMs = 120000);

#ifdef UPOS_TEST_BIN_DIR
inline std::string binPath(const std::string& program)
{
    return std::string(UPOS_TEST_BIN_DIR) + "/" + program;
}
#endif

} // namespace upostest
