// Host scenarios of the printer's property getters and setters and of
// DirectIO, through the loaded library against the printer simulator.
// printer_properties_test runs each in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "MPaths.h"
#include "PrinterSimulator.h"
#include "RecordingHost.h"
#include "SimTcpServer.h"
#include "TempDir.h"
#include "TestHost.h"
#include "TcpPrinter.h"

using upostest::HostConfig;
using upostest::RecordingHost;
using upostest::TestHost;
using Ms = std::chrono::milliseconds;

namespace {

using upostest::TcpPrinter;

// After open and claim, nearly every property call goes through the exported C functions by name.
// Setters return 0 even when they refuse a value, so a test learns the outcome from rc(), while
// DirectIO and open hand their code back directly.
class Properties : public upostest::HostFixture {
protected:
    Properties() : HostFixture("upos-prop") {}

    // The code belongs to the last call that set it, and most getters set it too. Call this
    // straight after the step being checked, before any other read.
    long rc() const { return get("CGetResultCode"); }
    // data goes in as the byte count for command 990 and may be null. bytes needs the cast only
    // because the exported function takes a plain char pointer.
    long directIO(long command, long* data, const char* bytes) const
    {
        return host.fn<long (*)(long, long*, char*)>("CDirectIO")(command, data, const_cast<char*>(bytes));
    }

    // Opens without claiming or enabling, for the tests that need those earlier states.
    long openWith(HostConfig c) const { return host.open(L"Ptr", c); }
    HostConfig config(const TcpPrinter& p) const { return upostest::ethernetPrinterConfig(L"OLM-Orvel", wide(p.address)); }

    void ready(TcpPrinter& p) { openClaimEnable(p, config(p), false); }
};

// One expected read: the value a getter returns and the result code it leaves behind.
struct Read {
    const char* getter;
    long value;
    long resultCode;
};

TEST_F(Properties, NumberReadsOfAnEnabledPrinter)
{
    TcpPrinter p("127.0.0.139");
    ready(p);
    // These are the values before any setter has run, so no write may be placed ahead of this
    // table. A 0 can be a real answer or a refusal: CGetAsyncMode gives 0 with code 0,
    // CGetJrnEmpty gives 0 with code 106. That is why each row carries both.
    const Read reads[] = {
        {"CGetServiceObjectVersion", 1014001, 0},
        {"CGetClaimed", 1, 0},
        {"CGetDeviceEnabled", 1, 0},
        {"CGetState", 2, 0},
        {"CGetCapCharacterSet", 998, 0},
        {"CGetCapTransaction", 1, 0},
        {"CGetCapCoverSensor", 1, 0},
        {"CGetCapRecPapercut", 1, 0},
        {"CGetCapRecBold", 1, 0},
        {"CGetCapRecItalic", 0, 0},
        {"CGetCapRecStamp", 0, 0},
        {"CGetCapRecMarkFeed", 0, 0},
        {"CGetCapSlpColor", 0, 0},
        {"CGetCapRecRuledLine", 0, 0},
        {"CGetCapSlpRuledLine", 0, 0},
        {"CGetCartridgeNotify", 0, 0},
        {"CGetRecCartridgeState", 268435456, 0},
        {"CGetRecCurrentCartridge", 1, 0},
        {"CGetCharacterSet", 437, 0},
        {"CGetRecLineChars", 42, 0},
        {"CGetRecLineHeight", 24, 0},
        {"CGetRecLineSpacing", 30, 0},
        {"CGetRecLineWidth", 512, 0},
        {"CGetRecLinesToPaperCut", 4, 0},
        {"CGetRecSidewaysMaxLines", 19, 0},
        {"CGetMapMode", 1, 0},
        {"CGetRotateSpecial", 1, 0},
        {"CGetErrorLevel", 1, 0},
        {"CGetAsyncMode", 0, 0},
        {"CGetPageModeStation", 0, 0},
        {"CGetJrnEmpty", 0, 106},
        {"CGetSlpPrintSide", 0, 106},
        {"CGetJrnCurrentCartridge", 0, 106},
    };
    for (const Read& r : reads) {
        EXPECT_EQ(get(r.getter), r.value) << r.getter;
        EXPECT_EQ(rc(), r.resultCode) << r.getter;
    }
    // Reading the result code keeps it; reading anything else resets it.
    set("CSetMapMode", 5);
    EXPECT_EQ(rc(), 106);
    EXPECT_EQ(rc(), 106);
    EXPECT_EQ(get("CGetResultCodeExtended"), 0);
    // The refused write of 5 left the mode at 1, and this successful read is what turns the 106
    // into 0.
    EXPECT_EQ(get("CGetMapMode"), 1);
    EXPECT_EQ(rc(), 0);
}

// One write and its effect: the code left by the setter, then what the named getter returns. The
// getter need not belong to the same property.
struct Write {
    const char* setter;
    long value;
    long resultCode;
    const char* getter;
    long readBack;
};

TEST_F(Properties, NumberWritesOfAnEnabledPrinter)
{
    TcpPrinter p("127.0.0.220");
    ready(p);
    // The rows share one printer and run in order, so a refused write must read back what the row
    // before left. Line characters show it: 5 becomes 10, 100 becomes 56, then 0 and -3 are
    // refused and 56 stays. Accepted values may be adjusted: a spacing of 500 becomes 180 and 10
    // becomes 24, and an async mode of 5 reads back as 1.
    const Write writes[] = {
        {"CSetRecLineChars", 5, 0, "CGetRecLineChars", 10},
        {"CSetRecLineChars", 100, 0, "CGetRecLineChars", 56},
        {"CSetRecLineChars", 0, 106, "CGetRecLineChars", 56},
        {"CSetRecLineChars", -3, 106, "CGetRecLineChars", 56},
        {"CSetRecLineChars", 42, 0, "CGetRecLineChars", 42},
        {"CSetMapMode", 5, 106, "CGetMapMode", 1},
        {"CSetMapMode", 0, 106, "CGetMapMode", 1},
        {"CSetCharacterSet", 1250, 106, "CGetCharacterSet", 437},
        {"CSetCharacterSet", 858, 0, "CGetCharacterSet", 858},
        {"CSetCharacterSet", 936, 0, "CGetCharacterSet", 936},
        {"CSetCharacterSet", 437, 0, "CGetCharacterSet", 437},
        {"CSetRotateSpecial", 2, 106, "CGetRotateSpecial", 1},
        {"CSetRotateSpecial", 0x103, 0, "CGetRotateSpecial", 0x103},
        {"CSetRotateSpecial", 1, 0, "CGetRotateSpecial", 1},
        {"CSetAsyncMode", 5, 0, "CGetAsyncMode", 1},
        {"CSetAsyncMode", 0, 0, "CGetAsyncMode", 0},
        {"CSetMapCharacterSet", 7, 0, "CGetMapCharacterSet", 1},
        {"CSetRecLetterQuality", 1, 0, "CGetRecLetterQuality", 1},
        {"CSetBinaryConversion", 3, 106, "CGetBinaryConversion", 0},
        {"CSetBinaryConversion", 2, 0, "CGetBinaryConversion", 2},
        {"CSetBinaryConversion", 0, 0, "CGetBinaryConversion", 0},
        {"CSetCartridgeNotify", 1, 106, "CGetCartridgeNotify", 0},
        {"CSetJrnLineChars", 10, 106, "CGetCapJrnPresent", 0},
        {"CSetPageModeStation", 1, 106, "CGetPageModeStation", 0},
        {"CSetRecLineSpacing", 500, 0, "CGetRecLineSpacing", 180},
        {"CSetRecLineSpacing", 10, 0, "CGetRecLineSpacing", 24},
        {"CSetRecLineHeight", 99, 0, "CGetRecLineHeight", 24},
        {"CSetFreezeEvents", 1, 0, "CGetFreezeEvents", 1},
        {"CSetFreezeEvents", 0, 0, "CGetFreezeEvents", 0},
    };
    for (const Write& w : writes) {
        // The setter's own return stays 0 for refused rows as well; the refusal shows only in the
        // result code on the next line.
        EXPECT_EQ(set(w.setter, w.value), 0) << w.setter << " " << w.value;
        EXPECT_EQ(rc(), w.resultCode) << w.setter << " " << w.value;
        EXPECT_EQ(get(w.getter), w.readBack) << w.setter << " " << w.value;
    }
    // A height request puts the spacing back to its default.
    EXPECT_EQ(get("CGetRecLineSpacing"), 30);

    // Another unit converts the stored line values.
    set("CSetMapMode", 4);
    EXPECT_EQ(rc(), 0);
    // Mode 4 counts hundredths of a millimetre. At 203 dpi, 30 dots are 30 * 2540 / 203 = 375.4,
    // read as 375, and the height of 24 dots is 300.3, read as 300.
    EXPECT_EQ(get("CGetRecLineSpacing"), 375);
    EXPECT_EQ(get("CGetRecLineHeight"), 300);
    set("CSetMapMode", 1);
    // Going back must not lose a dot: 375 * 203 / 2540 is 29.97, which a truncating conversion
    // would turn into 29.
    EXPECT_EQ(get("CGetRecLineSpacing"), 30);

    // No string property is settable.
    EXPECT_EQ(host.fn<long (*)(wchar_t*)>("CSetPageModePrintArea")(const_cast<wchar_t*>(L"0,0,10,10")), 0);
    EXPECT_EQ(rc(), 106);
}

TEST_F(Properties, StringReads)
{
    TcpPrinter p("127.0.0.221");
    ready(p);
    struct Row {
        const char* getter;
        const char* value;
        long resultCode; // -1: left as it was
    };
    const Row rows[] = {
        {"CGetDeviceName", "OLM-Orvel Printer", -1},
        {"CGetCharacterSetList", "437,850,852,858,860,863,865,866,932,1252", 0},
        {"CGetRecLineCharsList", "42,56", 0},
        {"CGetRecBarCodeRotationList", "0,180,R90,L90", 0},
        {"CGetRecBitmapRotationList", "0,180,R90,L90", -1},
        {"CGetJrnLineCharsList", "", 106},
        {"CGetSlpLineCharsList", "", 106},
        {"CGetSlpBarCodeRotationList", "", 106},
        {"CGetSlpBitmapRotationList", "", 106},
        {"CGetFontTypefaceList", "", -1},
        {"CGetErrorString", "", -1},
        {"CGetPageModeArea", "", -1},
        {"CGetPageModePrintArea", "", -1},
    };
    for (const Row& r : rows) {
        // A failed set before each read shows whether the read set the code.
        set("CSetMapMode", 9);
        ASSERT_EQ(rc(), 106);
        EXPECT_EQ(text(r.getter), r.value) << r.getter;
        // For a -1 row the 106 of the failed set must still stand. A row with 0 proves that the
        // getter replaced it.
        EXPECT_EQ(rc(), r.resultCode < 0 ? 106 : r.resultCode) << r.getter;
    }
    // One buffer for every string getter.
    char* first = host.fn<char* (*)()>("CGetDeviceName")();
    // This second call overwrites the text that first points to, so first now reads as the line
    // characters list. A host has to copy a string before it calls the next string getter.
    char* second = host.fn<char* (*)()>("CGetRecLineCharsList")();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "42,56");
}

TEST_F(Properties, OpenButNotClaimed)
{
    TcpPrinter p("127.0.0.222");
    ASSERT_EQ(openWith(config(p)), 0);
    // The first four settings take effect on a printer that is only open; the last four need the
    // claim and answer 103. Three of those read back a capability, which can be read without a
    // claim, because a value such as the character set cannot.
    const Write writes[] = {
        {"CSetAsyncMode", 1, 0, "CGetAsyncMode", 1},
        {"CSetMapMode", 2, 0, "CGetMapMode", 2},
        {"CSetRotateSpecial", 0x101, 0, "CGetRotateSpecial", 0x101},
        {"CSetMapCharacterSet", 1, 0, "CGetMapCharacterSet", 1},
        {"CSetRecLineChars", 42, 103, "CGetCapRecBold", 1},
        {"CSetCharacterSet", 850, 103, "CGetCapRecBold", 1},
        {"CSetRecLetterQuality", 1, 103, "CGetCapRecBold", 1},
        {"CSetDeviceEnabled", 1, 103, "CGetDeviceEnabled", 0},
    };
    for (const Write& w : writes) {
        set(w.setter, w.value);
        // The code is taken before the read-back, since that getter would replace it.
        EXPECT_EQ(rc(), w.resultCode) << w.setter;
        EXPECT_EQ(get(w.getter), w.readBack) << w.setter;
    }
    EXPECT_EQ(get("CGetCharacterSet"), 0);
    EXPECT_EQ(rc(), 103);
    // On an enabled printer this getter answers 106 for the missing station. Here it answers 103,
    // and 105 once claimed, so the claim and enable checks come before the station check.
    EXPECT_EQ(get("CGetJrnEmpty"), 0);
    EXPECT_EQ(rc(), 103);

    // Claimed but disabled: the enabled-device values answer 105.
    ASSERT_EQ(host.fn<long (*)(long)>("CClaimDevice")(3000), 0);
    EXPECT_EQ(get("CGetRecEmpty"), 0);
    EXPECT_EQ(rc(), 105);
    EXPECT_EQ(get("CGetJrnEmpty"), 0);
    EXPECT_EQ(rc(), 105);
    // MapMode was set before the claim: the line width is in its unit.
    EXPECT_EQ(get("CGetMapMode"), 2);
    set("CSetDeviceEnabled", 1);
    // The same write was refused with 103 before the claim.
    ASSERT_EQ(rc(), 0);
    // 512 * 1440 / 203 is 3631.9, so the conversion rounds to the nearest unit instead of cutting
    // off.
    EXPECT_EQ(get("CGetRecLineWidth"), 3632); // 512 dots at 203 dpi in twips
}

TEST_F(Properties, WithoutAModel)
{
    // An open that failed on its model leaves the object readable.
    TcpPrinter p("127.0.0.223");
    HostConfig c = config(p);
    c.set(L"Model", L"OLM-Lumo");
    // The failed open returns 104, yet the getters below can still be called. Those that depend on
    // a model give 0 or an empty text with code 101.
    ASSERT_EQ(host.open(L"Ptr", c), 104);
    EXPECT_EQ(get("CGetCapRecBold"), 0);
    EXPECT_EQ(rc(), 101);
    EXPECT_EQ(get("CGetCapRecMarkFeed"), 0);
    EXPECT_EQ(rc(), 101);
    EXPECT_EQ(text("CGetCharacterSetList"), "");
    EXPECT_EQ(rc(), 101);
    // No result code is checked here because this getter leaves the code as it was, as StringReads
    // shows.
    EXPECT_EQ(text("CGetRecBitmapRotationList"), "");
    // The claim state does not depend on a model, so it answers with code 0.
    EXPECT_EQ(get("CGetClaimed"), 0);
    EXPECT_EQ(rc(), 0);
    set("CSetAsyncMode", 1);
    EXPECT_EQ(rc(), 101);
    long n = 1;
    EXPECT_EQ(directIO(100, &n, "x"), 101);
}

TEST_F(Properties, DirectIOWriteWaitsForPendingOutput)
{
    TcpPrinter p("127.0.0.226");
    ready(p);
    auto print = host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal");
    ASSERT_NE(print, nullptr);
    set("CSetAsyncMode", 1);
    // The acknowledgement of the first request is held back, so the
    // output stays pending.
    p.sim.replaceReply("paper-status", {});
    ASSERT_EQ(print(2, const_cast<wchar_t*>(L"a\n"), 2), 0);
    // Waiting until the request is on the wire makes sure the output has really started before the
    // state is read.
    ASSERT_TRUE(p.sim.waitFor(psim::SimPattern::hex("1D 72 01"), Ms(10000)));
    EXPECT_EQ(get("CGetState"), 3);
    long n = 1;
    // 113 reports the pending output. The call returns it at once and does not block until the
    // printer is idle.
    EXPECT_EQ(directIO(990, &n, "x"), 113);
    // The international character set needs no idle printer.
    n = 0;
    EXPECT_EQ(directIO(100, &n, ""), 0);

    // Acknowledged: idle again, and the FlagWhenIdle event follows.
    set("CSetFlagWhenIdle", 1);
    // With output pending the flag stays set; on an idle printer it fires at once, as in
    // FlagWhenIdleWhileIdle.
    EXPECT_EQ(get("CGetFlagWhenIdle"), 1);
    // The normal reply is restored first so that later requests are answered. The pushed byte then
    // stands in for the one acknowledgement that was held back.
    p.sim.replaceReply("paper-status", psim::hexBytes("00"));
    p.sim.push(psim::hexBytes("00"));
    ASSERT_TRUE(recorder.waitFor(2, 30000));
    std::vector<long> kinds;
    // Status values keep their sign and other kinds are negated, so one list checks kind, value
    // and order together. Here -1 is the event of the finished output, and 1001 must come after
    // it.
    for (const RecordingHost::Call& c : recorder.calls())
        kinds.push_back(c.kind == RecordingHost::StatusUpdate ? c.value : -c.value);
    EXPECT_EQ(kinds, (std::vector<long>{-1, 1001}));
    // The flag clears itself once its event has been delivered.
    EXPECT_EQ(get("CGetFlagWhenIdle"), 0);
    EXPECT_EQ(get("CGetState"), 2);
    n = 1;
    EXPECT_EQ(directIO(990, &n, "x"), 0);
}

TEST_F(Properties, ErrorOfTheOutputThread)
{
    TcpPrinter p("127.0.0.227");
    ready(p);
    auto print = host.fn<long (*)(long, wchar_t*, long)>("CPrintNormal");
    ASSERT_NE(print, nullptr);
    set("CSetAsyncMode", 1);
    p.sim.setPaperEmpty(true);
    p.sim.pushStatus();
    // The paper status has to arrive and be cleared before printing, or calls()[0] below would be
    // that status and not the error.
    ASSERT_TRUE(recorder.waitFor(1));
    recorder.clear();
    // Set before printing, because the error event comes from the output thread and may arrive at
    // any moment after the print call. 12 is the clear response.
    recorder.setErrorResponse(12);
    EXPECT_TRUE(text("CGetErrorString").empty());
    // In async mode the call returns 0 even with the paper out; the failure arrives later as an
    // error event.
    ASSERT_EQ(print(2, const_cast<wchar_t*>(L"a\n"), 2), 0);
    ASSERT_TRUE(recorder.waitFor(1, 30000));
    const RecordingHost::Call call = recorder.calls()[0];
    EXPECT_EQ(call.kind, RecordingHost::Error);
    EXPECT_EQ(call.value, 114);
    EXPECT_EQ(call.extended, 203);
    // The text joins the name with both codes of the event, 114 and 203, and can still be read
    // after the event was handled.
    EXPECT_EQ(text("CGetErrorString"), "JPOS_EPTR_REC_EMPTY (114/203)");
    EXPECT_EQ(get("CGetErrorLevel"), 2);
    EXPECT_EQ(get("CGetErrorStation"), 2);
}

TEST_F(Properties, FlagWhenIdleWhileIdle)
{
    TcpPrinter p("127.0.0.224");
    ready(p);
    set("CSetFlagWhenIdle", 1);
    EXPECT_EQ(rc(), 0);
    ASSERT_TRUE(recorder.waitFor(1));
    // Shows that the event comes once and is not repeated while the printer stays idle.
    EXPECT_TRUE(recorder.staysAt(1, 300));
    EXPECT_EQ(recorder.calls()[0].kind, RecordingHost::StatusUpdate);
    EXPECT_EQ(recorder.calls()[0].value, 1001);
    EXPECT_EQ(get("CGetFlagWhenIdle"), 0);
    set("CSetFlagWhenIdle", 0);
    EXPECT_EQ(rc(), 0);
    // Clearing a flag that has already cleared itself succeeds and raises no event.
    EXPECT_TRUE(recorder.staysAt(1, 300));
}

TEST_F(Properties, DirectIO)
{
    TcpPrinter p("127.0.0.225");
    ASSERT_EQ(openWith(config(p)), 0);
    // The international character set works on an unclaimed printer.
    long n = 0;
    EXPECT_EQ(directIO(100, &n, ""), 0);
    EXPECT_EQ(n, 0);
    n = -7;
    EXPECT_EQ(directIO(100, &n, ""), 0);
    // The count comes back unchanged, even a negative one.
    EXPECT_EQ(n, -7);
    n = 1;
    // An unknown command gives 106 although the printer is not claimed, so the command is checked
    // before the claim. The known command 990 below gets 103.
    EXPECT_EQ(directIO(5, &n, "x"), 106);
    EXPECT_EQ(n, 1);
    n = 1;
    EXPECT_EQ(directIO(990, &n, "x"), 103);
    // Ends the open made above, since ready() opens the printer again from the start.
    host.release();

    ready(p);
    set("CSetBinaryConversion", 2);
    struct Row {
        std::string bytes;
        const char* wire;
    };
    const Row rows[] = {
        {"abc", "61 62 63"},
        {std::string("\x00\x7F\x41", 3), "00 7F 41"},
    };
    for (const Row& r : rows) {
        // Clears old traffic so that the wait below can only match bytes of this row.
        p.sim.clearReceived();
        n = static_cast<long>(r.bytes.size());
        EXPECT_EQ(directIO(990, &n, r.bytes.data()), 0) << r.wire;
        EXPECT_EQ(n, static_cast<long>(r.bytes.size()));
        EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex(r.wire), Ms(10000))) << r.wire;
    }
    // The host's own conversion setting comes back.
    EXPECT_EQ(get("CGetBinaryConversion"), 2);
    n = 0;
    EXPECT_EQ(directIO(990, &n, ""), 0);

    // The printer state from the last status decides before any byte goes.
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    // The event shows that the library has taken in the new status. Without this wait the write
    // could run against the old state.
    ASSERT_TRUE(recorder.waitFor(1));
    p.sim.clearReceived();
    n = 1;
    EXPECT_EQ(directIO(990, &n, "x"), 114);
    n = 0;
    // Even an empty write is refused while the cover is open, so the printer state is checked
    // before the count.
    EXPECT_EQ(directIO(990, &n, ""), 114);
    recorder.clear();
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(1));
    // The value -1 means no match. 78 is the byte of "x", and the record was cleared before the
    // refused writes, so a hit would mean that one of them had leaked through.
    EXPECT_EQ(p.sim.find(psim::SimPattern::hex("78")), static_cast<size_t>(-1));
    n = 1;
    EXPECT_EQ(directIO(990, &n, "x"), 0);
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("78"), Ms(10000)));
    // No data and no count: nothing to write, and nothing breaks.
    EXPECT_EQ(directIO(990, nullptr, "x"), 0);
    EXPECT_EQ(directIO(990, nullptr, nullptr), 0);
    // A count below 0 passes no bytes; one too large for the nibble text
    // is refused.
    n = -5;
    EXPECT_EQ(directIO(990, &n, "x"), 0);
    EXPECT_EQ(n, -5);
    n = LONG_MAX;
    // The buffer holds a single character, so the count has to be refused before any data is read.
    EXPECT_EQ(directIO(990, &n, "x"), 106);
    EXPECT_EQ(n, LONG_MAX);
}

// The reader does not wait for the device: a cover-closed word that comes
// while the poller holds the printer cannot bring the printer back online at
// once. Its event waits for the retry that does, so a host that sees the
// cover closed can write.
TEST_F(Properties, CoverClosedIsReportedOnceThePrinterIsBackOnline)
{
    TcpPrinter p("127.0.30.1");
    ready(p);
    p.sim.setCoverOpen(true);
    p.sim.pushStatus();
    ASSERT_TRUE(recorder.waitFor(1));
    long n = 1;
    EXPECT_EQ(directIO(990, &n, "x"), 114);
    recorder.clear();

    // The next poll goes unanswered: the poller holds the printer for its
    // three requests, and the cover closes after the first.
    const psim::SimPattern rts = psim::SimPattern::hex("10 04 01");
    // Drops the earlier polls, so the first match below is a request that the silent printer
    // leaves unanswered.
    p.sim.clearReceived();
    p.sim.setSilent(true);
    std::size_t at = 0;
    ASSERT_TRUE(p.sim.waitFor(rts, Ms(15000), 0, &at));
    p.sim.setCoverOpen(false);
    p.sim.pushStatus();
    // Each search starts one byte past the last match, so the same request is not counted twice.
    for (int request = 2; request <= 3; ++request)
        ASSERT_TRUE(p.sim.waitFor(rts, Ms(15000), at + 1, &at)) << request;
    // From here the printer answers again, which lets the retry succeed and release the waiting
    // event.
    p.sim.setSilent(false);

    ASSERT_TRUE(recorder.waitFor(1, 30000));
    n = 1;
    // This write follows the event directly, without a pause or a second try: once the host has
    // seen the cover closed, 990 must no longer give 114.
    EXPECT_EQ(directIO(990, &n, "x"), 0);
    EXPECT_TRUE(p.sim.waitFor(psim::SimPattern::hex("78"), Ms(10000)));
    std::vector<long> statuses;
    for (const RecordingHost::Call& c : recorder.calls())
        statuses.push_back(c.kind == RecordingHost::StatusUpdate ? c.value : -c.value);
    // Exactly one event, the cover closed status 12. The unanswered polls must not add another
    // status or an error.
    EXPECT_EQ(statuses, std::vector<long>{12});
}

} // namespace

// InitGoogleTest takes its own flags, such as the test filter, out of the arguments, which is how
// a caller can run a single scenario in a process. The exit code is nonzero if a test fails.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
