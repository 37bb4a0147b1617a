// The printer's health check, the methods it does not support, the
// statistics wrapper and embedded kiosk data, driven as a host drives them:
// the library loaded with dlopen, the printer simulator on loopback TCP.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "HostWire.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "TcpPrinter.h"

using psim::Bytes;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TcpPrinter;
using upostest::TestHost;
using Ms = std::chrono::milliseconds;

namespace {

const Ms kWait(20000);

using upostest::wire::ascii;
using upostest::wire::cat;
using upostest::wire::hex;

Bytes times(size_t n, unsigned char b)
{
    return Bytes(n, b);
}

// The poller's real-time status requests (receipt 10 04 01, kiosk 10 04 0C)
// come at any moment; they are not part of what a call sends.
Bytes withoutPolls(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        if (i + 2 < in.size() && in[i] == 0x10 && in[i + 1] == 0x04 && (in[i + 2] == 0x01 || in[i + 2] == 0x0C)) {
            i += 3;
            continue;
        }
        out.push_back(in[i++]);
    }
    return out;
}

const Bytes kSettings =
    hex("1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B 00 1B 33 1E");
const Bytes kAck = hex("1D 72 01");
// What DirectIO writes after every earlier byte: once the printer has it,
// nothing an earlier call sent is still on its way.
const Bytes kMarker = ascii("Z");

class PrinterHealth : public upostest::HostFixture {
protected:
    PrinterHealth() : HostFixture("upos-health") {}

    long checkHealth(long level) const { return call("CCheckHealth", level); }
    std::string healthText() const { return text("CGetCheckHealthText"); }

    long print(const std::wstring& data) const
    {
        std::wstring copy = data;
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, &copy[0], static_cast<long>(copy.size()));
    }

    HostConfig config(const TcpPrinter& p, const std::wstring& model = L"OLM-Sarik") const
    {
        return upostest::ethernetPrinterConfig(model, wide(p.address));
    }

    void ready(TcpPrinter& p, HostConfig c) { openClaimEnable(p, c, false); }

    bool waitIdle() const
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (get("CGetState") != 2) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(Ms(10));
        }
        return true;
    }

    // Everything the printer got from from on, up to and without the marker.
    Bytes sentUpToMarker(TcpPrinter& p, size_t from) const
    {
        long n = 1;
        EXPECT_EQ(host.fn<long (*)(long, long*, char*)>("CDirectIO")(990, &n, const_cast<char*>("Z")), 0);
        size_t at = 0;
        EXPECT_TRUE(p.sim.waitFor(psim::SimPattern(kMarker), kWait, from, &at));
        Bytes got = withoutPolls(p.sim.received(from));
        if (!got.empty() && got.back() == kMarker[0])
            got.pop_back();
        return got;
    }
};

struct LevelCase {
    long level;
    long code;
    const char* text;
};

TEST_F(PrinterHealth, LevelsAndStates)
{
    TcpPrinter p("127.0.20.1");
    auto check = [&](const LevelCase& c, const char* state) {
        EXPECT_EQ(checkHealth(c.level), c.code) << state << ", level " << c.level;
        EXPECT_EQ(get("CGetResultCode"), c.code) << state << ", level " << c.level;
        EXPECT_EQ(healthText(), c.text) << state << ", level " << c.level;
    };

    // No object yet: the frame answers; the text getter is empty.
    EXPECT_EQ(checkHealth(1), 101);
    EXPECT_EQ(healthText(), "");

    HostConfig c = config(p);
    ASSERT_EQ(host.open(L"Ptr", c), 0);
    EXPECT_EQ(healthText(), "CheckHealth has not run");
    for (long level : {1L, 2L, 3L, 4L})
        check({level, 103, "Failed: JPOS_E_NOTCLAIMED (103/0)"}, "open");
    ASSERT_EQ(call("CClaimDevice", 3000), 0);
    check({1, 105, "Failed: JPOS_E_DISABLED (105/0)"}, "claimed");
    set("CSetDeviceEnabled", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);
    ASSERT_TRUE(recorder.waitFor(2));
    p.sim.clearReceived();

    // Levels without output send nothing; level 1 asks for the status.
    const LevelCase enabled[] = {
        {3, 0, "Successful"},
        {4, 106, "Failed: JPOS_E_ILLEGAL (106/0)"},
        {0, 106, "Failed: JPOS_E_ILLEGAL (106/0)"},
        {-1, 106, "Failed: JPOS_E_ILLEGAL (106/0)"},
    };
    for (const LevelCase& e : enabled) {
        const size_t from = p.sim.receivedSize();
        check(e, "enabled");
        EXPECT_EQ(sentUpToMarker(p, from), Bytes()) << "level " << e.level;
    }
    size_t from = p.sim.receivedSize();
    check({1, 0, "Successful"}, "enabled");
    EXPECT_NE(p.sim.find(psim::SimPattern::hex("10 04 01"), from), static_cast<size_t>(-1));

    // A printer that does not answer fails level 1.
    p.sim.setSilent(true);
    check({1, 107, "Failed: JPOS_E_NOHARDWARE (107/0)"}, "silent printer");
    p.sim.setSilent(false);

    set("CSetDeviceEnabled", 0);
    check({3, 105, "Failed: JPOS_E_DISABLED (105/0)"}, "disabled");
    EXPECT_EQ(call("CClose"), 0);
    check({3, 101, "Failed: JPOS_E_CLOSED (101/0)"}, "closed");
}

// The service receipt on OLM-Sarik: description, device, name and version,
// between two lines of dashes, then feed to the cutter and cut.
Bytes receipt(size_t lineChars, size_t fontChars, const Bytes& base, const Bytes& bold)
{
    const Bytes indent = times((fontChars - lineChars) / 2, ' ');
    auto line = [&](size_t left, const std::string& l, const std::string& r) {
        return cat({indent, ascii(l), times(lineChars - left - l.size() - r.size(), ' '), ascii(r), hex("0A")});
    };
    const std::string service = "QALV Printer Service";
    return cat({
        base,
        indent, hex("0A"),
        indent, times(lineChars, '-'), hex("0A"),
        indent, times((lineChars - service.size()) / 2, ' '), bold, ascii(service), hex("0A"), base,
        line(0, "Description:", "QALV OLM-Sarik POS Printer"),
        line(0, "Name:", "OLM-Sarik Printer"),
        line(0, "CCO Version:", "1.14.001"),
        indent, times(lineChars, '-'), hex("0A"),
        hex("1B 64 04 1D 56 00"),
    });
}

TEST_F(PrinterHealth, ServiceReceiptAt42Characters)
{
    TcpPrinter p("127.0.20.2");
    ready(p, config(p));
    // Printed before the call returns, also in asynchronous mode, and
    // acknowledged by the printer although FastSynch is on.
    set("CSetAsyncMode", 1);
    const long outputID = get("CGetOutputID");
    EXPECT_EQ(checkHealth(2), 0);
    EXPECT_EQ(healthText(), "Successful");
    const Bytes expected = cat({kSettings, receipt(42, 42, hex("1B 21 00 1D 42 00 1B 72 00"), hex("1B 21 08 1D 42 00")),
                                kAck});
    EXPECT_EQ(withoutPolls(p.sim.received()), expected);
    EXPECT_EQ(get("CGetOutputID"), outputID);
    EXPECT_TRUE(recorder.staysAt(0, 300));
}

TEST_F(PrinterHealth, ServiceReceiptAt48Characters)
{
    TcpPrinter p("127.0.20.3");
    ready(p, config(p).set(L"OptionRecLineChars", L"48"));
    ASSERT_EQ(get("CGetRecLineChars"), 48);
    // The settings go out with a first print; the receipt follows alone.
    ASSERT_EQ(print(L"x\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("78 0A"), kWait));
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(checkHealth(2), 0);
    // 48 characters take the small font of 56 a line, the text centred in it.
    const Bytes expected = cat({receipt(48, 56, hex("1B 21 01 1D 42 00 1B 72 00"), hex("1B 21 09 1D 42 00")), kAck});
    EXPECT_EQ(withoutPolls(p.sim.received(from)), expected);
}

TEST_F(PrinterHealth, ServiceReceiptRefusedByThePrinterState)
{
    TcpPrinter p("127.0.20.4");
    ready(p, config(p));

    // Asynchronous output still pending: busy, and nothing printed.
    set("CSetAsyncMode", 1);
    p.sim.replaceReply("paper-status", {});
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1D 72 01"), kWait));
    size_t from = p.sim.receivedSize();
    EXPECT_EQ(checkHealth(2), 113);
    EXPECT_EQ(healthText(), "Failed: JPOS_E_BUSY (113/0)");
    EXPECT_EQ(checkHealth(1), 113);
    EXPECT_EQ(withoutPolls(p.sim.received(from)), Bytes());
    p.sim.replaceReply("paper-status", hex("00"));
    p.sim.push(hex("00"));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(waitIdle());
    set("CSetAsyncMode", 0);

    // An open cover fails the receipt before any of it is sent.
    recorder.clear();
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(1));
    from = p.sim.receivedSize();
    EXPECT_EQ(checkHealth(2), 114);
    EXPECT_EQ(get("CGetResultCodeExtended"), 201);
    EXPECT_EQ(healthText(), "Failed: JPOS_EPTR_COVER_OPEN (114/201)");
    // Level 1 only asks, and an open cover is an answer. Its request also
    // comes after anything the receipt could have sent.
    EXPECT_EQ(checkHealth(1), 0);
    EXPECT_EQ(healthText(), "Successful");
    EXPECT_EQ(withoutPolls(p.sim.received(from)), Bytes());
}

// The methods the printer does not support, by the state they are called in.
struct Unsupported {
    const char* name;
    bool needsEnabledPrinter;
    std::function<long(const TestHost&)> call;
};

std::vector<Unsupported> unsupportedMethods()
{
    static wchar_t text[] = L"x";
    auto f0 = [](const char* n) { return [n](const TestHost& h) { return h.fn<long (*)()>(n)(); }; };
    auto f1 = [](const char* n) { return [n](const TestHost& h) { return h.fn<long (*)(long)>(n)(1); }; };
    auto fs = [](const char* n) { return [n](const TestHost& h) { return h.fn<long (*)(wchar_t*)>(n)(text); }; };
    return {
        {"CPrintTwoNormal", true,
         [](const TestHost& h) { return h.fn<long (*)(long, wchar_t*, wchar_t*)>("CPrintTwoNormal")(2, text, text); }},
        {"CDrawRuledLine", false,
         [](const TestHost& h) {
             return h.fn<long (*)(long, wchar_t*, long, long, long, long)>("CDrawRuledLine")(2, text, 1, 1, 1, 1);
         }},
        {"CPageModePrint", true, f1("CPageModePrint")},
        {"CClearPrintArea", true, f0("CClearPrintArea")},
        {"CChangePrintSide", true, f1("CChangePrintSide")},
        {"CBeginInsertion", true, f1("CBeginInsertion")},
        {"CEndInsertion", true, f0("CEndInsertion")},
        {"CBeginRemoval", true, f1("CBeginRemoval")},
        {"CEndRemoval", true, f0("CEndRemoval")},
        {"CUpdateFirmware", false, fs("CUpdateFirmware")},
        {"CUpdateStatistics", false, fs("CUpdateStatistics")},
        {"CResetStatistics", false, fs("CResetStatistics")},
        {"CCompareFirmwareVersion", false,
         [](const TestHost& h) {
             long result = -1;
             const long rc = h.fn<long (*)(wchar_t*, long*)>("CCompareFirmwareVersion")(text, &result);
             // Firmware unknown, whatever the state of a printer object.
             EXPECT_EQ(result, rc == 101 ? -1 : 5);
             EXPECT_EQ(h.fn<long (*)(wchar_t*, long*)>("CCompareFirmwareVersion")(text, nullptr), rc);
             return rc;
         }},
    };
}

TEST_F(PrinterHealth, UnsupportedMethods)
{
    TcpPrinter p("127.0.20.5");
    const std::vector<Unsupported> methods = unsupportedMethods();
    // The result code in each state, for the methods with and without the
    // entry check.
    auto expectAll = [&](const char* state, long checked, long unchecked) {
        for (const Unsupported& m : methods) {
            const long expected = m.needsEnabledPrinter ? checked : unchecked;
            EXPECT_EQ(m.call(host), expected) << m.name << ", " << state;
            EXPECT_EQ(get("CGetResultCode"), expected) << m.name << ", " << state;
        }
    };
    for (const Unsupported& m : methods)
        EXPECT_EQ(m.call(host), 101) << m.name << " without a printer object";

    HostConfig c = config(p);
    ASSERT_EQ(host.open(L"Ptr", c), 0);
    expectAll("open", 103, 106);
    ASSERT_EQ(call("CClaimDevice", 3000), 0);
    expectAll("claimed", 105, 106);
    set("CSetDeviceEnabled", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);
    expectAll("enabled", 106, 106);
    EXPECT_EQ(call("CClose"), 0);
    expectAll("closed", 101, 106);
}

TEST_F(PrinterHealth, RetrieveStatisticsForcesAndRestoresTheNibbleForm)
{
    TcpPrinter p("127.0.20.6");
    auto retrieve = host.fn<long (*)(char*, long)>("CRetrieveStatistics");
    ASSERT_NE(retrieve, nullptr);
    char bytes[] = {'\x01', '\x7F', '\xFF'};
    EXPECT_EQ(retrieve(bytes, 3), 101);

    ready(p, config(p));
    struct Row {
        long conversion;
        char* data;
        long count;
    };
    const Row rows[] = {
        {0, bytes, 3}, {1, bytes, 3}, {2, bytes, 3}, {2, nullptr, 3}, {0, bytes, -4}, {2, bytes, 0}, {2, bytes, LONG_MAX},
    };
    for (const Row& r : rows) {
        set("CSetBinaryConversion", r.conversion);
        ASSERT_EQ(get("CGetResultCode"), 0);
        EXPECT_EQ(retrieve(r.data, r.count), 106) << "conversion " << r.conversion << ", count " << r.count;
        EXPECT_EQ(get("CGetBinaryConversion"), r.conversion) << "count " << r.count;
        // The setter that put the host's form back had the last word.
        EXPECT_EQ(get("CGetResultCode"), 0) << "count " << r.count;
        EXPECT_EQ(bytes[2], '\xFF');
    }

    // Closed: the method still says it is not supported; the setter cannot
    // work on a closed printer.
    EXPECT_EQ(call("CClose"), 0);
    EXPECT_EQ(retrieve(bytes, 3), 106);
    EXPECT_EQ(get("CGetResultCode"), 101);
}

// Embedded data that starts a 2ST command: on a kiosk model the print mode
// goes out once more (with the 2ST bit, which the models do not show), and
// back to the base after the data; a receipt model adds nothing. The
// embedded bytes themselves are printed as data.
struct KioskCase {
    const wchar_t* model;
    psim::Family family;
    const char* address;
    Bytes expected;
};

TEST_F(PrinterHealth, EmbeddedKioskCommandsAddOnlyThePrintModeCommand)
{
    const Bytes kioskBase = hex("1C 21 00 1B 21 00 1D 42 00 1B 72 00 1B 61 00");
    const Bytes kioskMode = hex("1C 21 00 1B 21 00 1D 42 00");
    const Bytes receiptBase = hex("1B 21 00 1D 42 00 1B 72 00");
    const Bytes command = ascii("\x1b[2ST;5;0!v");
    const KioskCase cases[] = {
        {L"WY-Halvo", psim::Family::Kiosk4, "127.0.20.7", cat({kioskBase, kioskMode, command, kioskBase})},
        {L"WY-Vimba", psim::Family::Kiosk8, "127.0.20.8", cat({kioskBase, kioskMode, command, kioskBase})},
        {L"OLM-Sarik", psim::Family::Receipt, "127.0.20.9", cat({receiptBase, command})},
    };
    for (const KioskCase& k : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(k.model)));
        TcpPrinter p(k.address, k.family);
        ready(p, config(p, k.model));
        ASSERT_EQ(print(L"x\n"), 0);
        ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("78 0A"), kWait));
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(print(L"\x1b|11E\x1b[2ST;5;0!v"), 0);
        EXPECT_EQ(sentUpToMarker(p, from), k.expected);
        EXPECT_EQ(call("CClose"), 0);
        host.release();
    }
}

} // namespace
