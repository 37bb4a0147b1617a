// Printing as a host does it: the library loaded with dlopen, the printer
// simulator on loopback TCP. Synchronous bytes and their flow control, the
// state checks before a write, and asynchronous output with its events,
// errors and the host's clear or retry answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "HostWire.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimRule.h"
#include "SimStatusEncoder.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "TcpPrinter.h"
#include "WaitUntil.h"

using psim::Bytes;
using psim::SimPattern;
using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TestHost;
using Ms = std::chrono::milliseconds;

namespace {

const Ms kWait(20000);
using upostest::wire::ascii;
using upostest::wire::cat;
using upostest::wire::countOf;
using upostest::wire::findIn;
using upostest::wire::hex;
using upostest::wire::kNone;
using upostest::wire::withoutPolls;

// Base print mode of a receipt model in font A, and the settings of the
// standard configuration (code page 437, 42 characters, 30 dots spacing).
const Bytes kBase = psim::hexBytes("1B 21 00 1D 42 00 1B 72 00");
const Bytes kSettings =
    psim::hexBytes("1B 3D 01 1B 4A 00 1B 61 00 1B 74 00 1B 21 00 1D 42 00 1B 72 00 1B 7B 00 1B 33 1E");
const Bytes kAck = psim::hexBytes("1D 72 01");
const Bytes kClear = psim::hexBytes("10 05 02");

using upostest::TcpPrinter;

class PrinterOutput : public upostest::HostFixture {
protected:
    PrinterOutput() : HostFixture("upos-out") {}

    long print(const std::wstring& data, long station = 2) const
    {
        std::wstring copy = data;
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(station, &copy[0],
                                                                         static_cast<long>(copy.size()));
    }
    long printImmediate(const std::wstring& data) const
    {
        std::wstring copy = data;
        return host.fn<long (*)(long, wchar_t*, long)>("CPrintImmediate")(2, &copy[0],
                                                                            static_cast<long>(copy.size()));
    }

    HostConfig config(const TcpPrinter& p) const
    {
        return upostest::ethernetPrinterConfig(L"OLM-Orvel", wide(p.address));
    }

    // Open, power reporting on, claim and enable; the enable's own status
    // events are awaited and then forgotten.
    void ready(TcpPrinter& p, HostConfig c) { openClaimEnable(p, c, true); }

    // In its error callback the host has the cover closed and waits until
    // the service saw it; errors counts the error callbacks.
    void closeCoverOnError(TcpPrinter& p, std::atomic<int>& errors)
    {
        recorder.setHook([&p, &errors, this](const RecordingHost::Call& c) {
            if (c.kind != RecordingHost::Error)
                return;
            ++errors;
            p.sim.setCoverOpen(false);
            p.sim.pushStatus();
            const auto end = std::chrono::steady_clock::now() + kWait;
            while (get("CGetCoverOpen") != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(Ms(10));
        });
    }

    // What the printer received since from, without the status polls.
    Bytes receivedSince(const TcpPrinter& p, size_t from) const { return withoutPolls(p.sim.received(from)); }

    // The printer answers the first buffered-status request only when the
    // test gives the answer (confirmFirst); status polls wait behind it for
    // the device anyway.
    static void holdFirstAck(TcpPrinter& p)
    {
        std::shared_ptr<std::atomic<int>> n = std::make_shared<std::atomic<int>>(0);
        p.sim.addRule(psim::SimRule{"held-ack", SimPattern::hex("1D 72 01"),
                                    [n](const Bytes&, psim::SimContext&) {
                                        return ++*n == 1 ? Bytes() : psim::hexBytes("00");
                                    }});
    }
    // Once the request is there: an answer before it would be dropped as
    // stale input.
    static void confirmFirst(TcpPrinter& p)
    {
        EXPECT_TRUE(p.sim.waitFor(kAck, kWait));
        p.sim.push(psim::hexBytes("00"));
    }
};

struct BytesCase {
    const wchar_t* data;
    Bytes expected; // after the base print mode that starts every print
};

TEST_F(PrinterOutput, SynchronousPrintsSendTheirBytesInOrder)
{
    TcpPrinter p("127.0.0.251");
    ready(p, config(p));

    // The first print carries the settings; they go once per rebuild.
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"abc\n"), 0);
    ASSERT_TRUE(p.sim.waitForSize(from + 40, kWait));
    EXPECT_EQ(receivedSince(p, from), cat({kSettings, kBase, ascii("abc\n")}));

    const std::wstring esc(1, L'\x1b');
    const BytesCase cases[] = {
        {L"abc\n", ascii("abc\n")},
        {L"\x1b|bCab\n", cat({hex("1B 21 08 1D 42 00"), ascii("ab\n"), kBase})},
        {L"\x1b|uCab\n", cat({hex("1B 21 80 1B 2D 02 1D 42 00"), ascii("ab\n"), kBase})},
        {L"\x1b|4Ca\n", cat({hex("1B 21 30 1D 42 00"), ascii("a\n"), kBase})},
        {L"\x1b|cAabc\n", cat({Bytes(19, 0x20), ascii("abc\n")})},
        {L"\x1b|3lF", hex("1B 64 03")},
        {L"\x1b|P", hex("1D 56 00")},
        {L"\x1b|50P", hex("1D 56 01")},
    };
    for (const BytesCase& c : cases) {
        from = p.sim.receivedSize();
        const Bytes expected = cat({kBase, c.expected});
        ASSERT_EQ(print(c.data), 0) << "data " << testing::PrintToString(std::wstring(c.data));
        ASSERT_TRUE(p.sim.waitForSize(from + expected.size(), kWait));
        // A moment for anything that should not be there.
        std::this_thread::sleep_for(Ms(100));
        EXPECT_EQ(receivedSince(p, from), expected) << testing::PrintToString(std::wstring(c.data));
    }

    // A barcode goes out as the model's barcode commands, centred and back
    // to left alignment after it.
    from = p.sim.receivedSize();
    const std::string block = "s104h50w200a-2t-13d4901234567894e";
    std::wstring barcode = esc + L"|" + wide(std::to_string(block.size() + 1000).substr(1)) + L"R" + wide(block);
    ASSERT_EQ(print(barcode), 0);
    ASSERT_TRUE(p.sim.waitFor(hex("1B 61 00"), kWait, from + kBase.size() + 3));
    const Bytes got = receivedSince(p, from);
    EXPECT_EQ(findIn(got, hex("1B 61 01")), kBase.size());
    EXPECT_NE(findIn(got, hex("1D 68 32")), kNone);
    EXPECT_NE(findIn(got, hex("1D 6B")), kNone);
    EXPECT_NE(findIn(got, ascii("490123456789")), kNone);
}

TEST_F(PrinterOutput, SettingsGoOutAgainAfterTheyChanged)
{
    TcpPrinter p("127.0.0.252");
    ready(p, config(p));
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("a\n"), kWait));

    // A changed line spacing rebuilds the settings for the next print only.
    set("CSetRecLineSpacing", 40);
    ASSERT_EQ(get("CGetResultCode"), 0);
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"b\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("b\n"), kWait, from));
    Bytes got = receivedSince(p, from);
    EXPECT_EQ(findIn(got, hex("1B 3D 01 1B 4A 00")), 0u);
    EXPECT_NE(findIn(got, hex("1B 33 28")), kNone);

    from = p.sim.receivedSize();
    ASSERT_EQ(print(L"c\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("c\n"), kWait, from));
    EXPECT_EQ(receivedSince(p, from), cat({kBase, ascii("c\n")}));
}

struct StateCase {
    const char* what;
    void (*bad)(psim::PrinterSimulator&);
    void (*good)(psim::PrinterSimulator&);
    long event;
    long resultCode;
    long extended;
};

TEST_F(PrinterOutput, BadPrinterStateFailsASynchronousPrintWithNothingWritten)
{
    TcpPrinter p("127.0.0.253");
    ready(p, config(p));
    p.sim.setStatusOnChange(false);

    const StateCase cases[] = {
        {"cover open", [](psim::PrinterSimulator& s) { s.setCoverOpen(true); },
         [](psim::PrinterSimulator& s) { s.setCoverOpen(false); }, 11, 114, 201},
        {"paper empty", [](psim::PrinterSimulator& s) { s.setPaperEmpty(true); },
         [](psim::PrinterSimulator& s) { s.setPaperEmpty(false); }, 24, 114, 203},
    };
    for (const StateCase& c : cases) {
        recorder.clear();
        c.bad(p.sim);
        p.sim.pushStatus();
        ASSERT_TRUE(waitStatus(c.event)) << c.what;
        size_t from = p.sim.receivedSize();
        EXPECT_EQ(print(L"x\n"), c.resultCode) << c.what;
        EXPECT_EQ(get("CGetResultCodeExtended"), c.extended) << c.what;
        EXPECT_EQ(printImmediate(L"y\n"), c.resultCode) << c.what;
        std::this_thread::sleep_for(Ms(200));
        EXPECT_EQ(receivedSince(p, from), Bytes()) << c.what;

        // Back in order, the next print goes through.
        recorder.clear();
        c.good(p.sim);
        p.sim.pushStatus();
        ASSERT_TRUE(waitStatus(2001)) << c.what;
        from = p.sim.receivedSize();
        EXPECT_EQ(print(L"z\n"), 0) << c.what;
        EXPECT_TRUE(p.sim.waitFor(ascii("z\n"), kWait, from)) << c.what;
        EXPECT_EQ(p.sim.find(ascii("x\n"), from), kNone) << c.what;
    }
}

TEST_F(PrinterOutput, OutstandingBytesAreAcknowledgedBeforeTheLimitIsPassed)
{
    TcpPrinter p("127.0.0.254");
    ready(p, config(p));
    // Settings first, so the count starts from a known print.
    ASSERT_EQ(print(L"\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(hex("0A"), kWait));

    std::wstring lines;
    for (int i = 0; i < 72; ++i)
        lines += std::wstring(41, L'x') + L"\n";
    // 10 + 9 + 3024 + 9 bytes so far, still within the limit.
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(lines), 0);
    ASSERT_TRUE(p.sim.waitForSize(from + 9 + 72 * 42, kWait));
    EXPECT_EQ(countOf(receivedSince(p, from), kAck), 0u);

    // One more line passes 3072: the printer is asked first.
    from = p.sim.receivedSize();
    ASSERT_EQ(print(std::wstring(41, L'y') + L"\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("yyy"), kWait, from));
    const Bytes got = receivedSince(p, from);
    ASSERT_EQ(countOf(got, kAck), 1u);
    EXPECT_EQ(findIn(got, kAck), 0u);
}

TEST_F(PrinterOutput, EndOfPrintAcknowledgementFollowsFastSynch)
{
    TcpPrinter p("127.0.1.1");
    HostConfig c = config(p);
    c.set(L"FastSynch", L"False");
    ready(p, c);

    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"a\n"), 0);
    Bytes got = receivedSince(p, from);
    ASSERT_EQ(countOf(got, kAck), 1u);
    EXPECT_EQ(findIn(got, kAck), got.size() - kAck.size());

    // A printer that never confirms: the print fails once the wait is over,
    // after one real-time status request.
    p.sim.setReply("no-ack", SimPattern::hex("1D 72 01"), Bytes());
    from = p.sim.receivedSize();
    EXPECT_EQ(print(L"b\n"), 111);
    EXPECT_EQ(get("CGetResultCodeExtended"), 0);
    got = p.sim.received(from);
    const size_t ack = findIn(got, kAck);
    ASSERT_NE(ack, kNone);
    EXPECT_NE(findIn(got, hex("10 04 01"), ack), kNone);
}

TEST_F(PrinterOutput, ImmediatePrintAlwaysWaitsForTheAcknowledgement)
{
    TcpPrinter p("127.0.1.2");
    ready(p, config(p));
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(ascii("a\n"), kWait, from));
    EXPECT_EQ(countOf(receivedSince(p, from), kAck), 0u);

    from = p.sim.receivedSize();
    ASSERT_EQ(printImmediate(L"b\n"), 0);
    const Bytes got = receivedSince(p, from);
    EXPECT_EQ(got, cat({kBase, ascii("b\n"), kAck}));
}

TEST_F(PrinterOutput, WithoutABlockSizeThePrinterIsNeverAsked)
{
    TcpPrinter p("127.0.1.3");
    HostConfig c = config(p);
    c.set(L"FastSynch", L"False");
    c.set(L"OptionAsyncBlockSize", L"0");
    ready(p, c);
    size_t from = p.sim.receivedSize();
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(print(L"a\n"), 0);
    set("CSetAsyncMode", 1);
    ASSERT_EQ(print(L"q\n"), 0);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(countOf(receivedSince(p, from), kAck), 0u);
}

TEST_F(PrinterOutput, ManyAsynchronousRequestsCompleteOnceEachInOrder)
{
    TcpPrinter p("127.0.1.4");
    HostConfig c = config(p);
    c.set(L"OptionAsyncBlockSize", L"3");
    ready(p, c);
    set("CSetAsyncMode", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);

    // A completion means the printer has the request: its text arrived and
    // a buffered-status request followed it, which the printer answered.
    size_t from = p.sim.receivedSize();
    std::atomic<int> early{0};
    recorder.setHook([&](const RecordingHost::Call& c) {
        if (c.kind != RecordingHost::OutputComplete)
            return;
        const Bytes got = p.sim.received(from);
        const size_t at = findIn(got, ascii("r" + std::to_string(c.value) + "\n"));
        if (at == kNone || findIn(got, kAck, at) == kNone)
            ++early;
    });

    const int n = 40;
    std::vector<long> expected;
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(print(L"r" + std::to_wstring(i) + L"\n"), 0) << i;
        expected.push_back(i);
    }
    EXPECT_EQ(get("CGetOutputID"), n);
    ASSERT_TRUE(recorder.waitFor(n, 60000));
    EXPECT_TRUE(recorder.staysAt(n, 500));
    EXPECT_EQ(values(RecordingHost::OutputComplete), expected);
    EXPECT_EQ(values(RecordingHost::Error), std::vector<long>());
    EXPECT_EQ(early.load(), 0);

    // Every receipt arrived once and in order.
    const Bytes got = receivedSince(p, from);
    size_t at = 0;
    for (int i = 1; i <= n; ++i) {
        const Bytes line = ascii("r" + std::to_string(i) + "\n");
        const size_t pos = findIn(got, line, at);
        ASSERT_NE(pos, kNone) << i;
        EXPECT_EQ(countOf(got, line), 1u) << i;
        at = pos + line.size();
    }
    EXPECT_EQ(get("CGetState"), 2);
}

TEST_F(PrinterOutput, SynchronousPrintWhileAsynchronousOutputIsPendingIsRefused)
{
    TcpPrinter p("127.0.1.5");
    ready(p, config(p));
    set("CSetAsyncMode", 1);
    // The request stays unconfirmed until the test confirms it.
    holdFirstAck(p);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(kAck, kWait));
    EXPECT_EQ(get("CGetState"), 3);

    set("CSetAsyncMode", 0);
    EXPECT_EQ(print(L"s\n"), 113);
    // Immediate output goes past the queue; it goes out once the printer
    // has confirmed the request its write waits behind.
    std::thread confirm([&] { confirmFirst(p); });
    EXPECT_EQ(printImmediate(L"i\n"), 0);
    confirm.join();
    ASSERT_TRUE(recorder.waitFor(1, 60000));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
}

TEST_F(PrinterOutput, IdleIsReportedOnceTheLastRequestCompleted)
{
    TcpPrinter p("127.0.1.12");
    ready(p, config(p));
    set("CSetAsyncMode", 1);
    holdFirstAck(p);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(print(L"b\n"), 0);
    set("CSetFlagWhenIdle", 1);
    EXPECT_EQ(get("CGetFlagWhenIdle"), 1);
    EXPECT_EQ(values(RecordingHost::StatusUpdate), std::vector<long>());
    confirmFirst(p);

    ASSERT_TRUE(recorder.waitFor(3, 60000));
    EXPECT_TRUE(recorder.staysAt(3, 500));
    std::vector<RecordingHost::Call> calls = recorder.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RecordingHost::OutputComplete);
    EXPECT_EQ(calls[1].kind, RecordingHost::OutputComplete);
    EXPECT_EQ(calls[2].kind, RecordingHost::StatusUpdate);
    EXPECT_EQ(calls[2].value, 1001);
    EXPECT_EQ(get("CGetFlagWhenIdle"), 0);
    EXPECT_EQ(get("CGetState"), 2);
}

TEST_F(PrinterOutput, AsynchronousErrorAnsweredWithClear)
{
    TcpPrinter p("127.0.1.6");
    ready(p, config(p));
    p.sim.setPaperEmpty(true);
    p.sim.pushStatus();
    // Paper out, then the printer offline.
    ASSERT_TRUE(waitStatus(24));
    ASSERT_TRUE(waitStatus(2004));
    recorder.clear();

    set("CSetAsyncMode", 1);
    recorder.setErrorResponse(12);
    size_t from = p.sim.receivedSize();
    // Both requests are queued before the host answers.
    set("CSetFreezeEvents", 1);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_EQ(print(L"b\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(kClear, kWait, from));
    set("CSetFreezeEvents", 0);
    ASSERT_TRUE(recorder.waitFor(1));
    const std::vector<RecordingHost::Call> calls = recorder.calls();
    ASSERT_EQ(calls[0].kind, RecordingHost::Error);
    EXPECT_EQ(calls[0].value, 114);
    EXPECT_EQ(calls[0].extended, 203);
    EXPECT_EQ(calls[0].locus, 1);
    EXPECT_EQ(calls[0].response, 11);

    // Cleared: no completion and no further error for either request.
    EXPECT_TRUE(recorder.staysAt(1, 1500));
    EXPECT_EQ(get("CGetErrorLevel"), 2);
    EXPECT_EQ(get("CGetState"), 2);
    EXPECT_EQ(text("CGetErrorString"), "JPOS_EPTR_REC_EMPTY (114/203)");
    const Bytes got = receivedSince(p, from);
    EXPECT_GE(countOf(got, kClear), 2u);
    EXPECT_EQ(findIn(got, ascii("a\n")), kNone);
    EXPECT_EQ(findIn(got, ascii("b\n")), kNone);
}

TEST_F(PrinterOutput, AsynchronousErrorAnsweredWithRetryPrintsTheReceiptOnce)
{
    TcpPrinter p("127.0.1.7");
    ready(p, config(p));
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(11));
    ASSERT_TRUE(waitStatus(2004));
    recorder.clear();

    // In its error callback the host has the cover closed, waits until the
    // service saw it, and leaves the retry answer.
    std::atomic<int> errors{0};
    closeCoverOnError(p, errors);

    set("CSetAsyncMode", 1);
    size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"\x1b|bCreceipt\n"), 0);
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_TRUE(waitStatus(12));
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (values(RecordingHost::OutputComplete).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Ms(10));
    EXPECT_TRUE(recorder.staysAt(recorder.count(), 500));

    EXPECT_EQ(errors.load(), 1);
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
    EXPECT_EQ(get("CGetErrorLevel"), 1);
    EXPECT_EQ(get("CGetState"), 2);
    // Settings, then the receipt, whole and once.
    const Bytes got = receivedSince(p, from);
    const size_t settingsAt = findIn(got, kSettings);
    const size_t receiptAt = findIn(got, ascii("receipt\n"));
    ASSERT_NE(settingsAt, kNone);
    ASSERT_NE(receiptAt, kNone);
    EXPECT_LT(settingsAt, receiptAt);
    EXPECT_EQ(countOf(got, ascii("receipt")), 1u);
    EXPECT_NE(findIn(got, kAck, receiptAt), kNone);
}

TEST_F(PrinterOutput, ARetryBuildsItsSettingsWhileTheHostTurnsThePrinter)
{
    // The output thread builds the settings of a retry from the rotation in
    // force, which host threads change at the same time; a sanitized build
    // sees any access of the two that is not synchronised.
    TcpPrinter p("127.0.24.1");
    ready(p, config(p));
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(11));
    recorder.clear();

    std::atomic<int> errors{0};
    closeCoverOnError(p, errors);
    auto rotate = host.fn<long (*)(long, long)>("CRotatePrint");

    set("CSetAsyncMode", 1);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"receipt\n"), 0);
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (errors.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Ms(1));
    ASSERT_EQ(errors.load(), 1);
    // Upside down and back until the retried request is complete.
    while (values(RecordingHost::OutputComplete).empty() && std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(rotate(2, 0x103), 0);
        EXPECT_EQ(rotate(2, 1), 0);
    }

    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
    EXPECT_EQ(errors.load(), 1);
    EXPECT_EQ(get("CGetErrorLevel"), 1);
    EXPECT_EQ(countOf(receivedSince(p, from), ascii("receipt\n")), 1u);
}

TEST_F(PrinterOutput, RetriedBlockReportsEachCompletionOnce)
{
    TcpPrinter p("127.0.1.11");
    HostConfig c = config(p);
    c.set(L"OptionAsyncBlockSize", L"2");
    ready(p, c);

    // The first confirmation waits until the next two requests are queued,
    // so they form a block; the second confirmation never comes; later ones
    // come at once.
    std::atomic<int> acks{0};
    p.sim.addRule(psim::SimRule{"counted-ack", SimPattern::hex("1D 72 01"),
                                [&acks](const Bytes&, psim::SimContext&) {
                                    const int n = ++acks;
                                    return n <= 2 ? Bytes() : hex("00");
                                }});
    set("CSetAsyncMode", 1);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"r0\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(kAck, kWait, from));
    ASSERT_EQ(print(L"r1\n"), 0);
    ASSERT_EQ(print(L"r2\n"), 0);
    p.sim.push(hex("00"));

    // r1 and r2 form a block; its confirmation fails, so neither is
    // complete, and the host's retry answer (the default) prints the whole
    // block again.
    ASSERT_TRUE(recorder.waitFor(4, 90000));
    EXPECT_TRUE(recorder.staysAt(4, 1000));
    const std::vector<RecordingHost::Call> calls = recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, RecordingHost::OutputComplete);
    EXPECT_EQ(calls[1].kind, RecordingHost::Error);
    EXPECT_EQ(calls[1].value, 111);
    EXPECT_EQ(values(RecordingHost::OutputComplete), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(get("CGetErrorLevel"), 1);
    const Bytes got = receivedSince(p, from);
    EXPECT_EQ(countOf(got, ascii("r0\n")), 1u);
    EXPECT_EQ(countOf(got, ascii("r1\n")), 2u);
    EXPECT_EQ(countOf(got, ascii("r2\n")), 2u);
    EXPECT_EQ(countOf(got, kAck), 3u);
}

TEST_F(PrinterOutput, NoRequestCompletesBeforeThePrinterAcknowledgedIt)
{
    TcpPrinter p("127.0.21.1");
    HostConfig c = config(p);
    c.set(L"OptionAsyncBlockSize", L"5");
    ready(p, c);
    recorder.setErrorResponse(12);

    // The first confirmation waits until the test gives it, so that five
    // more requests queue up behind the first one.
    std::atomic<int> acks{0};
    p.sim.addRule(psim::SimRule{"first-ack-held", SimPattern::hex("1D 72 01"),
                                [&acks](const Bytes&, psim::SimContext& ctx) {
                                    return ++acks == 1 ? Bytes() : psim::SimStatusEncoder::receiptPaperStatus(ctx.state);
                                }});
    set("CSetAsyncMode", 1);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(print(L"first\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(kAck, kWait, from));
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(print(L"receipt " + std::to_wstring(i) + L"\n"), 0) << i;

    // Then the printer stops reading: the five reach the connection, never
    // the printer, and nothing confirms them.
    p.sim.setReadingPaused(true);
    p.sim.push(hex("00"));
    ASSERT_TRUE(recorder.waitFor(2, 90000));
    const auto end = std::chrono::steady_clock::now() + Ms(90000);
    while (values(RecordingHost::Error).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Ms(10));
    ASSERT_EQ(values(RecordingHost::Error).size(), 1u);
    // Cleared on the host's answer: not one of the five ever completes.
    EXPECT_TRUE(recorder.staysAt(recorder.count(), 500));
    EXPECT_EQ(values(RecordingHost::OutputComplete), std::vector<long>{1});
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(findIn(p.sim.received(from), ascii("receipt " + std::to_string(i) + "\n")), kNone) << i;
    p.sim.setReadingPaused(false);
}

// Block size 1 under faults: every receipt acknowledged before the next goes
// out. The printer holds what comes while its cover is open and drops it on
// the clear-buffer command, as a printer does; a receipt counts as printed
// when its whole line is on the paper.
TEST_F(PrinterOutput, WithBlockSizeOneFaultsLoseNothingAndRepeatAtMostTheRequestInFlight)
{
    TcpPrinter p("127.0.21.2");
    HostConfig c = config(p);
    c.set(L"OptionAsyncBlockSize", L"1");
    ready(p, c);
    p.sim.setHoldWhileStopped(true);
    p.sim.setStatusOnChange(true);

    const int n = 14;
    auto line = [](int i) { return std::string("receipt ") + (i < 10 ? "0" : "") + std::to_string(i); };

    // The faults, each once:
    //  3: the cover opens while the receipt is printed;
    //  6: the cover opens just after its acknowledgement;
    //  9: the connection drops after the printer took the receipt whole,
    //     before it acknowledged it;
    // 12: the connection drops while the receipt is printed.
    struct Faults {
        std::atomic<bool> coverAfterAck{false};
        std::atomic<bool> dropBeforeAck{false};
        std::atomic<int> dropsWanted{0};
        std::atomic<int> dropsDone{0};
    };
    std::shared_ptr<Faults> f = std::make_shared<Faults>();
    auto once = [](const std::string& name, const Bytes& text, std::function<Bytes(psim::SimContext&)> act) {
        std::shared_ptr<std::atomic<bool>> fired = std::make_shared<std::atomic<bool>>(false);
        return psim::SimRule{name, SimPattern(text), [fired, act](const Bytes&, psim::SimContext& ctx) {
                                 return fired->exchange(true) ? Bytes() : act(ctx);
                             }};
    };
    auto coverOpens = [](psim::SimContext& ctx) {
        ctx.state.coverOpen = true;
        return psim::SimStatusEncoder::automatic(ctx.family, ctx.state);
    };
    p.sim.addRule(once("cover-while-printing", ascii(line(3)), coverOpens));
    p.sim.addRule(once("cover-after-ack", ascii(line(6) + "\n"), [f](psim::SimContext&) {
        f->coverAfterAck = true;
        return Bytes();
    }));
    p.sim.addRule(once("drop-before-ack", ascii(line(9) + "\n"), [f](psim::SimContext&) {
        f->dropBeforeAck = true;
        return Bytes();
    }));
    p.sim.addRule(once("drop-while-printing", ascii(line(12)), [f](psim::SimContext&) {
        ++f->dropsWanted;
        return Bytes();
    }));
    p.sim.addRule(psim::SimRule{"faulty-ack", SimPattern::hex("1D 72 01"), [f, coverOpens](const Bytes&, psim::SimContext& ctx) {
                                    if (f->dropBeforeAck.exchange(false)) {
                                        ++f->dropsWanted;
                                        return Bytes();
                                    }
                                    // No acknowledgement while a drop is on its way: the
                                    // receipt it cuts off stays the one in flight.
                                    if (f->dropsDone.load() < f->dropsWanted.load())
                                        return Bytes();
                                    Bytes reply = psim::SimStatusEncoder::receiptPaperStatus(ctx.state);
                                    if (f->coverAfterAck.exchange(false)) {
                                        const Bytes asb = coverOpens(ctx);
                                        reply.insert(reply.end(), asb.begin(), asb.end());
                                    }
                                    return reply;
                                }});
    // Rules must not call into the simulator: the line is dropped from here.
    std::atomic<bool> done{false};
    std::thread dropper([&] {
        while (!done.load()) {
            if (f->dropsWanted.load() > f->dropsDone.load()) {
                p.sim.dropNow();
                ++f->dropsDone;
            }
            std::this_thread::sleep_for(Ms(5));
        }
    });

    // The host has the cover closed in its error callback and answers retry;
    // any other error it simply retries. The cover closes once the printer
    // has the clear-buffer command the error sent before its event: closed
    // earlier, the printer would print what it held.
    std::atomic<int> coverErrors{0};
    std::atomic<size_t> sinceLastError{p.sim.receivedSize()};
    recorder.setHook([&](const RecordingHost::Call& call) {
        if (call.kind != RecordingHost::Error)
            return;
        if (call.value == 114) {
            ++coverErrors;
            EXPECT_TRUE(p.sim.waitFor(kClear, kWait, sinceLastError.load()));
            p.sim.setCoverOpen(false);
            const auto end = std::chrono::steady_clock::now() + kWait;
            while (get("CGetCoverOpen") != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(Ms(10));
        }
        sinceLastError = p.sim.receivedSize();
    });

    set("CSetAsyncMode", 1);
    const size_t printedFrom = p.sim.printed().size();
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(print(wide(line(i)) + L"\n"), 0) << i;
    const auto end = std::chrono::steady_clock::now() + Ms(300000);
    while (values(RecordingHost::OutputComplete).size() < static_cast<size_t>(n) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Ms(20));
    done = true;
    dropper.join();

    std::vector<long> expected;
    for (int i = 1; i <= n; ++i)
        expected.push_back(i);
    EXPECT_EQ(values(RecordingHost::OutputComplete), expected);
    EXPECT_GE(coverErrors.load(), 2);
    EXPECT_EQ(f->dropsWanted.load(), 2);
    const Bytes printed = p.sim.printed();
    const Bytes paper(printed.begin() + static_cast<std::ptrdiff_t>(printedFrom), printed.end());
    int repeats = 0;
    for (int i = 1; i <= n; ++i) {
        const size_t times = countOf(paper, ascii(line(i) + "\n"));
        // Nothing lost; only a drop repeats, and only the request in flight.
        EXPECT_GE(times, 1u) << i;
        EXPECT_LE(times, (i == 9 || i == 12) ? 2u : 1u) << i;
        repeats += static_cast<int>(times) - 1;
    }
    EXPECT_LE(repeats, 2);
}

TEST_F(PrinterOutput, ReleaseWithAnUnansweredErrorDoesNotHang)
{
    TcpPrinter p("127.0.1.8");
    ready(p, config(p));
    p.sim.setPaperEmpty(true);
    p.sim.pushStatus();
    ASSERT_TRUE(waitStatus(24));

    // Frozen events keep the error event queued: the output thread waits.
    set("CSetFreezeEvents", 1);
    set("CSetAsyncMode", 1);
    ASSERT_EQ(print(L"a\n"), 0);
    ASSERT_TRUE(p.sim.waitFor(kClear, kWait));
    EXPECT_TRUE(upostest::waitUntil([&] { return get("CGetState") == 4; }));

    // Released without a close: bounded, and nothing is left running that
    // could call into the freed service.
    host.release();
    EXPECT_TRUE(p.sim.waitDisconnected(kWait));
    EXPECT_EQ(values(RecordingHost::Error), std::vector<long>());
}

TEST_F(PrinterOutput, NegativeLengthAndWrongStationAreRefused)
{
    TcpPrinter p("127.0.1.9");
    ready(p, config(p));
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(print(L"x", 1), 106);
    wchar_t data[] = L"x";
    EXPECT_EQ(host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, data, -1), 106);
    EXPECT_EQ(host.fn<long (*)(long, wchar_t*, long)>("CPrintImmediate")(2, data, -1), 106);
    EXPECT_EQ(host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal")(2, nullptr, 0), 0);
    std::this_thread::sleep_for(Ms(200));
    EXPECT_EQ(findIn(receivedSince(p, from), ascii("x")), kNone);
}

} // namespace
