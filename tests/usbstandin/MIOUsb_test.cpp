// The USB transport against the stand-in USB library, whose one printer is
// the printer simulator: configuration, the device search, bulk writes in
// blocks, status and data polls, the auto-reopen protocol, and a shared
// device on it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestService.h"
#include "MIOTestSupport.h"
#include "MIOUsb.h"
#include "ModelConstants.h"
#include "Model_Orvel.h"
#include "PrinterSimulator.h"
#include "SyncedModels.h"
#include "UsbStandin.h"

using namespace miotest;
using mutil::MByteBuffer;
using psim::PrinterSimulator;
using psim::SimPattern;
using Ms = std::chrono::milliseconds;

namespace {

const char* const kUnusedEntryPoints[] = {"usb_claim_interface", "usb_release_interface", "usb_device",
                                          "usb_clear_halt",      "usb_control_msg",       "usb_get_descriptor"};

psim::Bytes hex(const char* text)
{
    return psim::hexBytes(text);
}

// The first call only asks for the number of entries, the second copies them. Reader threads may
// log more in between, so the second total can exceed n. It is the size of the log and not the
// number copied, hence the smaller of the two.
std::vector<StandinTransfer> transfers()
{
    int n = standin_transfers(nullptr, 0);
    std::vector<StandinTransfer> v(static_cast<size_t>(n));
    int got = standin_transfers(v.data(), n);
    v.resize(static_cast<size_t>(got < n ? got : n));
    return v;
}

// A negative endpoint selects writes to every endpoint.
std::vector<StandinTransfer> writes(int endpoint = -1)
{
    std::vector<StandinTransfer> out;
    for (const StandinTransfer& t : transfers())
        if (t.write && (endpoint < 0 || t.endpoint == endpoint))
            out.push_back(t);
    return out;
}

StandinDevice device(std::uint16_t vendor, std::uint16_t bcd, std::vector<std::uint8_t> endpoints,
                     int withConfig = 1)
{
    StandinDevice d{};
    d.idVendor = vendor;
    d.bcdDevice = bcd;
    d.endpointCount = static_cast<int>(endpoints.size());
    for (size_t i = 0; i < endpoints.size() && i < 8; ++i)
        d.endpoints[i] = endpoints[i];
    d.withConfig = withConfig;
    return d;
}

const std::uint16_t kVendor = MIOUsb_linux::kPrinterVendorId;

class UsbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        threadsAtStart = threadBaseline();
        standin_reset();
        // Fetched after the reset, because the reset replaces the simulator and leaves earlier
        // pointers to it dangling.
        sim = standin_simulator();
        model.leftMargin = 2;
        model.rightMargin = 2;
        model.lineWidth = 80;
    }
    void TearDown() override
    {
        // Destroying the transport has to come first, since a test may end with the device still
        // open.
        io.reset();
        EXPECT_EQ(standin_open_handles(), 0);
        EXPECT_LE(upostest::ThreadCount::waitAtMost(threadsAtStart), threadsAtStart);
    }

    void make(Pairs pairs = {{L"UsbDevID", L"3"}})
    {
        mutil::MConfigData c = makeConfig(pairs);
        c.add(L"IOType", L"USB", 0);
        // The cast is unchecked and relies on the IOType set just above. A configuration that
        // createIO rejects throws out of here, so tests of bad keys call createIO themselves.
        io.reset(static_cast<MIOUsb*>(MIO::createIO(&c, &model, nullptr, nullptr)));
    }

    // A null owner is allowed for opens that are expected to fail.
    Thrown openWith(MIOCallbacks* owner)
    {
        return capture([&] { io->open(owner); });
    }

    // The catalogue's model for a shared device: the settings the simulator
    // stores, so the synchronisation rewrites nothing, and no usage-counter
    // reads.
    static ModelInfo* sharedModel()
    {
        return upostest::receiptModel();
    }

    PrinterSimulator* sim = nullptr;
    Model_Orvel model;
    std::unique_ptr<MIOUsb> io;
    int threadsAtStart = 0;
};

} // namespace

// ------------------------------------------------------------ configuration

TEST(UsbInit, DeviceSelectionKeysAndDescription)
{
    standin_reset();
    Model_Orvel model;
    struct Case {
        Pairs pairs;
        int code;
        const wchar_t* description;
        int deviceId;
        const char* typeName;
    };
    // The type name and number win only when both are given, and the device id then stays 0 even
    // if UsbDevID is present, as in the Kiosk row. That row also pins that type number 27 appears
    // as 2 in the description. Ids may be hexadecimal, so 0x10 gives 16, while text that is no
    // number and negative numbers give error 104.
    const Case cases[] = {
        {{{L"UsbDevID", L"3"}}, 0, L"USB(3)", 3, ""},
        {{}, 0, L"USB(0)", 0, ""},
        {{{L"UsbDevID", L"0x10"}}, 0, L"USB(16)", 16, ""},
        {{{L"UsbDevTypeName", L"T"}, {L"UsbDevTypeNumber", L"1"}}, 0, L"USB(T-1)", 0, "T"},
        {{{L"UsbDevTypeName", L"Kiosk"}, {L"UsbDevTypeNumber", L"27"}, {L"UsbDevID", L"3"}}, 0, L"USB(Kiosk-2)", 0,
         "Kiosk"},
        // Only one of the two: selection by release number.
        {{{L"UsbDevTypeName", L"T"}, {L"UsbDevID", L"5"}}, 0, L"USB(5)", 5, ""},
        {{{L"UsbDevTypeNumber", L"1"}}, 0, L"USB(0)", 0, ""},
        {{{L"UsbDevID", L"three"}}, 104, nullptr, 0, ""},
        {{{L"UsbDevID", L"-3"}}, 104, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        // Error rows have no description. The others are plain ASCII, so copying character by
        // character to a narrow string keeps them readable.
        SCOPED_TRACE(c.description ? std::string(c.description, c.description + wcslen(c.description)) : "error");
        mutil::MConfigData cfg = makeConfig(c.pairs);
        // Lower case here and upper case in the fixture: the type name is matched in either.
        cfg.add(L"IOType", L"usb", 0);
        MIO* io = nullptr;
        Thrown t = capture([&] { io = MIO::createIO(&cfg, &model, nullptr, nullptr); });
        // Takes ownership before the checks, so that a failing assertion frees the transport.
        // After a throw it simply holds null.
        std::unique_ptr<MIO> owned(io);
        if (c.code) {
            EXPECT_TRUE(t.opos);
            EXPECT_EQ(t.code, c.code);
            EXPECT_EQ(io, nullptr);
            continue;
        }
        ASSERT_FALSE(t.thrown) << t.text;
        MIOUsb* usb = dynamic_cast<MIOUsb*>(io);
        ASSERT_NE(usb, nullptr);
        EXPECT_EQ(usb->getDescription(), c.description);
        EXPECT_EQ(usb->getDeviceId(), c.deviceId);
        EXPECT_EQ(usb->getTypeName(), c.typeName);
        EXPECT_EQ(usb->getIfaceInfo(), model.ioSupport[2]);
        EXPECT_TRUE(usb->library().isLoaded()) << usb->library().getLoaderError();
    }
}

// --------------------------------------------------------------------- open

TEST_F(UsbTest, TheFirstDeviceWithTheVendorAndReleaseNumberIsOpened)
{
    // UsbDevID 3 is compared with the device's release number. The first entry has the right
    // release but the wrong vendor, the second the right vendor but the wrong release. The third
    // and fourth both match, and the single usb_open shows that the search stops at the third.
    const StandinDevice bus[] = {
        device(kVendor + 1, 3, {0x05, 0x86, 0x87}), // another maker's device
        device(kVendor, 4, {0x06, 0x88, 0x89}),     // another release
        device(kVendor, 3, {0x02, 0x84, 0x85}),     // the one
        device(kVendor, 3, {0x01, 0x82, 0x83}),
    };
    standin_set_devices(bus, 4);
    make();
    ASSERT_EQ(io->openPort(), 0);
    EXPECT_TRUE(io->hasDevice());
    EXPECT_EQ(standin_calls("usb_open"), 1);
    const MIOUsb_linux::DeviceRecord& r = io->library().record(0);
    // The record holds the third device's endpoints in descriptor order: write 0x02, data input
    // 0x84, status input 0x85. All addresses on the bus differ, so a mix-up with another device
    // would show here.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.writeEp, 0x02);
    EXPECT_EQ(r.readEp, 0x84);
    EXPECT_EQ(r.statusEp, 0x85);
    EXPECT_EQ(io->writePort(1, bufferOf({0x1B, 0x40}), -1), 0);
    std::vector<StandinTransfer> w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].endpoint, 0x02);
    EXPECT_EQ(io->library().getUSBReadTimeouts_Linux(nullptr), 100);
    EXPECT_EQ(io->library().getUSBWriteTimeouts_Linux(nullptr), 2000);
    io->closePort();
    EXPECT_FALSE(io->hasDevice());
    EXPECT_EQ(standin_calls("usb_close"), 1);
}

// However the search fails, the caller sees the same error 107 and no handle stays open. The open
// and close counts tell the cases apart: a device must be opened before its endpoints can be
// judged, so one that is unfit is opened and closed once, while a refused open leaves nothing to
// close.
TEST_F(UsbTest, DevicesThatCannotServeGiveNotAvailable)
{
    struct Case {
        const char* what;
        std::vector<StandinDevice> bus;
        Pairs pairs;
        int failOpens;
        int opens;
        int closes;
    };
    const Case cases[] = {
        {"no such release number", {device(kVendor, 3, {0x01, 0x82, 0x83})}, {{L"UsbDevID", L"4"}}, 0, 0, 0},
        {"two endpoints", {device(kVendor, 3, {0x01, 0x82})}, {{L"UsbDevID", L"3"}}, 0, 1, 1},
        {"no configuration", {device(kVendor, 3, {0x01, 0x82, 0x83}, 0)}, {{L"UsbDevID", L"3"}}, 0, 1, 1},
        {"open refused", {device(kVendor, 3, {0x01, 0x82, 0x83})}, {{L"UsbDevID", L"3"}}, 1, 1, 0},
        {"empty bus", {}, {{L"UsbDevID", L"3"}}, 0, 0, 0},
        {"by type name", {device(kVendor, 3, {0x01, 0x82, 0x83})},
         {{L"UsbDevTypeName", L"T"}, {L"UsbDevTypeNumber", L"1"}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin_reset();
        // Bus and faults are set after the reset, which would otherwise put the default device
        // back and clear the armed failures.
        standin_set_devices(c.bus.data(), static_cast<int>(c.bus.size()));
        standin_fail_opens(c.failOpens);
        make(c.pairs);
        Thrown t = openWith(nullptr);
        EXPECT_TRUE(t.opos);
        EXPECT_EQ(t.code, 107);
        EXPECT_NE(t.text.find("Failed open - port in use or not available?"), std::string::npos) << t.text;
        EXPECT_FALSE(io->isOpen());
        EXPECT_FALSE(io->hasDevice());
        EXPECT_EQ(standin_calls("usb_open"), c.opens);
        EXPECT_EQ(standin_calls("usb_close"), c.closes);
        EXPECT_EQ(standin_open_handles(), 0);
        // The transport goes before the next round's reset, which replaces the simulator behind
        // it.
        io.reset();
    }
}

TEST_F(UsbTest, OpenSynchronisesTheSettingsWithShortReads)
{
    make();
    RecordingOwner owner;
    ASSERT_FALSE(openWith(&owner).thrown);
    // These two bytes end the expected stream, so everything before them has arrived by the time
    // they are seen.
    ASSERT_TRUE(sim->waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    psim::Bytes guard(SETTINGS_WRITE_GUARD, SETTINGS_WRITE_GUARD + 4);
    psim::Bytes params(RECEIPT_GS99_PARAMS, RECEIPT_GS99_PARAMS + 2);
    // The guard bytes go out twice: once before the two parameter bytes and again after 1B 73. The
    // comparison covers everything received since the reset, so an extra or missing command fails
    // it too.
    psim::Bytes expected = psim::concat({hex("1B 6A 4E 1B 6A 4A 1B 6A 66 1D 99"), guard, params, hex("1B 73"),
                                         guard, hex("01 00 45 1B 40")});
    EXPECT_EQ(psim::toHex(sim->received()), psim::toHex(expected));
    // Every read, the settings reads included, waits the short read time-out.
    for (const StandinTransfer& t : transfers())
        if (!t.write) {
            EXPECT_EQ(t.timeout, 100);
        } else {
            EXPECT_EQ(t.timeout, 2000);
            EXPECT_EQ(t.endpoint, 0x01);
        }
    io->close();
    for (const char* name : kUnusedEntryPoints)
        EXPECT_EQ(standin_calls(name), 0) << name;
}

// ------------------------------------------------------------------ writing

TEST_F(UsbTest, WritesGoOutInBlocksOfAtMost1024Bytes)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    std::vector<unsigned char> data;
    // Because 13 is odd, any 256 bytes in a row are all different, and a dropped or repeated byte
    // at a block border shows up in the comparison.
    for (int i = 0; i < 2500; ++i)
        data.push_back(static_cast<unsigned char>(i * 13));
    EXPECT_EQ(io->writePort(1, bufferOf(data), -1), 0);
    std::vector<StandinTransfer> w = writes(0x01);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].size, 1024);
    EXPECT_EQ(w[1].size, 1024);
    // What remains of 2500 after two full blocks: 2500 - 2 * 1024 = 452.
    EXPECT_EQ(w[2].size, 452);
    psim::Bytes got = sim->received();
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), data);
    // Nothing to write is no transfer and no failure.
    EXPECT_EQ(io->writePort(1, MByteBuffer(), -1), 0);
    EXPECT_EQ(writes().size(), 3u);
}

TEST_F(UsbTest, AShortWriteDropsTheDeviceUntilAnotherThreadWritesLater)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    std::vector<unsigned char> data(2000, 0x41);
    standin_short_writes(1, 100);
    EXPECT_EQ(io->writePort(1, bufferOf(data), -1), -1);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
    EXPECT_FALSE(io->hasDevice());
    EXPECT_EQ(standin_calls("usb_close"), 1);
    // The rest of the data never followed the short block.
    EXPECT_EQ(writes().size(), 1u);

    MByteBuffer next(bufferOf({0x1D, 0x61, 0x0F}));
    // Another thread may reopen, but not before the wait since the drop is over, so this write
    // fails without a new usb_open.
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, next, -1); }), -1);
    EXPECT_EQ(standin_calls("usb_open"), 1);
    std::this_thread::sleep_for(Ms(MIOUsb::kReopenWaitMs + 200));
    // The wait is over by now, which leaves the calling thread as the only reason for the refusal.
    // This failed write does not restart the wait either: the next one from another thread tries
    // to open at once.
    EXPECT_EQ(io->writePort(1, next, -1), -1); // the creator thread never reopens
    EXPECT_EQ(standin_calls("usb_open"), 1);

    // A reopen that fails restarts the wait.
    standin_fail_opens(1);
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, next, -1); }), -1);
    EXPECT_EQ(standin_calls("usb_open"), 2);
    // The count stays at 2 because the failed attempt just before began a new wait, so the armed
    // failure is not followed by a second try.
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, next, -1); }), -1);
    EXPECT_EQ(standin_calls("usb_open"), 2);
    std::this_thread::sleep_for(Ms(MIOUsb::kReopenWaitMs + 200));

    // Limits the search below to bytes that arrive after the reopen.
    size_t before = sim->receivedSize();
    EXPECT_EQ(onOtherThread([&] { return io->writePort(1, next, -1); }), 0);
    EXPECT_EQ(standin_calls("usb_open"), 3);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_TRUE(sim->waitFor(SimPattern::hex("1D 61 0F"), Ms(5000), before));
}

TEST_F(UsbTest, AFailedBulkWriteAndAnOfflineConditionCloseTheDevice)
{
    struct Case {
        const char* what;
        int transferred;
        bool offline;
    };
    // The two negative values are returned by usb_bulk_write as they are. The offline row makes no
    // write: it reports the condition directly and must end in the same closed-for-reopen state
    // with one usb_close.
    const Case cases[] = {{"transfer error", -5, false}, {"time-out", -110, false}, {"offline", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin_reset();
        make();
        ASSERT_EQ(io->openPort(), 0);
        if (c.offline) {
            io->devCondChange(&DevCond::OK, &DevCond::Offline);
            EXPECT_EQ(io->getLastCondition(), &DevCond::Offline);
        } else {
            standin_short_writes(1, c.transferred);
            EXPECT_EQ(io->writePort(1, bufferOf({0x0A}), -1), -1);
        }
        EXPECT_EQ(io->getReopenState(), MIO::ReopenClosedForReopen);
        EXPECT_EQ(standin_calls("usb_close"), 1);
        EXPECT_EQ(standin_open_handles(), 0);
        io.reset();
    }
}

// ErrorOffline is a condition of its own and must not be taken for Offline. Conditions are
// compared by address, so each DevCond has to be the one shared object.
TEST_F(UsbTest, ConditionsAreRememberedButOnlyOfflineClosesTheDevice)
{
    make();
    ASSERT_EQ(io->openPort(), 0);
    EXPECT_EQ(io->getLastCondition(), &DevCond::OK);
    io->devCondChange(&DevCond::OK, &DevCond::ErrorOffline);
    EXPECT_EQ(io->getLastCondition(), &DevCond::ErrorOffline);
    io->devCondChange(&DevCond::ErrorOffline, &DevCond::Busy);
    EXPECT_EQ(io->getLastCondition(), &DevCond::Busy);
    EXPECT_EQ(io->getReopenState(), MIO::ReopenOnline);
    EXPECT_TRUE(io->hasDevice());
}

// ------------------------------------------------------------------ reading

TEST_F(UsbTest, StatusBytesAreHandedOnOnlyWhenTheyChange)
{
    make();
    RecordingOwner owner;
    owner.gapResult = 1; // keep everything in one message in progress
    ASSERT_FALSE(openWith(&owner).thrown);
    ASSERT_TRUE(owner.waitData(4));
    std::this_thread::sleep_for(Ms(1000)); // five more polls of the same bytes
    std::vector<unsigned char> all = owner.allData();
    EXPECT_EQ(psim::toHex(psim::Bytes(all.begin(), all.end())), "14 00 00 00");

    sim->setCoverOpen(true);
    // Eight bytes in all: the first message and the changed one, which differs from it in the
    // first byte only (14 becomes 34).
    ASSERT_TRUE(owner.waitData(8));
    std::this_thread::sleep_for(Ms(500));
    all = owner.allData();
    EXPECT_EQ(psim::toHex(psim::Bytes(all.begin(), all.end())), "14 00 00 00 34 00 00 00");

    // After a close and an open the same bytes count as new.
    io->close();
    // The cover is still open, so the device sends the same 34 00 00 00 as before the close. It
    // arrives again only because opening forgets the last status handed on.
    RecordingOwner again;
    ASSERT_FALSE(openWith(&again).thrown);
    ASSERT_TRUE(again.waitData(4));
    all = again.allData();
    EXPECT_EQ(psim::toHex(psim::Bytes(all.begin(), all.begin() + 4)), "34 00 00 00");
    // The owner is a local and is gone before TearDown destroys the transport, so the transport is
    // closed while the owner still exists.
    io->close();
}

TEST_F(UsbTest, AReplyOnTheDataEndpointAnswersAnExchange)
{
    make();
    RecordingOwner owner;
    ASSERT_FALSE(openWith(&owner).thrown);
    ASSERT_TRUE(owner.waitData(4)); // the first status
    std::this_thread::sleep_for(Ms(300));
    // Starts the exchange with no earlier input, so that the one byte read can only be the reply
    // and not part of the first status.
    io->resetInput();
    MByteBuffer reply;
    // The exchange may take 2000 ms, but that limit is kept above the library: the checks below
    // find 100 ms on every single bulk read.
    EXPECT_EQ(io->writeRead(0, bufferOf({0x10, 0x04, 0x01}), -1, reply, 1, 2000), 1);
    EXPECT_EQ(bytesOf(reply), (std::vector<unsigned char>{0x16}));
    io->close();
    bool sawShortPoll = false;
    for (const StandinTransfer& t : transfers())
        if (!t.write) {
            EXPECT_EQ(t.timeout, 100);
            sawShortPoll = true;
        }
    EXPECT_TRUE(sawShortPoll);
}

TEST_F(UsbTest, TheUsageCounterReadIsBoundedByItsOwnWait)
{
    make();
    // Opens the port alone, without an owner. The checks below index the log from its end and need
    // this test's own reads to be the last entries.
    ASSERT_EQ(io->openPort(), 0);
    MByteBuffer got;
    sim->push(hex("31 32 33"));
    EXPECT_EQ(io->readPortTally(got, 400, 10000), 3);
    EXPECT_EQ(bytesOf(got), (std::vector<unsigned char>{0x31, 0x32, 0x33}));
    // The report's first read waits what its caller allows; the reads that
    // gather the rest of it wait only for the gap after it.
    std::vector<StandinTransfer> t = transfers();
    ASSERT_GE(t.size(), 2u);
    // The second-last transfer brought the three bytes. The last one is the follow-up read that
    // waits for more and finds the report complete.
    EXPECT_EQ(t[t.size() - 2].timeout, 10000);
    EXPECT_EQ(t[t.size() - 2].result, 3);
    EXPECT_EQ(t.back().timeout, MIOUsb::kReportGapMs);
    // The other reads keep their short time-out.
    EXPECT_EQ(io->library().getUSBReadTimeouts_Linux(nullptr), 100);
    MByteBuffer more;
    // The 5000 ms asked for here does not reach the bulk read, unlike the tally read above.
    EXPECT_LT(io->readPort(more, 2, 5000), 0);
    EXPECT_EQ(transfers().back().timeout, 100);
    io->closePort();
    EXPECT_EQ(io->readPortTally(more, 400, 10000), -1);
    EXPECT_EQ(io->readPort(more, 2, 5000), -1);
}

TEST_F(UsbTest, AReadOnAClosedDevicePausesAndFails)
{
    make();
    MByteBuffer got;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(io->readPort(got, 100), -1);
    // The pause keeps a reader loop from spinning while the device is closed. The 50 ms are slack
    // for timer accuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(MIOUsb::kNotOnlinePauseMs - 50));
    EXPECT_EQ(standin_calls("usb_bulk_read"), 0);
}

TEST_F(UsbTest, DestroyingAnOpenTransportClosesTheDevice)
{
    make();
    RecordingOwner owner;
    ASSERT_FALSE(openWith(&owner).thrown);
    EXPECT_EQ(standin_open_handles(), 1);
    io.reset();
    EXPECT_EQ(standin_open_handles(), 0);
    EXPECT_EQ(standin_calls("usb_close"), 1);
}

// ------------------------------------------------------------ shared device

TEST_F(UsbTest, ASharedDeviceEnablesAndPrintsOverUsb)
{
    ModelInfo* m = sharedModel();
    mutil::MConfigData config = makeConfig({{L"IOType", L"USB"}, {L"UsbDevID", L"3"}});
    upostest::DeviceTestService printer(m, upostest::DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"h10UsbDev", &config);
    dev->acquireDevice(0);
    ASSERT_TRUE(sim->waitFor(SimPattern::hex("1B 40"), Ms(10000)));
    // Everything up to here belongs to the settings synchronisation at open. The checks below look
    // only at what follows.
    size_t mark = sim->receivedSize();

    auto pollerStart = std::chrono::steady_clock::now();
    dev->acquireDevice(1);
    Thrown t = capture([&] { dev->initializePrinter(1); });
    EXPECT_FALSE(t.thrown) << t.text;
    MByteBuffer init;
    int out = 0;
    // The expected bytes come from the model itself, so the test pins the order, initialisation
    // first and then the status request 10 04 01, and not the model's commands.
    m->addPrintData(&init, PDO_INITIALIZE, 1, &out);
    psim::Bytes initBytes(init.getConstBuffer(), init.getConstBuffer() + init.length());
    init.clear();
    psim::Bytes got = sim->received(mark);
    ASSERT_GE(got.size(), initBytes.size() + 3);
    EXPECT_EQ(psim::toHex(psim::Bytes(got.begin(), got.begin() + initBytes.size())), psim::toHex(initBytes));
    EXPECT_EQ(psim::toHex(psim::Bytes(got.begin() + initBytes.size(), got.begin() + initBytes.size() + 3)),
              "10 04 01");
    EXPECT_GE(printer.waitWord([](int) { return true; }, 5000), 0);
    // The status endpoint repeats the same message: no further status words
    // before the poller's first request is due.
    auto quietEnd = pollerStart + Ms(MDevice::PollPeriodMs - 500);
    // Runs only if enough quiet time is left. On a slow machine the steps above may have used it
    // up, and a poll that is due could then add a word legitimately.
    if (quietEnd - std::chrono::steady_clock::now() > Ms(1500)) {
        std::this_thread::sleep_for(Ms(500));
        size_t words = printer.words().size();
        std::this_thread::sleep_until(quietEnd);
        EXPECT_EQ(printer.words().size(), words);
    }

    // A print longer than a block.
    std::vector<unsigned char> data(3000, 0x2A);
    size_t before = sim->receivedSize();
    size_t blocksBefore = writes().size();
    EXPECT_EQ(dev->write(bufferOf(data)), 0);
    got = sim->received(before);
    EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end()), data);
    std::vector<StandinTransfer> w = writes();
    // Looks only at writes logged since blocksBefore. 3000 bytes need at least three blocks, 1024
    // + 1024 + 952 when each is filled.
    for (size_t i = blocksBefore; i < w.size(); ++i)
        EXPECT_LE(w[i].size, 1024);

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
    for (const char* name : kUnusedEntryPoints)
        EXPECT_EQ(standin_calls(name), 0) << name;
}

TEST_F(UsbTest, AnUnpluggedPrinterGoesOfflineAndThePollerReopensItOnceBack)
{
    ModelInfo* m = sharedModel();
    mutil::MConfigData config = makeConfig({{L"IOType", L"USB"}, {L"UsbDevID", L"3"}});
    upostest::DeviceTestService printer(m, upostest::DeviceTestService::AsPrinter);
    MDevice* dev = printer.attach(L"h10UsbReplug", &config);
    dev->acquireDevice(0);
    dev->acquireDevice(1);
    Thrown t = capture([&] { dev->initializePrinter(1); });
    ASSERT_FALSE(t.thrown) << t.text;

    standin_unplugged(1);
    EXPECT_GE(printer.waitWord([](int w) { return (w & 0x8000) != 0; }, 20000), 0);
    // The status word can arrive before the handle is closed, so the close is waited for
    // separately. Only then is the number of opens a fixed base for the comparison below.
    EXPECT_TRUE(eventually([] { return standin_open_handles() == 0; }, 20000));
    int opens = standin_calls("usb_open");

    // Cleared before the device is plugged in again. A word without the offline bit left from the
    // start would otherwise satisfy the wait at once.
    printer.clearWords();
    standin_unplugged(0);
    // Another poll, at least a reopen wait after the drop, opens the device
    // again and gets an answer.
    EXPECT_GE(printer.waitWord([](int w) { return (w & 0x8000) == 0; }, 40000), 0);
    EXPECT_GT(standin_calls("usb_open"), opens);
    EXPECT_EQ(standin_open_handles(), 1);
    EXPECT_EQ(dev->getIO()->isOpen(), true);

    dev->relinquishDevice(1);
    dev->relinquishDevice(0);
    printer.detach();
}
