// Host scenarios of the printer's claim, enable, status events, release and
// close, through the loaded library against the printer simulator. Each
// changes process-wide state, so printer_lifecycle_test runs each in a
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "uposdevice.h"

#include "HostFixture.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimPty.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "TcpPrinter.h"

using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TestHost;
using Ms = std::chrono::milliseconds;

namespace {

// Upper limit for things that must happen. Checks that nothing happens use short windows of their
// own, 300 to 1000 ms, since they have to sit the window out.
const Ms kWait(15000);

using upostest::TcpPrinter;

// The tests share one pattern: change the simulator, push its status, wait for the recorded
// events, then read the properties. Offsets from receivedSize() mark where a step begins, so a
// search cannot match bytes of an earlier one. The set-up helpers return void because gtest's
// ASSERT macros leave the function with a plain return.
class Lifecycle : public upostest::HostFixture {
protected:
    Lifecycle() : HostFixture("upos-life") {}

    // The status word set by parallelStatus outlives a test, so it is replaced here, after the
    // base class has torn down. The value -2 differs both from the words used below and from the
    // -1 of a failing request.
    void TearDown() override
    {
        HostFixture::TearDown();
        parallelStatus(-2);
    }

    // What the parallel port's status request answers from now on: the lp
    // driver's status word, -1 for a request that fails.
    void parallelStatus(int word) const
    {
        // A library that lacks this export turns the call into a no-op, so TearDown can make it
        // after the TCP tests too.
        if (auto f = host.fn<void (*)(int)>("uposTestSetParallelStatus"))
            f(word);
    }

    // Open, claim and enable a receipt printer on the parallel port, the
    // pseudo-terminal as its device; the first status message is reported.
    void readyOnParallel(psim::PrinterSimulator& sim, std::unique_ptr<psim::SimPty>& pty)
    {
        // The pattern takes the device number, which counts from 0 while IOPort counts from 1:
        // port "1" becomes "lp0", the name given to the pseudo-terminal.
        host.setPath(mutil::MPaths::ParallelDevice, dir.path() + "/lp%d");
        // The device must exist before the claim opens it. The pseudo-terminal works on the
        // caller's simulator, so callers declare the simulator first and it is destroyed last.
        pty.reset(new psim::SimPty(sim, dir.file("lp0")));
        parallelStatus(kLpReady);
        HostConfig c = upostest::printerConfig(L"OLM-Orvel");
        c.set(L"IOType", L"Parallel");
        c.set(L"IOPort", L"1");
        ASSERT_EQ(host.open(L"Ptr", c), 0);
        set("CSetPowerNotify", 1);
        ASSERT_EQ(claim(3000), 0);
        // No status is asked for on this port, so a silent printer enables.
        sim.setSilent(true);
        set("CSetDeviceEnabled", 1);
        // Success while the simulator is silent shows that the enable waited for no answer. Over
        // TCP the same silence makes the enable fail with 111, see SilentPrinterFailsTheEnable.
        EXPECT_EQ(get("CGetResultCode"), 0);
        sim.setSilent(false);
        // The initialisation of the enable has arrived whole.
        ASSERT_TRUE(sim.waitFor(psim::SimPattern::hex("1D 61"), kWait));
        // A message that meets the port while it settles may be lost; the same
        // word again reports nothing new, so it is sent until one arrives.
        for (int i = 0; i < 40 && recorder.count() == 0; ++i) {
            sim.pushStatus();
            // At most 40 rounds of 500 ms, 20 seconds in all. The result is not needed because the
            // loop condition reads the count again; if nothing ever arrives, the caller's own
            // waitFor(3) fails.
            recorder.waitFor(1, 500);
        }
    }

    // The lp driver's status word of a ready printer: not busy, no
    // acknowledge pulse, paper, on line, no error.
    static const int kLpReady = 0xD8;

    // The timeout is in milliseconds and the result is 0 on success. With 0 the claim is tried
    // without waiting.
    long claim(long timeout) const { return host.fn<long (*)(long)>("CClaimDevice")(timeout); }

    long openWith(HostConfig c) const { return host.open(L"Ptr", c); }
    // The tests here give their simulators different loopback addresses, so no test can meet a
    // connection or a claim left by another.
    HostConfig config(const TcpPrinter& p) const { return upostest::ethernetPrinterConfig(L"OLM-Orvel", wide(p.address)); }

    // Open, power reporting on, claim and enable; the enable's own status
    // events are awaited and then forgotten.
    void ready(TcpPrinter& p, HostConfig c)
    {
        // Power reporting has to be switched on between open and enable. Without it the enable
        // reports two events instead of three, and the wait below would fail.
        ASSERT_EQ(host.open(L"Ptr", c), 0);
        set("CSetPowerNotify", 1);
        ASSERT_EQ(get("CGetResultCode"), 0);
        ASSERT_EQ(claim(3000), 0);
        set("CSetDeviceEnabled", 1);
        ASSERT_EQ(get("CGetResultCode"), 0);
        // The three are paper present (26), cover closed (12) and power on line (2001). Clearing
        // before all of them are in would let a late one count towards the test's first step.
        ASSERT_TRUE(recorder.waitFor(3));
        recorder.clear();
        // The bytes of the initialisation go as well, so a search from the start of the buffer
        // finds what the test itself caused.
        p.sim.clearReceived();
    }

    // Comparing the whole list checks the number and the order of the events along with their
    // values.
    std::vector<long> statusValues() const { return values(RecordingHost::StatusUpdate); }
};

TEST_F(Lifecycle, EnableInitialisesAndReportsTheFirstStatus)
{
    TcpPrinter p("127.0.0.131");
    ASSERT_EQ(openWith(config(p)), 0);
    set("CSetPowerNotify", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    // Opening does not reach the printer; the claim does.
    EXPECT_EQ(p.sim.connectionCount(), 0);
    ASSERT_EQ(claim(3000), 0);
    EXPECT_EQ(get("CGetClaimed"), 1);
    EXPECT_EQ(p.sim.connectionCount(), 1);
    // A second claim is answered at once.
    EXPECT_EQ(claim(0), 0);

    // Taken before the enable, so that the reset and the status request are looked for among the
    // bytes the enable sends.
    const size_t before = p.sim.receivedSize();
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    EXPECT_EQ(get("CGetDeviceEnabled"), 1);
    size_t at = 0;
    // The position of the reset (1B 40) lands in at and the next search starts there, which proves
    // that the status request follows the reset rather than merely being present.
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1B 40"), kWait, before, &at));
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("10 04 01"), kWait, at));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12, 2001}));
    EXPECT_EQ(get("CGetPowerState"), 2001);
    EXPECT_EQ(get("CGetRecLineWidth"), 512);
    EXPECT_EQ(get("CGetCoverOpen"), 0);
    EXPECT_EQ(get("CGetRecEmpty"), 0);

    // Enabling again changes nothing.
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    EXPECT_TRUE(recorder.staysAt(3, 500));

    // Disabled: power unknown. Enabled again: the transport stayed open, so
    // no reset goes out, but the status is reported afresh.
    set("CSetDeviceEnabled", 0);
    EXPECT_EQ(get("CGetResultCode"), 0);
    EXPECT_EQ(get("CGetDeviceEnabled"), 0);
    EXPECT_EQ(get("CGetPowerState"), 2000);
    set("CSetDeviceEnabled", 0);
    EXPECT_EQ(get("CGetResultCode"), 0);
    recorder.clear();
    const size_t again = p.sim.receivedSize();
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12, 2001}));
    // A plain find is enough here. On the first enable the reset went out before the status
    // request, and the events already awaited answer that request, so a reset would have arrived
    // by now.
    EXPECT_EQ(p.sim.find(psim::SimPattern::hex("1B 40"), again), static_cast<size_t>(-1));

    EXPECT_EQ(call("CClose"), 0);
    EXPECT_TRUE(p.sim.waitDisconnected(kWait));
    EXPECT_EQ(get("CGetClaimed"), 0);
    EXPECT_EQ(get("CGetDeviceEnabled"), 0);
}

// One change of the simulator and what must hold after it. Steps build on each other: the
// simulator keeps its state, so the expected values describe the sum of the changes so far. An
// empty events list means that nothing may be reported.
struct StatusStep {
    const char* what;
    // A plain function pointer, so the lambdas in the tables cannot capture; they get the
    // simulator as their argument.
    void (*change)(psim::PrinterSimulator&);
    std::vector<long> events;
    long coverOpen, recEmpty, recNearEnd;
    long powerState;
    // Expected where the step brings the printer from off line (2004) back to on line (2001), and
    // nowhere else.
    bool reinitialised;
};

TEST_F(Lifecycle, StatusMessagesBecomeEventsAndProperties)
{
    TcpPrinter p("127.0.0.132");
    ready(p, config(p));

    // Paper empty outranks near end. The "paper empty" step leaves the near-end sensor set by the
    // step before, yet recNearEnd is expected to fall from 1 to 0 while recEmpty becomes 1, and
    // the event is 24 alone with 2004. "paper back" therefore clears both sensors; with near end
    // still set the paper event would not be 26.
    const StatusStep steps[] = {
        {"cover open", [](psim::PrinterSimulator& s) { s.setCoverOpen(true); }, {11, 2004}, 1, 0, 0, 2004, false},
        {"cover open again", [](psim::PrinterSimulator&) {}, {}, 1, 0, 0, 2004, false},
        {"cover closed", [](psim::PrinterSimulator& s) { s.setCoverOpen(false); }, {12, 2001}, 0, 0, 0, 2001, true},
        {"near end", [](psim::PrinterSimulator& s) { s.setPaperNearEnd(true); }, {25}, 0, 0, 1, 2001, false},
        {"paper empty", [](psim::PrinterSimulator& s) { s.setPaperEmpty(true); }, {24, 2004}, 0, 1, 0, 2004, false},
        {"paper back",
         [](psim::PrinterSimulator& s) {
             s.setPaperEmpty(false);
             s.setPaperNearEnd(false);
         },
         {26, 2001}, 0, 0, 0, 2001, true},
    };
    for (const StatusStep& step : steps) {
        recorder.clear();
        // Both marks, the empty recorder and this offset, are set before the change, so all that
        // the change sets off is counted for this step.
        const size_t from = p.sim.receivedSize();
        step.change(p.sim);
        p.sim.pushStatus();
        if (step.events.empty()) {
            EXPECT_TRUE(recorder.staysAt(0, 1000)) << step.what;
        } else {
            ASSERT_TRUE(recorder.waitFor(step.events.size())) << step.what;
            // The wait ends at the expected number and this catches extra events. For "cover open"
            // it waits for 11 and 2004, then allows no third within 300 ms.
            EXPECT_TRUE(recorder.staysAt(step.events.size(), 300)) << step.what;
        }
        EXPECT_EQ(statusValues(), step.events) << step.what;
        EXPECT_EQ(get("CGetCoverOpen"), step.coverOpen) << step.what;
        EXPECT_EQ(get("CGetRecEmpty"), step.recEmpty) << step.what;
        EXPECT_EQ(get("CGetRecNearEnd"), step.recNearEnd) << step.what;
        EXPECT_EQ(get("CGetPowerState"), step.powerState) << step.what;
        // Back online: the printer is initialised again (the sequence ends
        // by switching the automatic status on).
        const bool reinit = p.sim.waitFor(psim::SimPattern::hex("1D 61"), Ms(step.reinitialised ? 10000 : 300), from);
        // The search runs in both cases and its outcome is compared: up to 10 seconds where the
        // sequence must come, 300 ms where it must not.
        EXPECT_EQ(reinit, step.reinitialised) << step.what;
    }
}

TEST_F(Lifecycle, SettingsGoOutAgainAfterTheReinitialisation)
{
    TcpPrinter p("127.0.0.230");
    ready(p, config(p));
    auto print = host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal");
    ASSERT_NE(print, nullptr);
    // The beginning of the settings block that goes out ahead of print data. It is not part of the
    // initialisation, so finding it shows that a print sent the settings again.
    const psim::SimPattern settings = psim::SimPattern::hex("1B 3D 01 1B 4A 00 1B 61 00");
    const size_t none = static_cast<size_t>(-1);

    // The arguments are the station, 2 for the receipt, the text and its length in characters. The
    // export takes a non-const pointer, hence the cast.
    ASSERT_EQ(print(2, const_cast<wchar_t*>(L"a\n"), 2), 0);
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("61 0A"), kWait));
    EXPECT_NE(p.sim.find(settings), none);
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(2, const_cast<wchar_t*>(L"b\n"), 2), 0);
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("62 0A"), kWait, from));
    // Settings go ahead of the text, so with "b" and its line feed received, a block sent for this
    // print would already be in the buffer.
    EXPECT_EQ(p.sim.find(settings, from), none);

    // Off and back online: the printer was initialised and has forgotten
    // its settings, so the next print sends them first.
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(2));
    // Taken while the printer is off line, so the 1D 61 found below belongs to the return on line
    // and not to the enable.
    from = p.sim.receivedSize();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    // The recorder was not cleared in between, so the count runs on: 11 and 2004 for the open
    // cover, then 12 and 2001. Printing sooner could meet a printer still held to be off line.
    ASSERT_TRUE(recorder.waitFor(4));
    size_t init = 0;
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1D 61"), kWait, from, &init));
    ASSERT_EQ(print(2, const_cast<wchar_t*>(L"c\n"), 2), 0);
    size_t text = 0;
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("63 0A"), kWait, init, &text));
    const size_t sent = p.sim.find(settings, init);
    EXPECT_NE(sent, none);
    // Presence alone would not do: settings that arrive after the text would not have applied to
    // it.
    EXPECT_LT(sent, text);
}

// The driver's status word stays at kLpReady throughout, so the off-line events here come from the
// printer's own status messages alone.
TEST_F(Lifecycle, OnAParallelPortPaperOutCountsAsOffline)
{
    psim::PrinterSimulator sim(psim::Family::Receipt);
    std::unique_ptr<psim::SimPty> pty;
    readyOnParallel(sim, pty);

    struct Step {
        const char* what;
        void (*change)(psim::PrinterSimulator&);
        std::vector<long> events;
        bool reinitialised;
    };
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12, 2001}));

    // The first step repeats the status already reported and expects silence. Each off-line step
    // is followed by its opposite, so the next one starts from a printer on line.
    const Step steps[] = {
        {"first status again", [](psim::PrinterSimulator&) {}, {}, false},
        {"paper out", [](psim::PrinterSimulator& s) { s.setPaperEmpty(true); }, {24, 2004}, false},
        {"paper back", [](psim::PrinterSimulator& s) { s.setPaperEmpty(false); }, {26, 2001}, true},
        {"cover open", [](psim::PrinterSimulator& s) { s.setCoverOpen(true); }, {11, 2004}, false},
        {"cover closed", [](psim::PrinterSimulator& s) { s.setCoverOpen(false); }, {12, 2001}, true},
    };
    for (const Step& step : steps) {
        recorder.clear();
        const size_t from = sim.receivedSize();
        step.change(sim);
        sim.pushStatus();
        ASSERT_TRUE(recorder.waitFor(step.events.size())) << step.what;
        EXPECT_TRUE(recorder.staysAt(step.events.size(), 500)) << step.what;
        EXPECT_EQ(statusValues(), step.events) << step.what;
        const bool reinit = sim.waitFor(psim::SimPattern::hex("1D 61"), Ms(step.reinitialised ? 10000 : 300), from);
        EXPECT_EQ(reinit, step.reinitialised) << step.what;
    }

    // The feed button sets the bit that kiosk printers use for a paper
    // station jam; on a receipt printer it must not fail a print.
    recorder.clear();
    // The button stays pressed in the simulated state, so the print below runs with the bit still
    // set.
    sim.modifyState([](psim::SimState& st) { st.feedButton = true; });
    sim.pushStatus();
    EXPECT_TRUE(recorder.staysAt(0, 500));
    auto print = host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal");
    ASSERT_NE(print, nullptr);
    const size_t from = sim.receivedSize();
    EXPECT_EQ(print(2, const_cast<wchar_t*>(L"x\n"), 2), 0);
    EXPECT_TRUE(sim.waitFor(psim::SimPattern::hex("78 0A"), kWait, from));

    EXPECT_EQ(call("CClose"), 0);
    host.release();
    // The pseudo-terminal goes last, once the library has closed the device and released its
    // object.
    pty.reset();
}

// Here the printer's own status never changes; the driver's status word does, and it alone moves
// the power state and decides whether a print is accepted.
TEST_F(Lifecycle, OnAParallelPortThePrinterDevicesStatusDecidesOnline)
{
    psim::PrinterSimulator sim(psim::Family::Receipt);
    std::unique_ptr<psim::SimPty> pty;
    readyOnParallel(sim, pty);
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12, 2001}));
    // The lp driver's own request, LPGETSTATUS.
    auto request = host.fn<unsigned long (*)()>("uposTestParallelStatusRequest");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request(), 0x060BUL);
    auto print = host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal");
    ASSERT_NE(print, nullptr);

    // The printResult is what CPrintNormal returns in that state: 0 when the text goes out, 107
    // (no hardware) when the port does not show a printer on line.
    struct Step {
        const char* what;
        int port; // the driver's status word; -1: the request fails
        std::vector<long> events;
        long powerState;
        long printResult;
    };
    // The ready word 0xD8 is 1101 1000 in binary. Clearing 0x10, the select line, gives 0xC8;
    // clearing 0x08, the error line, which is active when low, gives 0xD0. A ready step stands
    // between the failures because going from one off-line word to another would change no state
    // and report no event.
    const Step steps[] = {
        {"not on line", 0xC8, {2004}, 2004, 107},
        {"on line again", kLpReady, {2001}, 2001, 0},
        {"error line active", 0xD0, {2004}, 2004, 107},
        {"back", kLpReady, {2001}, 2001, 0},
        // No answer is no sign of a printer on line: nothing is reported,
        // the power state is unknown and nothing is printed.
        {"request fails", -1, {}, 2000, 107},
        {"answers again", kLpReady, {2001}, 2001, 0},
    };
    for (const Step& step : steps) {
        recorder.clear();
        // Setting the word reports nothing by itself; the service notices it when the next status
        // message makes it ask the port.
        parallelStatus(step.port);
        // Each status message makes the service ask the port; one may meet
        // the port while it settles, so they go until the state shows.
        for (int i = 0; i < 40 && get("CGetPowerState") != step.powerState; ++i) {
            // A message goes out at most every 500 ms, with the power state read every 10 ms in
            // between, for up to 40 rounds. Repeats do not add events, since an unchanged status
            // is not reported again.
            sim.pushStatus();
            const auto end = std::chrono::steady_clock::now() + Ms(500);
            while (get("CGetPowerState") != step.powerState && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(Ms(10));
        }
        EXPECT_EQ(get("CGetPowerState"), step.powerState) << step.what;
        ASSERT_TRUE(recorder.waitFor(step.events.size())) << step.what;
        EXPECT_TRUE(recorder.staysAt(step.events.size(), 300)) << step.what;
        // A failed request gives the unknown state 2000 without an event, whereas the return from
        // it to on line does report 2001.
        EXPECT_EQ(statusValues(), step.events) << step.what;

        const size_t from = sim.receivedSize();
        // The port has no real-time status request: the internal health
        // check fails whatever the printer's state, and asks it nothing.
        EXPECT_EQ(host.fn<long (*)(long)>("CCheckHealth")(1), 107) << step.what;
        EXPECT_EQ(text("CGetCheckHealthText"), "Failed: JPOS_E_NOHARDWARE (107/0)") << step.what;
        EXPECT_EQ(print(2, const_cast<wchar_t*>(L"x\n"), 2), step.printResult) << step.what;
        if (step.printResult == 0)
            EXPECT_TRUE(sim.waitFor(psim::SimPattern::hex("78 0A"), kWait, from)) << step.what;
        else
            EXPECT_EQ(sim.find(psim::SimPattern::hex("78 0A"), from), psim::SimPattern::npos) << step.what;
        // In the steps that print, the text has been received by now, so a request sent by the
        // health check before it would be in the buffer too.
        EXPECT_EQ(sim.find(psim::SimPattern::hex("10 04 01"), from), psim::SimPattern::npos) << step.what;
    }

    EXPECT_EQ(call("CClose"), 0);
    host.release();
    pty.reset();
}

// A kiosk printer has to end up with the same event codes and properties as a receipt printer.
// Model and simulator family must match, here WY-Halvo with Kiosk4.
TEST_F(Lifecycle, KioskPrinterStatus)
{
    TcpPrinter p("127.0.0.232", psim::Family::Kiosk4);
    ready(p, upostest::ethernetPrinterConfig(L"WY-Halvo", wide(p.address)));
    const StatusStep steps[] = {
        {"cover open", [](psim::PrinterSimulator& s) { s.setCoverOpen(true); }, {11, 2004}, 1, 0, 0, 2004, false},
        {"cover closed", [](psim::PrinterSimulator& s) { s.setCoverOpen(false); }, {12, 2001}, 0, 0, 0, 2001, true},
        {"near end", [](psim::PrinterSimulator& s) { s.setPaperNearEnd(true); }, {25}, 0, 0, 1, 2001, false},
    };
    for (const StatusStep& step : steps) {
        recorder.clear();
        const size_t from = p.sim.receivedSize();
        step.change(p.sim);
        p.sim.pushStatus();
        ASSERT_TRUE(recorder.waitFor(step.events.size())) << step.what;
        EXPECT_TRUE(recorder.staysAt(step.events.size(), 300)) << step.what;
        EXPECT_EQ(statusValues(), step.events) << step.what;
        EXPECT_EQ(get("CGetCoverOpen"), step.coverOpen) << step.what;
        EXPECT_EQ(get("CGetRecNearEnd"), step.recNearEnd) << step.what;
        EXPECT_EQ(get("CGetPowerState"), step.powerState) << step.what;
        // The kiosk initialisation also ends by switching the automatic
        // status on.
        const bool reinit = p.sim.waitFor(psim::SimPattern::hex("1D 61"), Ms(step.reinitialised ? 10000 : 300), from);
        EXPECT_EQ(reinit, step.reinitialised) << step.what;
    }
    EXPECT_EQ(call("CClose"), 0);
}

TEST_F(Lifecycle, WithoutPowerReportingOnlyPaperAndCoverAreReported)
{
    TcpPrinter p("127.0.0.133");
    ASSERT_EQ(openWith(config(p)), 0);
    ASSERT_EQ(claim(3000), 0);
    set("CSetDeviceEnabled", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_TRUE(recorder.staysAt(2, 500));
    // The power event 2001 is missing, since CSetPowerNotify was not called. For the same reason
    // the open cover below gives 11 without 2004, and the power state stays at 2000, unknown.
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12}));

    recorder.clear();
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_TRUE(recorder.staysAt(1, 500));
    EXPECT_EQ(statusValues(), (std::vector<long>{11}));
    EXPECT_EQ(get("CGetPowerState"), 2000);
    EXPECT_EQ(get("CGetCoverOpen"), 1);

    // A disabled service keeps its last values and reports nothing.
    set("CSetDeviceEnabled", 0);
    recorder.clear();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    EXPECT_TRUE(recorder.staysAt(0, 1000));
    set("CSetDeviceEnabled", 1);
    ASSERT_TRUE(recorder.waitFor(2));
    // The cover was closed while the service was disabled. That change was not reported then, but
    // the enable reports the whole status afresh and so delivers the 12.
    EXPECT_EQ(statusValues(), (std::vector<long>{26, 12}));
}

TEST_F(Lifecycle, SilentPrinterFailsTheEnable)
{
    TcpPrinter p("127.0.0.134");
    ASSERT_EQ(openWith(config(p)), 0);
    set("CSetPowerNotify", 1);
    ASSERT_EQ(claim(3000), 0);
    // Silenced only after the claim, so that the failure can be pinned to the enable: connecting
    // has already worked.
    p.sim.setSilent(true);
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 111);
    EXPECT_EQ(get("CGetDeviceEnabled"), 0);

    // Answering again, the printer can be enabled.
    p.sim.setSilent(false);
    // Whatever the failed enable may have reported must not satisfy the wait below.
    recorder.clear();
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    EXPECT_EQ(get("CGetDeviceEnabled"), 1);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(get("CGetPowerState"), 2001);
}

// The claim must hold against another process, not just another object, so the rival runs as a
// child while this process keeps its claim.
TEST_F(Lifecycle, ClaimIsExclusiveAcrossProcesses)
{
    TcpPrinter p("127.0.0.135");
    ASSERT_EQ(openWith(config(p)), 0);
    ASSERT_EQ(claim(3000), 0);

    const std::string child = upostest::binPath("integration_printer_claimer_helper");
    // The child gets the same system folder and printer address, so both go for the same claim.
    // Its exit code is the number of its first wrong step: 3, for example, means that claim(300)
    // did not time out with 112.
    upostest::ChildResult r = upostest::runChild(child, {dir.path() + "/", p.address, "held"});
    EXPECT_EQ(r.exitCode, 0) << r.output;

    EXPECT_EQ(call("CReleaseDevice"), 0);
    EXPECT_EQ(get("CGetClaimed"), 0);
    // Released twice: not claimed.
    EXPECT_EQ(call("CReleaseDevice"), 103);
    r = upostest::runChild(child, {dir.path() + "/", p.address, "free"});
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // And back in this process.
    EXPECT_EQ(claim(0), 0);
    EXPECT_EQ(call("CClose"), 0);
}

// The two lists run in parallel, results[i] being the expected answer to steps[i], so they must
// have the same length. "claim" and "enable" are words the test handles itself; other steps name
// an export that is called without arguments.
struct Order {
    const char* what;
    std::vector<const char*> steps;
    std::vector<long> results;
};

TEST_F(Lifecycle, ReleaseAndCloseInEveryOrder)
{
    TcpPrinter p("127.0.0.136");
    // The codes follow the state: 103 for an object that is open but not claimed, 101 once it is
    // closed. Closing is the exception and may be repeated: "close twice" expects 0 both times.
    const Order orders[] = {
        {"close while enabled", {"claim", "enable", "CClose"}, {0, 0, 0}},
        {"close while claimed", {"claim", "CClose"}, {0, 0}},
        {"release while enabled, then close", {"claim", "enable", "CReleaseDevice", "CClose"}, {0, 0, 0, 0}},
        {"clear output while disabled", {"claim", "CClearOutput", "CReleaseDevice", "CClose"}, {0, 0, 0, 0}},
        {"close twice", {"claim", "CClose", "CClose"}, {0, 0, 0}},
        {"release unclaimed", {"CReleaseDevice", "CClearOutput", "CClose"}, {103, 103, 0}},
        {"after close", {"CClose", "CReleaseDevice", "CClearOutput", "claim"}, {0, 101, 101, 101}},
    };
    for (const Order& o : orders) {
        ASSERT_EQ(openWith(config(p)), 0) << o.what;
        for (size_t i = 0; i < o.steps.size(); ++i) {
            const std::string step = o.steps[i];
            long got;
            if (step == "claim") {
                got = claim(3000);
            } else if (step == "enable") {
                set("CSetDeviceEnabled", 1);
                // The setter returns nothing, so its outcome is read from the result code.
                got = get("CGetResultCode");
            } else {
                got = call(step.c_str());
            }
            EXPECT_EQ(got, o.results[i]) << o.what << ", step " << step;
        }
        EXPECT_EQ(get("CGetClaimed"), 0) << o.what;
        EXPECT_EQ(get("CGetDeviceEnabled"), 0) << o.what;
        // This also has to hold for the orders without a successful claim, where no connection was
        // ever made.
        EXPECT_TRUE(p.sim.waitDisconnected(kWait)) << o.what;
        // A closed object stays in place and goes on answering 101. Releasing it ends the round
        // and lets the next order open a new one.
        host.release();
    }

    // Release without close: the object still leaves the printer.
    ASSERT_EQ(openWith(config(p)), 0);
    ASSERT_EQ(claim(3000), 0);
    set("CSetDeviceEnabled", 1);
    host.release();
    EXPECT_TRUE(p.sim.waitDisconnected(kWait));
}

TEST_F(Lifecycle, CloseFromInsideACallback)
{
    TcpPrinter p("127.0.0.233");
    ready(p, config(p));
    // The value -1 means that close has not been called yet; otherwise it holds what CClose
    // returned.
    std::atomic<long> closed{-1};
    auto close = host.fn<long (*)()>("CClose");
    // Runs inside the delivery of an event, so CClose must return without waiting for that
    // delivery to end. The open cover causes two events, 11 and 2004; the check of closed keeps a
    // second one from closing again and overwriting the result.
    recorder.setHook([&](const RecordingHost::Call&) {
        if (closed.load() == -1)
            closed = close();
    });
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(closed.load(), 0);
    EXPECT_EQ(get("CGetClaimed"), 0);
    EXPECT_TRUE(p.sim.waitDisconnected(kWait));
    // The hook refers to local variables of this test, so it is taken out before they go.
    recorder.setHook(nullptr);
}

TEST_F(Lifecycle, ClearOutputSendsTheClearCommand)
{
    TcpPrinter p("127.0.0.137");
    ready(p, config(p));
    EXPECT_EQ(call("CClearOutput"), 0);
    // The search covers the whole buffer. That is enough because ready() emptied it after the
    // enable.
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("10 05 02"), kWait));
    EXPECT_EQ(get("CGetState"), 2);
    EXPECT_EQ(call("CClose"), 0);
}

// The steps are written out instead of calling ready(), which would discard the bytes of the
// enable, the very place where the mark feed command is expected.
TEST_F(Lifecycle, MarkFeedSetUpAtEnable)
{
    TcpPrinter p("127.0.0.138");
    HostConfig c = config(p);
    // Part of the configuration, so it must be set before open; the capability already reflects it
    // before the claim.
    c.set(L"MarkFeed", L"True");
    ASSERT_EQ(host.open(L"Ptr", c), 0);
    EXPECT_EQ(get("CGetCapRecMarkFeed"), 2);
    ASSERT_EQ(claim(3000), 0);
    set("CSetDeviceEnabled", 1);
    EXPECT_EQ(get("CGetResultCode"), 0);
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1B 63 30 99"), kWait));
    EXPECT_EQ(call("CClose"), 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has taken gtest's own flags from the arguments, so a filter can pick a single
    // scenario. The result becomes the exit code, non-zero when a test failed.
    return RUN_ALL_TESTS();
}
