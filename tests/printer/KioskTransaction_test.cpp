// The kiosk printers' end of a transaction: the closing command their
// settings ask for, the orientation command the begins' markers select and
// the pending kiosk commands, printed when the model's 2ST gate is open;
// with the gate closed, as the catalogue's models have it, nothing of it.
// Against the printer simulator on loopback TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stack>
#include <string>
#include <thread>
#include <vector>

#include "MDevice.h"
#include "MPaths.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "OposPrinter.h"
#include "PrintDataTestSupport.h"
#include "PrinterSimulator.h"
#include "PrinterTestConfig.h"
#include "ReadyService.h"
#include "RTSResult.h"
#include "TcpPrinter.h"
#include "TempDir.h"

using psim::Bytes;
using Ms = std::chrono::milliseconds;

namespace {

const Ms kWait(20000);
const long kBegin = 11;
const long kEnd = 12;

// The kiosk's base print mode, which leads every parsed request.
const std::string kBase = "1C 21 00 1B 21 00 1D 42 00 1B 72 00 1B 61 00";

// "a\n" as the kiosk lays it out.
const std::string kLine = "20 20 20 20 20 61 0A";

// Without the kiosk's status polls, which come at any moment.
Bytes withoutPolls(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        if (i + 2 < in.size() && in[i] == 0x10 && in[i + 1] == 0x04 && in[i + 2] == 0x0C) {
            i += 3;
            continue;
        }
        out.push_back(in[i++]);
    }
    return out;
}

// Hex texts joined with single blanks, empty ones skipped.
std::string joined(std::initializer_list<std::string> parts)
{
    return printdata_test::cat(parts);
}

std::stack<int> stackOf(const std::vector<int>& pushed)
{
    std::stack<int> s;
    for (int m : pushed)
        s.push(m);
    return s;
}

TEST(KioskOrientation, TheMarkersSelectTheCommand)
{
    struct Row {
        const char* what;
        std::vector<int> pushed;
        int command;
    } rows[] = {
        {"one begin", {2, 4}, 0x00},
        {"two begins", {2, 4, 2, 4}, 0x00},
        {"1 and 3", {1, 3}, 0x03},
        {"2 and 3", {2, 3}, 0x02},
        {"1 and 4", {1, 4}, 0x01},
        {"2 and 4", {2, 4}, 0x00},
        {"order does not matter", {3, 1}, 0x03},
        {"4 before 1", {4, 1}, 0x01},
        // Popped 1, 2, 3: two front markers, the third noted replaces the
        // second.
        {"two fronts first", {3, 2, 1}, 0x03},
        {"two backs first", {2, 4, 3}, 0x02},
        // Only the first of each marker counts.
        {"repeats skipped", {3, 4, 2, 2}, 0x00},
        {"one side only", {1, 2, 1}, -1},
        {"two of one marker", {2, 2}, -1},
        {"two fronts", {1, 2}, -1},
        {"one marker", {2}, -1},
        {"none", {}, -1},
        {"unknown markers ignored", {2, 9, 4}, 0x00},
    };
    for (const Row& r : rows) {
        std::stack<int> pending = stackOf(r.pushed);
        EXPECT_EQ(OposPrinter::kioskOrientation(pending), r.command) << r.what;
        EXPECT_TRUE(pending.empty()) << r.what;
    }
}

// A kiosk printer opened, claimed and enabled on the simulator. The model's
// description and its kiosk extension are shared by the process; each test
// gives them back as it found them.
class KioskTransaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        upostest::HostConfig c = upostest::kioskConfig(L"WY-Halvo", L"127.0.25.1");
        c.set(L"OptionAsyncBlockSize", L"0");
        ASSERT_NO_FATAL_FAILURE(upostest::openClaimEnable(*printer, c, L"KioskPtr", events));
        kiosk = dynamic_cast<Model2ST*>(printer->model());
        ASSERT_NE(kiosk, nullptr);
        saved.gate = printer->model()->use2ST;
        saved.cut = kiosk->cutAtTransactionEnd;
        saved.lineEnded = kiosk->lineEnded;
        saved.endMode = kiosk->transactionEndMode;
        saved.pending = kiosk->pendingStack;
        saved.texts = kiosk->messageTexts;
        saved.attrs = kiosk->messageAttrs;
        // The settings go with the first print; out of the way.
        printer->checkPrinterSettings();
        settled();
    }

    void TearDown() override
    {
        if (kiosk) {
            printer->model()->use2ST = saved.gate;
            kiosk->cutAtTransactionEnd = saved.cut;
            kiosk->lineEnded = saved.lineEnded;
            kiosk->transactionEndMode = saved.endMode;
            kiosk->pendingStack = saved.pending;
            kiosk->messageTexts = saved.texts;
            kiosk->messageAttrs = saved.attrs;
        }
        upostest::closeService(printer, dir);
    }

    long transaction(long control)
    {
        long r = -1;
        printer->TransactionPrint(2, control, &r);
        return r;
    }
    long print(const std::wstring& data)
    {
        std::wstring copy = data;
        long r = -1;
        printer->PrintNormal(2, &copy[0], static_cast<long>(copy.size()), &r);
        return r;
    }

    // The printer has everything sent before once it answers a status
    // request sent behind it.
    void settled()
    {
        ASSERT_TRUE(printer->device->doRTS().Equals(RTSResult::OK));
        sim.clearReceived();
    }
    std::string sentSince(size_t from)
    {
        EXPECT_TRUE(printer->device->doRTS().Equals(RTSResult::OK));
        return psim::toHex(withoutPolls(sim.received(from)));
    }

    // One transaction of one line.
    std::string printedTransaction()
    {
        const size_t from = sim.receivedSize();
        EXPECT_EQ(transaction(kBegin), 0);
        EXPECT_EQ(print(L"a\n"), 0);
        EXPECT_EQ(transaction(kEnd), 0);
        return sentSince(from);
    }

    upostest::TempDir dir{"upos-kiosk-tx"};
    psim::PrinterSimulator sim{psim::Family::Kiosk4};
    std::unique_ptr<psim::SimTcpServer> server{
        new psim::SimTcpServer(sim, "127.0.25.1", 9100, std::chrono::seconds(150))};
    __EventStruct events{nullptr, nullptr, nullptr};
    std::unique_ptr<OposPrinter> printer{new OposPrinter()};
    Model2ST* kiosk = nullptr;
    struct {
        int gate, cut, lineEnded, endMode;
        std::stack<int> pending;
        DPMODE_ESC_2_4_X_Y_TEXT texts;
        DPMODE_ESC_2_3_X_Y_Z attrs;
    } saved;
};

TEST_F(KioskTransaction, TrailerByTheKioskSettings)
{
    const std::string line = joined({kBase, kLine});
    const std::string cut = joined({kBase, "1D 56 42 00"});
    const std::string close = joined({kBase, "1F 62"});
    struct Row {
        const char* what;
        int gate;
        int cutSetting;
        int lineEnded;
        int endMode;
        const char* pending;
        std::string expected;
        int lineEndedAfter;
    } rows[] = {
        {"cut after an ended line", 1, '1', 1, 0, "", joined({line, cut, "1F 63 00"}), -1},
        {"the cut before the closing command", 1, '1', 1, 1, "", joined({line, cut, "1F 63 00"}), -1},
        {"no line ended: the closing command", 1, '1', -1, 1, "", joined({line, close, "1F 63 00"}), -1},
        {"no cut setting: the closing command", 1, 0, 1, 1, "", joined({line, close, "1F 63 00"}), 1},
        {"a cut setting of 1, not '1'", 1, 1, 1, 0, "", joined({line, "1F 63 00"}), 1},
        {"neither", 1, 0, 1, 0, "", joined({line, "1F 63 00"}), 1},
        // What the kiosk commands held goes first.
        {"pending kiosk commands", 1, 0, -1, 0, "1F 64 01", joined({line, "1F 64 01 1F 63 00"}), -1},
        // The catalogue's models: no trailer at all.
        {"gate closed", 0, '1', 1, 1, "1F 64 01", line, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        printer->model()->use2ST = r.gate;
        kiosk->cutAtTransactionEnd = r.cutSetting;
        kiosk->lineEnded = r.lineEnded;
        kiosk->transactionEndMode = r.endMode;
        mutil::MByteBuffer& commands = printer->printMode().kioskCommands();
        commands.clear();
        const Bytes pending = psim::hexBytes(r.pending);
        commands.append(pending.data(), static_cast<int>(pending.size()));
        kiosk->messageTexts.x[0] = 1;
        kiosk->messageAttrs.z[1][1] = 1234;

        EXPECT_EQ(printedTransaction(), r.expected);
        EXPECT_EQ(kiosk->lineEnded, r.lineEndedAfter);
        // Open gate or not, the begin's markers are gone.
        EXPECT_TRUE(kiosk->pendingStack.empty());
        if (r.gate) {
            EXPECT_EQ(commands.length(), 0);
            EXPECT_EQ(kiosk->messageTexts.x[0], -1);
            EXPECT_EQ(kiosk->messageAttrs.z[1][1], -1);
        } else {
            EXPECT_EQ(commands.length(), static_cast<int>(pending.size()));
            EXPECT_EQ(kiosk->messageTexts.x[0], 1);
            EXPECT_EQ(kiosk->messageAttrs.z[1][1], 1234);
        }
    }
}

TEST_F(KioskTransaction, EveryBeginMarksBothSides)
{
    printer->model()->use2ST = 1;
    // A begin the rotation refuses marks nothing.
    long r = -1;
    printer->RotatePrint(2, 0x103, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(transaction(kBegin), 106);
    EXPECT_TRUE(kiosk->pendingStack.empty());
    printer->RotatePrint(2, 1, &r);
    ASSERT_EQ(r, 0);
    printer->checkPrinterSettings();
    settled();

    const size_t from = sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    EXPECT_EQ(kiosk->pendingStack.size(), 2u);
    ASSERT_EQ(print(L"a\n"), 0);
    // Already begun: marked again.
    ASSERT_EQ(transaction(kBegin), 0);
    EXPECT_EQ(kiosk->pendingStack.size(), 4u);
    ASSERT_EQ(transaction(kEnd), 0);
    EXPECT_TRUE(kiosk->pendingStack.empty());
    EXPECT_EQ(sentSince(from), joined({kBase, kLine, "1F 63 00"}));
}

TEST_F(KioskTransaction, AsynchronousTrailerIsTwoMoreRequests)
{
    printer->model()->use2ST = 1;
    kiosk->transactionEndMode = 1;
    printer->properties().setAsyncMode(1);
    const long before = printer->OutputID.load();
    const size_t from = sim.receivedSize();
    ASSERT_EQ(transaction(kBegin), 0);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(transaction(kEnd), 0);
    EXPECT_EQ(printer->OutputID.load(), before + 3);
    ASSERT_TRUE(sim.waitFor(psim::SimPattern::hex("1F 63 00"), kWait, from));
    EXPECT_EQ(sentSince(from), joined({kBase, kLine, kBase, "1F 62", "1F 63 00"}));
}

// Two printers of one kiosk model share its description and the markers in
// it: their transactions on two host threads at once must not race (the
// ThreadSanitizer flavour sees it when they do).
TEST(KioskTransactions, TwoPrintersOfOneModelAtOnce)
{
    upostest::TempDir dir{"upos-kiosk-tx2"};
    mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
    struct Printer {
        const char* address;
        const wchar_t* name;
        const wchar_t* port;
        psim::PrinterSimulator sim{psim::Family::Kiosk4};
        std::unique_ptr<psim::SimTcpServer> server;
        __EventStruct events{nullptr, nullptr, nullptr};
        std::unique_ptr<OposPrinter> service{new OposPrinter()};
    } printers[2];
    printers[0].address = "127.0.25.2";
    printers[0].name = L"KioskPtrA";
    printers[0].port = L"2";
    printers[1].address = "127.0.25.3";
    printers[1].name = L"KioskPtrB";
    printers[1].port = L"3";
    for (Printer& p : printers) {
        ASSERT_NO_FATAL_FAILURE(upostest::serveOn(p.sim, p.server, p.address));
        upostest::HostConfig c =
            upostest::kioskConfig(L"WY-Halvo", std::wstring(p.address, p.address + std::strlen(p.address)));
        // Network printers are told apart in the claim lock by their port.
        c.set(L"IOPort", p.port);
        ASSERT_NO_FATAL_FAILURE(upostest::openClaimEnable(*p.service, c, p.name, p.events));
    }

    std::atomic<int> failures{0};
    auto transactions = [&failures](OposPrinter& service) {
        for (int i = 0; i < 50; ++i) {
            long r = -1;
            service.TransactionPrint(2, kBegin, &r);
            if (r != 0)
                ++failures;
            service.TransactionPrint(2, kEnd, &r);
            if (r != 0)
                ++failures;
        }
    };
    std::thread other(transactions, std::ref(*printers[1].service));
    transactions(*printers[0].service);
    other.join();
    EXPECT_EQ(failures.load(), 0);

    Model2ST* kiosk = dynamic_cast<Model2ST*>(printers[0].service->model());
    ASSERT_NE(kiosk, nullptr);
    EXPECT_TRUE(kiosk->pendingStack.empty());
    for (Printer& p : printers) {
        long r = -1;
        p.service->Close(&r);
        p.service.reset();
    }
    upostest::removeClaimSemaphores(dir.path());
    mutil::MPaths::reset();
}

} // namespace
