// Host scenarios of the printer's exported frame. Each scenario touches the
// library's process-wide state (the one printer object, the device table,
// the shared model descriptions), so printer_open_test runs each in a
// process of its own: this program with a --gtest_filter of one test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "uposdevice.h"

#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimPty.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "ThreadCount.h"
#include "TcpPrinter.h"

using upostest::HostConfig;
using upostest::TestHost;
using upostest::ThreadCount;

namespace {

// The host's header declares what the library exports, with long kept.
static_assert(std::is_same<decltype(&COpen), long (*)(wchar_t*, _XmlMap*, int)>::value, "COpen");
// Each signature is spelled out in full, so a changed parameter or return type stops the build. A
// lookup by name at run time, such as the one for COpen further down, takes whatever type the
// caller writes and would not notice. The functions are named only inside decltype, which
// evaluates nothing, so these checks need no linking against the library.
static_assert(std::is_same<decltype(&CGetOpenResult), long (*)()>::value, "CGetOpenResult");
static_assert(std::is_same<decltype(&CReleaseResource), void (*)()>::value, "CReleaseResource");
static_assert(std::is_same<decltype(&CEeWithCallback), void (*)(void (*)(long, long, long, long*))>::value,
              "CEeWithCallback");
static_assert(std::is_same<decltype(&DSueWithCallback), void (*)(void (*)(long))>::value, "DSueWithCallback");

// True for whatever has that name, a directory included; a failing stat, for whatever reason,
// counts as absent.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Widens char by char without decoding, so it is right for ASCII only, which the addresses and
// port numbers here are.
std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

using upostest::TcpPrinter;

// Pairs a model name, as the configuration gives it, with the simulator family that plays its
// printer.
struct ModelEntry {
    const wchar_t* name;
    psim::Family family;
};

const ModelEntry kModels[] = {
    {L"OLM-Orvel", psim::Family::Receipt}, {L"OLM-Kesta", psim::Family::Receipt},
    {L"OLM-LumoII", psim::Family::Receipt}, {L"OLM-Sarik", psim::Family::Receipt},
    {L"OLM-Tevan", psim::Family::Receipt}, {L"WY-Halvo", psim::Family::Kiosk4},
    {L"WY-Vimba", psim::Family::Kiosk8},
};

HostConfig ethernetConfig(const std::wstring& model, const std::string& address, const std::wstring& port = L"1")
{
    return upostest::ethernetPrinterConfig(model, wide(address), port);
}

// Points the library's system folder at a temporary directory of the test's own, so lock files can
// be checked there and do not mix with those of other runs.
class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(host.loaded()) << host.error();
        host.setPath(mutil::MPaths::SystemFolder, dir.path() + "/");
    }

    void TearDown() override
    {
        // Released first, while the directory and the paths the printer was opened with are still
        // in place. Tests may therefore end with a printer open, as ConfigurationErrors does.
        host.release();
        upostest::removeClaimSemaphores(dir.path());
        host.resetPaths();
    }

    // The name holds I/O type and port but no model: "Ethernet" and "1" give
    // QALVJavaPOSSO_PtrClaim_Ethernet#1.
    std::string lockFile(const std::string& type, const std::string& port) const
    {
        return dir.file("QALVJavaPOSSO_PtrClaim_" + type + "#" + port);
    }

    TestHost host;
    upostest::TempDir dir{"upos-host"};
};

TEST_F(Host, EachModelOverEthernet)
{
    std::vector<std::unique_ptr<TcpPrinter>> printers;
    int i = 0;
    for (const ModelEntry& m : kModels)
        printers.emplace_back(new TcpPrinter("127.0.0.10" + std::to_string(i++), m.family));
    // Taken once all simulators are up, so that threads of theirs belong to the baseline and only
    // the library's own show as a difference.
    const int baseline = ThreadCount::now();

    i = 0;
    for (const ModelEntry& m : kModels) {
        const std::string address = "127.0.0.10" + std::to_string(i);
        // A port of its own per model means a lock file of its own, so a file left by an earlier
        // round cannot satisfy the check below.
        const std::string port = std::to_string(i + 1);
        HostConfig c = ethernetConfig(m.name, address, wide(port));
        EXPECT_EQ(host.open(L"Ptr", c), 0) << "model " << i;
        EXPECT_EQ(host.openResult(), 0) << "model " << i;
        EXPECT_TRUE(fileExists(lockFile("Ethernet", port))) << "model " << i;
        // The printer's event-delivery thread runs while it is open.
        EXPECT_GT(ThreadCount::now(), baseline) << "model " << i;
        host.release();
        EXPECT_LE(ThreadCount::waitAtMost(baseline), baseline) << "threads left after release, model " << i;
        // Opening does not reach the printer; the claim does.
        EXPECT_EQ(printers[i]->sim.connectionCount(), 0) << "model " << i;
        ++i;
    }
    // Released twice: nothing happens.
    host.release();
}

TEST_F(Host, EachModelOverASerialLine)
{
    host.setPath(mutil::MPaths::SerialDevice, dir.path() + "/ttyS%d");
    // One receipt simulator stands behind the kiosk models too; the rounds only open and release,
    // without a claim.
    psim::PrinterSimulator receipt(psim::Family::Receipt);
    std::unique_ptr<psim::SimPty> pty(new psim::SimPty(receipt, dir.file("ttyS0")));
    const int baseline = ThreadCount::now();

    for (const ModelEntry& m : kModels) {
        HostConfig c = upostest::printerConfig(m.name);
        c.set(L"IOType", L"RS232");
        c.set(L"IOPort", L"1");
        c.set(L"BaudRate", L"115200");
        EXPECT_EQ(host.open(L"Serial", c), 0);
        EXPECT_EQ(host.openResult(), 0);
        EXPECT_TRUE(fileExists(lockFile("RS232", "1")));
        host.release();
        EXPECT_LE(ThreadCount::waitAtMost(baseline), baseline) << "threads left after release";
    }
    pty.reset();
}

// One deviation from a valid configuration: resultCode is what the open returns, openResult what
// the library reports afterwards. The lambdas in the table capture nothing, so they convert to the
// plain function pointer.
struct ErrorCase {
    const char* what;
    void (*change)(HostConfig&);
    long resultCode;
    long openResult;
};

TEST_F(Host, ConfigurationErrors)
{
    // A printer is listening at the configured address, so the zero connections expected at the
    // end mean that no open tried to connect.
    TcpPrinter printer("127.0.0.110", psim::Family::Receipt);
    const int baseline = ThreadCount::now();
    // All failing rows return 104; the open result tells them apart. A missing or unusable value
    // gives 306, while a well-formed but unknown model name gives 403.
    const ErrorCase cases[] = {
        {"no Model", [](HostConfig& c) { c.remove(L"Model"); }, 104, 306},
        {"unregistered model", [](HostConfig& c) { c.set(L"Model", L"OLM-Lumo"); }, 104, 403},
        {"EscChar not a number", [](HostConfig& c) { c.set(L"EscChar", L"zz"); }, 104, 306},
        {"no OptionBarcodeWidth", [](HostConfig& c) { c.remove(L"OptionBarcodeWidth"); }, 104, 306},
        {"empty OptionRecLineChars", [](HostConfig& c) { c.set(L"OptionRecLineChars", L""); }, 104, 306},
        {"AsyncBlock negative", [](HostConfig& c) { c.set(L"AsyncBlock", L"-1"); }, 104, 306},
        {"I/O type unknown", [](HostConfig& c) { c.set(L"IOType", L"Bluetooth"); }, 104, 306},
        {"kiosk without presenter switch", [](HostConfig& c) { c.set(L"Model", L"WY-Halvo"); }, 104, 306},
        {"values out of range are taken in",
         [](HostConfig& c) {
             // Numbers that parse are accepted here even when negative or large. AsyncBlock is the
             // contrast: 0 passes, -1 in the row above fails.
             c.set(L"OptionLineWidth", L"500");
             c.set(L"OptionLeftMargin", L"-4");
             c.set(L"OptionRecLineChars", L"-7");
             c.set(L"AsyncBlock", L"0");
         },
         0, 0},
    };
    for (const ErrorCase& ec : cases) {
        // Built anew for each case, so one case's change does not carry over into the next.
        HostConfig c = ethernetConfig(L"OLM-Orvel", "127.0.0.110");
        ec.change(c);
        EXPECT_EQ(host.open(L"Bad", c), ec.resultCode) << ec.what;
        // Read before the release, since without a printer object the result is 0 again.
        EXPECT_EQ(host.openResult(), ec.openResult) << ec.what;
        EXPECT_EQ(host.openResult(), ec.openResult) << ec.what << ": the object stays readable";
        host.release();
        EXPECT_LE(ThreadCount::waitAtMost(baseline), baseline) << ec.what << ": threads left after release";
    }
    EXPECT_EQ(printer.sim.connectionCount(), 0);

    // No pairs at all.
    HostConfig c = ethernetConfig(L"OLM-Orvel", "127.0.0.110");
    // A valid array with a count of 0 must be treated as empty. It ends in 403, not in the 306 of
    // a configuration that lacks only its Model.
    EXPECT_EQ(host.openWithPairs(L"Bad", c.pairs(), 0), 104);
    EXPECT_EQ(host.openResult(), 403);
    host.release();
    // The reverse: a count of 3 must not lead to reading through the null array.
    EXPECT_EQ(host.openWithPairs(L"Bad", nullptr, 3), 104);
    EXPECT_EQ(host.openResult(), 403);
    host.release();

    // No logical device name.
    auto open = host.fn<long (*)(wchar_t*, _XmlMap*, int)>("COpen");
    ASSERT_NE(open, nullptr);
    // The pairs are valid here, so the null name alone causes the failure, and it returns 106
    // instead of 104.
    EXPECT_EQ(open(nullptr, c.pairs(), c.count()), 106);
    EXPECT_EQ(host.openResult(), 306);
    host.release();

    // After all of that a correct open succeeds.
    EXPECT_EQ(host.open(L"Bad", c), 0);
    EXPECT_EQ(host.openResult(), 0);
}

TEST_F(Host, SecondOpenReleasesTheFirst)
{
    TcpPrinter printer("127.0.0.111", psim::Family::Receipt);
    const int baseline = ThreadCount::now();
    HostConfig c = ethernetConfig(L"OLM-Sarik", "127.0.0.111");
    ASSERT_EQ(host.open(L"Ptr1", c), 0);
    // The same logical device name again: the earlier object would still
    // hold the device's printer slot if it were not released.
    EXPECT_EQ(host.open(L"Ptr1", c), 0);
    EXPECT_EQ(host.openResult(), 0);
    // A failed open replaces a working one just as well.
    c.set(L"Model", L"OLM-Lumo");
    // Were the working object still in place, the open result would read 0 instead of 403.
    EXPECT_EQ(host.open(L"Ptr1", c), 104);
    EXPECT_EQ(host.openResult(), 403);
    host.release();
    // A single release follows three opens, so threads left by either replaced object would show
    // here.
    EXPECT_LE(ThreadCount::waitAtMost(baseline), baseline);
}

TEST_F(Host, FrameWithoutAPrinterObject)
{
    // 0 is also the answer after a successful open, so this value alone does not tell whether a
    // printer object exists.
    EXPECT_EQ(host.openResult(), 0);
    host.release();
    host.release();
    EXPECT_EQ(host.openResult(), 0);

    TcpPrinter printer("127.0.0.112", psim::Family::Receipt);
    HostConfig c = ethernetConfig(L"OLM-Kesta", "127.0.0.112");
    ASSERT_EQ(host.open(L"Ptr1", c), 0);
    host.release();
    EXPECT_EQ(host.openResult(), 0);
    host.release();
}

TEST_F(Host, CallbackRegistrationTakesAnyPointer)
{
    // Registration only stores: null and real callbacks alike, for both
    // devices, before and after an open.
    host.registerPrinterCallbacks(nullptr, nullptr, nullptr);
    upostest::RecordingHost recorder(0);
    host.registerPrinterCallbacks(recorder);
    host.registerDrawerCallbacks(recorder);
    TcpPrinter printer("127.0.0.113", psim::Family::Receipt);
    HostConfig c = ethernetConfig(L"OLM-Orvel", "127.0.0.113");
    ASSERT_EQ(host.open(L"Ptr1", c), 0);
    // The callbacks are withdrawn while the printer is open, so the release that follows has to
    // cope with null ones.
    host.registerPrinterCallbacks(nullptr, nullptr, nullptr);
    host.release();
    // Nothing was delivered: the printer never got claimed.
    EXPECT_EQ(recorder.count(), 0u);
}

} // namespace

// InitGoogleTest takes --gtest_filter out of the arguments. Run without it, the scenarios would
// share one process and the state each leaves behind.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
