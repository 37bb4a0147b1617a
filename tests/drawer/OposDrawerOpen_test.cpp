// Opening the drawer service: its configuration keys, the open's failures,
// the properties and the operations of a drawer that is not open. Nothing
// here connects to a printer: the open only builds the transport.
#include "DrawerFixture.h"

#include <dirent.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "MDevice.h"
#include "MMutexLocker.h"
#include "ModelInfo.h"
#include "ThreadCount.h"

using upostest::DrawerFixture;
using upostest::HostConfig;

namespace {

// Supplies an address for config() without starting a server. The opens still succeed, because no
// connection is made until the drawer is enabled.
class DrawerOpen : public DrawerFixture {
protected:
    void SetUp() override
    {
        DrawerFixture::SetUp();
        address = "127.0.0.160";
    }
};

// Pins down which values are replaced by defaults without failing the open. Negative or
// non-numeric values are a different matter: they make the open fail, as the next test shows.
TEST_F(DrawerOpen, ReadsTheDrawerKeysWithDefaultsForBadValues)
{
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
        int drawer, onTime, offTime, pinHigh;
    };
    // Drawer accepts 1 and 2 and falls back to 1. PulseOnTime accepts 500 but not 0 or 501, which
    // become 200. Numbers may be hexadecimal: 0x1F4 is 500. For OpenIfPinHigh, t is enough for
    // true, while yes falls back to false.
    const Case cases[] = {
        {nullptr, nullptr, 1, 200, 200, 0},
        {L"Drawer", L"0x2", 2, 200, 200, 0},
        {L"Drawer", L"2", 2, 200, 200, 0},
        {L"Drawer", L"3", 1, 200, 200, 0},
        {L"Drawer", L"0", 1, 200, 200, 0},
        {L"Drawer", L"", 1, 200, 200, 0},
        {L"PulseOnTime", L"0", 1, 200, 200, 0},
        {L"PulseOnTime", L"501", 1, 200, 200, 0},
        {L"PulseOnTime", L"500", 1, 500, 200, 0},
        {L"PulseOnTime", L"0x1F4", 1, 500, 200, 0},
        {L"PulseOffTime", L"1", 1, 200, 1, 0},
        {L"PulseOffTime", L"9999", 1, 200, 200, 0},
        {L"OpenIfPinHigh", L"True", 1, 200, 200, 1},
        {L"OpenIfPinHigh", L"t", 1, 200, 200, 1},
        {L"OpenIfPinHigh", L"false", 1, 200, 200, 0},
        {L"OpenIfPinHigh", L"yes", 1, 200, 200, 0},
    };
    for (const Case& c : cases) {
        // The first row has no key, and building a wstring from a null pointer is undefined, so it
        // gets a fixed label.
        SCOPED_TRACE(c.key ? std::wstring(c.key) + L"=" + c.value : L"defaults");
        HostConfig cfg = config();
        if (c.key)
            cfg.set(c.key, c.value);
        ASSERT_EQ(0, open(cfg));
        // A null out-pointer is accepted, and the call itself still reports 0.
        EXPECT_EQ(0, drawer->GetOpenResult(nullptr));
        EXPECT_EQ(c.drawer, drawer->Drawer);
        EXPECT_EQ(c.onTime, drawer->PulseOnTime);
        EXPECT_EQ(c.offTime, drawer->PulseOffTime);
        EXPECT_EQ(c.pinHigh, drawer->OpenIfPinHigh);
        long rc = -1;
        drawer->Close(&rc);
        EXPECT_EQ(0, rc);
        // Makes open() build a fresh drawer in the next pass, so no setting carries over.
        drawer.reset();
    }
}

// Checks the result code together with the more detailed open result, then that the failed open
// left no device behind, neither in the drawer nor in the shared list.
TEST_F(DrawerOpen, FailuresGiveTheirCodesAndLeaveNothingAttached)
{
    struct Case {
        const wchar_t* key;
        const wchar_t* value;  // null removes the key
        long rc;
        long openResult;
    };
    // A missing key, an unknown I/O type or an unparsable number gives 306; a model name that is
    // not known gives 403. The result code is 104 in all five rows.
    const Case cases[] = {
        {L"PulseOnTime", L"-5", 104, 306},
        {L"Drawer", L"two", 104, 306},
        {L"Model", L"OLM-Nonesuch", 104, 403},
        {L"Model", nullptr, 104, 306},
        {L"IOType", L"Carrier pigeon", 104, 306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.key) + L"=" + (c.value ? c.value : L"(none)"));
        HostConfig cfg = config();
        if (c.value)
            cfg.set(c.key, c.value);
        else
            cfg.remove(c.key);
        drawer.reset(new OposDrawer());
        EXPECT_EQ(c.rc, open(cfg));
        long openResult = 0;
        drawer->GetOpenResult(&openResult);
        EXPECT_EQ(c.openResult, openResult);
        EXPECT_EQ(0, drawer->opened.load());
        // A failed open has to undo its attachment, or the device name would stay taken for later
        // opens.
        EXPECT_EQ(nullptr, drawer->device);
        {
            mutil::MMutexLocker devices(MDevice::getDevicesLock());
            EXPECT_EQ(nullptr, MDevice::findInstance(L"CashDrawer1"));
        }
        // The properties of a failed open can still be read.
        getNumber(1501);
        // The values are not checked; with no device attached, these reads just have to return.
        getNumber(1000002);
        EXPECT_EQ(0, getNumber(1001));
        // Reading DrawerOpened yields 0 but records 101, the result of a drawer that is not open;
        // property 6 hands that code back.
        EXPECT_EQ(101, getNumber(6));
        drawer.reset();
    }
}

// The whole text of the first drawer trace file in folder.
std::string drawerTrace(const std::string& folder)
{
    std::string text;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The suffix is 11 characters long, and the strict comparison demands at least one
            // character in front of it. If no file matches, the text stays empty and the searches
            // in the test fail.
            if (name.size() > 11 && name.compare(name.size() - 11, 11, "Drawer_.log") == 0) {
                std::ifstream in(folder + "/" + name);
                std::stringstream all;
                all << in.rdbuf();
                text = all.str();
                break;
            }
        }
        closedir(d);
    }
    return text;
}

// Gives one good and two bad settings, provokes an illegal claim, and then looks for the matching
// trace lines. Their order is not checked.
TEST_F(DrawerOpen, TracesTheConfigurationAndItsCorrections)
{
    upostest::TempDir traces("upos-drawer-trace");
    HostConfig cfg = config();
    cfg.set(L"InstallPath_DLL", upostest::wide(std::string(UPOS_TEST_LIB_DIR) + "/"))
        .set(L"TraceLevel", L"0")
        .set(L"TraceDir", upostest::wide(traces.path()))
        .set(L"Drawer", L"0x2")
        .set(L"PulseOnTime", L"0")
        .set(L"OpenIfPinHigh", L"yes");
    ASSERT_EQ(0, open(cfg));
    long rc = -1;
    // Refused with 106; this call produces the timeout, exception and result lines expected below.
    drawer->ClaimDevice(-7, &rc);
    drawer->Close(&rc);
    const std::string text = drawerTrace(traces.path());
    // The correction for yes shows Y, so the message carries the shortened upper-case form of the
    // value, not the text that was configured. Drawer 0x2 is traced as the number 2.
    const char* expected[] = {
        " Model <OLM-Orvel>",
        " Invalid 'PulseOnTime' value 0; set default of 200",
        " Invalid 'OpenIfPinHigh' value Y; set default of False",
        " Configuration values: Drawer 2, PulseOnTime 200 ms, PulseOffTime 200 ms, OpenIfPinHigh False",
        "+Timeout -7",
        "*MException: ",
        "Illegal timeout",
        "-JPOS_E_ILLEGAL (106/0)",
        "Drawer.Close",
    };
    for (const char* e : expected)
        EXPECT_NE(std::string::npos, text.find(e)) << e << "\n" << text;
}

TEST_F(DrawerOpen, AnEmptyConfigurationIsAnAccessError)
{
    drawer.reset(new OposDrawer());
    long rc = -1;
    std::wstring logical = L"CashDrawer1";
    static wchar_t cls[] = L"CashDrawer";
    // Calls the service directly because open() passes a configuration in any case. A null array
    // with a count of 0 gives 104 with open result 403.
    drawer->OpenService(cls, &logical[0], host.events(), &rc, nullptr, 0);
    EXPECT_EQ(104, rc);
    EXPECT_EQ(403, drawer->OpenResult.load());
}

TEST_F(DrawerOpen, ClassNullArgumentsAndSecondOpenAreRefused)
{
    drawer.reset(new OposDrawer());
    HostConfig cfg = config();
    std::wstring logical = L"CashDrawer1";
    // The class name is compared with regard to case, unlike the logical device name in the next
    // test.
    wchar_t wrongCase[] = L"cashdrawer";
    long rc = -1;
    drawer->OpenService(wrongCase, &logical[0], host.events(), &rc, cfg.pairs(), cfg.count());
    EXPECT_EQ(106, rc);
    EXPECT_EQ(0, drawer->opened.load());

    wchar_t cls[] = L"CashDrawer";
    rc = -1;
    drawer->OpenService(cls, &logical[0], nullptr, &rc, cfg.pairs(), cfg.count());
    EXPECT_EQ(106, rc);
    // With no place for the result the call returns 0 but opens nothing; otherwise the open below
    // would be refused as a second one.
    EXPECT_EQ(0, drawer->OpenService(cls, &logical[0], host.events(), nullptr, cfg.pairs(), cfg.count()));

    ASSERT_EQ(0, open(cfg));
    std::wstring other = L"Other";
    rc = -1;
    // The refusal must not disturb the open already in place: the drawer stays open and keeps its
    // device.
    drawer->OpenService(cls, &other[0], host.events(), &rc, cfg.pairs(), cfg.count());
    EXPECT_EQ(106, rc);
    EXPECT_EQ(1, drawer->opened.load());
    EXPECT_NE(nullptr, drawer->device);
}

TEST_F(DrawerOpen, ASecondDrawerOnOneDeviceNameIsRefused)
{
    ASSERT_EQ(0, open(config()));
    OposDrawer second;
    // Differs from CashDrawer1 in case alone, so the refusal shows that device names are matched
    // without regard to case.
    std::wstring logical = L"cashDRAWER1";
    wchar_t cls[] = L"CashDrawer";
    HostConfig cfg = config();
    long rc = -1;
    upostest::RecordingHost otherHost(1);
    second.OpenService(cls, &logical[0], otherHost.events(), &rc, cfg.pairs(), cfg.count());
    // The device keeps a pointer to the service base class, so the check below casts the drawer to
    // that type before comparing.
    EXPECT_EQ(104, rc);
    // The first drawer keeps its device.
    EXPECT_EQ(static_cast<MDeviceService*>(drawer.get()), drawer->device->drawer.load());
}

TEST_F(DrawerOpen, AFailedOpenStopsItsEventThread)
{
    // A first open and close lets the runtime start its own helper threads.
    ASSERT_EQ(0, open(config()));
    drawer->Close(nullptr);
    // Created before the baseline is taken, so any thread its constructor starts counts on both
    // sides of the comparison. open() then reuses this object.
    drawer.reset(new OposDrawer());
    // Asks for one thread fewer than now, which gives threads of the closed drawer a short time to
    // finish; the count reached then serves as the baseline.
    const int before = upostest::ThreadCount::waitAtMost(upostest::ThreadCount::now() - 1, 200);
    HostConfig cfg = config();
    // A negative time makes the open fail with 104, and the thread count must come back to the
    // baseline afterwards.
    cfg.set(L"PulseOffTime", L"-1");
    EXPECT_EQ(104, open(cfg));
    EXPECT_LE(upostest::ThreadCount::waitAtMost(before), before);
}

TEST_F(DrawerOpen, OpenSetsTheServiceProperties)
{
    ASSERT_EQ(0, open(config()));
    EXPECT_EQ(1014001, getNumber(8));
    EXPECT_EQ(2, getNumber(9));
    // The capabilities come from the model entry, so they are compared with that entry instead of
    // fixed numbers.
    EXPECT_EQ(drawer->model->capPowerReporting, getNumber(501));
    EXPECT_EQ(drawer->model->capStatus, getNumber(1501));
    EXPECT_EQ(drawer->model->capStatusMultiDrawerDetect, getNumber(1502));

    struct Case {
        long index;
        std::wstring text;
    };
    const Case cases[] = {
        {1000002, drawer->model->drawerDescription},
        {1000003, drawer->model->drawerName},
        {1000004, L"QALV CashDrawer Service"},
        {1000001, L"CheckHealth has not run"},
        {5, L"[Error]"},
    };
    for (const Case& c : cases) {
        wchar_t* text = nullptr;
        drawer->GetPropertyString(c.index, &text);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.text, std::wstring(text)) << c.index;
        // The caller owns the returned string and releases it with free, not delete.
        std::free(text);
    }
    // The claim lock is named after the device's I/O type and port.
    EXPECT_EQ("QALVJavaPOSSO_CDClaim_Ethernet#1", drawer->claimLock()->Name());
}

TEST_F(DrawerOpen, PropertyAccessResultCodes)
{
    ASSERT_EQ(0, open(config()));
    // DrawerOpened needs an enabled drawer; the failure stays readable.
    EXPECT_EQ(0, getNumber(1001));
    EXPECT_EQ(105, getNumber(6));
    // Read twice on purpose: fetching the result code does not reset it, whereas the successful
    // read of another property below sets it to 0.
    EXPECT_EQ(105, getNumber(6));
    // An index nobody answers: 0 and no error.
    EXPECT_EQ(0, getNumber(4242));
    EXPECT_EQ(0, getNumber(6));

    struct Case {
        long index, value, rc;
    };
    // Covers an unknown index, an accepted and an out-of-range value for 11, both states of 4, and
    // 8, which can be read but not written.
    const Case cases[] = {
        {4242, 1, 106}, {11, 1, 0}, {11, 7, 106}, {4, 1, 0}, {4, 0, 0}, {8, 5, 106},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, setNumber(c.index, c.value)) << c.index << "=" << c.value;
    // The refused 7 must leave the earlier 1 in place.
    EXPECT_EQ(1, getNumber(11));

    drawer->SetPropertyString(1000001, nullptr);
    // SetPropertyString returns no code here, so its refusal is read back through property 6.
    EXPECT_EQ(106, getNumber(6));
}

TEST_F(DrawerOpen, UnsupportedOperations)
{
    ASSERT_EQ(0, open(config()));
    long rc = -1;
    long data = 77;
    wchar_t text[] = L"x";
    wchar_t* textPtr = text;
    drawer->DirectIO(1, &data, &textPtr, &rc);
    EXPECT_EQ(106, rc);
    // The refused call leaves both in-out arguments as they were, including the pointer itself.
    EXPECT_EQ(77, data);
    EXPECT_EQ(text, textPtr);

    long comparison = 0;
    drawer->CompareFirmwareVersion(text, &comparison, &rc);
    EXPECT_EQ(106, rc);
    // Here the output is written despite the error: it changes from 0 to 5.
    EXPECT_EQ(5, comparison);

    wchar_t* stats = text;
    drawer->RetrieveStatistics(&stats, &rc);
    EXPECT_EQ(106, rc);
    // The pointer is cleared, so a caller does not take its old buffer for returned statistics.
    EXPECT_EQ(nullptr, stats);

    // The three methods share one signature, so a list of member pointers runs the same check on
    // them.
    for (auto op : {&OposDrawer::UpdateFirmware, &OposDrawer::UpdateStatistics, &OposDrawer::ResetStatistics}) {
        rc = -1;
        (drawer.get()->*op)(text, &rc);
        EXPECT_EQ(106, rc);
    }
}

// Goes through the operations before the first open and after a close; both states must answer
// 101, while Close itself succeeds.
TEST_F(DrawerOpen, ADrawerThatIsNotOpen)
{
    drawer.reset(new OposDrawer());
    long rc = -1;
    // Not "claimed by another": a drawer that never opened has no claim lock.
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(101, rc);
    drawer->WaitForDrawerClose(0, 1000, 100, 1500, &rc);
    EXPECT_EQ(101, rc);
    drawer->ClaimDevice(0, &rc);
    EXPECT_EQ(101, rc);
    drawer->ReleaseDevice(&rc);
    EXPECT_EQ(101, rc);
    drawer->CheckHealth(1, &rc);
    EXPECT_EQ(101, rc);
    EXPECT_EQ(101, setNumber(3, 1));
    EXPECT_EQ(0, drawer->isClaimable());
    // Close reports success, also twice.
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    // The same object is opened again after a Close, so closing must leave it reusable.
    ASSERT_EQ(0, open(config()));
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(nullptr, drawer->device);
    drawer->Close(&rc);
    EXPECT_EQ(0, rc);
    drawer->OpenDrawer(&rc);
    EXPECT_EQ(101, rc);
}

TEST_F(DrawerOpen, ClaimArgumentsAndReleaseWithoutClaim)
{
    ASSERT_EQ(0, open(config()));
    long rc = -1;
    // Negative timeouts below -1 are illegal. The release that follows fails with 103 because the
    // refused claim took nothing.
    drawer->ClaimDevice(-2, &rc);
    EXPECT_EQ(106, rc);
    drawer->ReleaseDevice(&rc);
    EXPECT_EQ(103, rc);
    EXPECT_EQ(1, drawer->isClaimable());
    // Without a result pointer the call returns 0 and claims nothing, so Claimed stays 0 even
    // though the lock is free.
    EXPECT_EQ(0, drawer->ClaimDevice(0, nullptr));
    EXPECT_EQ(0, drawer->Claimed.load());
}

} // namespace
