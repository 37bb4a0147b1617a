// Opening the printer service directly: configuration keys with their
// defaults, ranges and errors, the values written into the shared model,
// the shared device, the claim lock and event delivery, and what a failed
// open leaves behind. Claim-lock files go to a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "MDevice.h"
#include "MMutexLocker.h"
#include "MPaths.h"
#include "MRegistry.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PrinterTestConfig.h"
#include "DeviceTestService.h"
#include "SyncedModels.h"
#include "TempDir.h"

using upostest::HostConfig;

namespace {

// Anything stat cannot reach counts as absent, whatever the reason for the failure.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Searches the process-wide device list under its lock. Only a yes or no leaves the function, so
// no device pointer is used after the lock is released.
bool deviceExists(const std::wstring& name)
{
    mutil::MMutexLocker lock(MDevice::getDevicesLock());
    return MDevice::findInstance(name) != nullptr;
}

using upostest::modelNamed;

// Gives each test its own system folder and owns the printers it creates. A failed open keeps its
// object in the list too, so a test can still read its state afterwards.
class OpenTest : public ::testing::Test {
protected:
    // Must run before any open, because the open creates its claim-lock file in whatever folder is
    // set at that moment.
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }

    void TearDown() override
    {
        // The printers go first: an open one still refers to the events member and to its claim
        // lock. The semaphores are removed after that, while the temporary folder still exists,
        // and the path setting is restored last.
        printers.clear();
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    // The reference stays valid when further printers are added, since the vector moves only the
    // owning pointers and not the printers.
    OposPrinter& newPrinter()
    {
        printers.emplace_back(new OposPrinter());
        return *printers.back();
    }

    // Opens a new printer with the pairs; the result code of the open.
    long open(HostConfig& config, const std::wstring& name = L"Ptr1", OposPrinter** out = nullptr)
    {
        // The out pointer is filled before the open, so callers can inspect a printer whose open
        // failed.
        OposPrinter& p = newPrinter();
        if (out)
            *out = &p;
        // OpenService takes a writable name, hence the local copy.
        std::wstring n = name;
        long result = -1;
        // The return value is 0 even when the open fails. The outcome arrives through the result
        // pointer and must match ResultCode; starting from -1 shows up a result that was never
        // written.
        EXPECT_EQ(p.OpenService(deviceClass, &n[0], &events, &result, config.pairs(), config.count()), 0);
        EXPECT_EQ(result, p.ResultCode.load());
        return result;
    }

    upostest::TempDir dir{"upos-ptr-open"};
    std::vector<std::unique_ptr<OposPrinter>> printers;
    // An open service keeps the address of this struct, so it has to outlive the printers' use of
    // it.
    __EventStruct events{nullptr, nullptr, nullptr};
    // Ten letters and the terminator, in a writable buffer as OpenService requires.
    wchar_t deviceClass[11] = L"POSPrinter";
};

// The reference case for the whole file: what one complete receipt configuration leaves in the
// service, the model, the device and the claim lock. The failure tests below start from the same
// configuration.
TEST_F(OpenTest, SucceedsWithACompleteConfiguration)
{
    HostConfig c = upostest::receiptConfig();
    OposPrinter* p = nullptr;
    ASSERT_EQ(open(c, L"Ptr1", &p), 0);

    EXPECT_EQ(p->opened.load(), 1);
    EXPECT_EQ(p->OpenResult.load(), 0);
    EXPECT_EQ(p->State.load(), 2);
    EXPECT_EQ(p->logicalDeviceName, L"Ptr1");
    EXPECT_EQ(p->deviceClass, L"POSPrinter");
    EXPECT_EQ(p->eventStruct, &events);
    EXPECT_EQ(p->soVersionText(), L"1.14.001");
    // The number packs the text version: 1 * 1000000 + 14 * 1000 + 1.
    EXPECT_EQ(p->ServiceObjectVersion.load(), 1014001);
    EXPECT_EQ(p->model(), modelNamed(L"OLM-Orvel"));
    // The logical name is also written into the shared model description, not just into the
    // service.
    EXPECT_EQ(p->model()->logicalDeviceName, L"Ptr1");
    EXPECT_EQ(p->DeviceName, p->model()->deviceName);

    // Properties after open.
    EXPECT_EQ(p->properties().recLineChars(), 42);
    EXPECT_EQ(p->properties().recLineHeight(), 24);
    EXPECT_EQ(p->properties().recLineSpacing(), 30);
    // 42 characters of 12 dots. The next two follow from the 30-dot spacing: (112 + 24) / 30 = 4
    // and 577 / 30 = 19.
    EXPECT_EQ(p->properties().recLineWidth(), 504);
    EXPECT_EQ(p->properties().recLinesToPaperCut(), 4);
    EXPECT_EQ(p->properties().recSidewaysMaxLines(), 19);
    EXPECT_EQ(p->properties().characterSet(), 437);

    // Output state and defaults of the optional keys.
    EXPECT_EQ(p->printMode().settingsDirty(), 1);
    EXPECT_EQ(p->printMode().internationalCharSet(), -1);
    EXPECT_EQ(p->writer().lastBitmapCookie(), -1);
    EXPECT_EQ(p->config().bitmapHighDensity(), 1);
    // The bound is inclusive, so one slot more than PredefinedImageCount is checked.
    for (int i = 0; i <= StoredImages::PredefinedImageCount; ++i)
        EXPECT_EQ(p->images().imageId(i), -1);
    EXPECT_EQ(p->config().fastSynch(), 1);
    EXPECT_EQ(p->config().escChar(), 0);
    EXPECT_EQ(p->config().asyncBlock(), 10);
    EXPECT_EQ(p->config().markFeedEnabled(), 0);

    // Shared device, claim lock, event delivery.
    ASSERT_NE(p->device, nullptr);
    // The link runs both ways: the service holds the device, and the device's printer slot points
    // back to the service.
    EXPECT_EQ(p->device->printer.load(), static_cast<MDeviceService*>(p));
    EXPECT_TRUE(deviceExists(L"ptr1")) << "device names compare without case";
    ASSERT_NE(p->claimLock(), nullptr);
    // The lock file is named after the connection type and the port, not after the logical device
    // name.
    EXPECT_TRUE(fileExists(dir.file("QALVJavaPOSSO_PtrClaim_Ethernet#1")));
    EXPECT_EQ(p->isClaimable(), 1);
    // Event delivery is running, so its stop condition must not be set.
    EXPECT_FALSE(p->eventManager.GetEventState(mutil::MOposEventManager::condStopping));
}

// One way to spoil a working configuration, with the two codes it must produce. The change is
// applied to a complete receipt configuration, so a row fails for its own reason and not for some
// other gap.
struct FailureCase {
    const char* what;
    std::function<void(HostConfig&)> change;
    int openResult;
    int resultCode;
};

// Reuses the fixture's open and cleanup, and runs once per row of the table below.
class OpenFailure : public OpenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, LeavesTheServiceClosedAndDetached)
{
    const FailureCase& fc = GetParam();
    HostConfig c = upostest::receiptConfig();
    fc.change(c);
    OposPrinter* p = nullptr;
    EXPECT_EQ(open(c, L"PtrFail", &p), fc.resultCode) << fc.what;
    EXPECT_EQ(p->OpenResult.load(), fc.openResult) << fc.what;
    // Whatever stage the open had reached, the service must end up closed, without a device
    // pointer and with no device registered under the name.
    EXPECT_EQ(p->opened.load(), 0);
    EXPECT_EQ(p->device, nullptr);
    EXPECT_FALSE(deviceExists(L"PtrFail")) << fc.what;
    // The object stays readable.
    long openResult = -1;
    // Reading the open result must work on a service that never opened, since that is where a host
    // learns why.
    EXPECT_EQ(p->GetOpenResult(&openResult), 0);
    EXPECT_EQ(openResult, fc.openResult);
}

// The result code is 104 in each row; the open result separates an unregistered model, 403, from a
// missing or unusable key, 306. OLM-Lumo is close to the registered OLM-LumoII, so a lookup by
// prefix would wrongly find it.
INSTANTIATE_TEST_SUITE_P(
    Keys, OpenFailure,
    ::testing::Values(
        FailureCase{"no Model", [](HostConfig& c) { c.remove(L"Model"); }, 306, 104},
        FailureCase{"empty Model", [](HostConfig& c) { c.set(L"Model", L""); }, 306, 104},
        FailureCase{"unregistered model", [](HostConfig& c) { c.set(L"Model", L"OLM-Lumo"); }, 403, 104},
        FailureCase{"no OptionBarcodeWidth", [](HostConfig& c) { c.remove(L"OptionBarcodeWidth"); }, 306, 104},
        FailureCase{"empty OptionNotEmpty", [](HostConfig& c) { c.set(L"OptionNotEmpty", L""); }, 306, 104},
        FailureCase{"no OptionDefaultBitmapPrintTimes",
                    [](HostConfig& c) { c.remove(L"OptionDefaultBitmapPrintTimes"); }, 306, 104},
        FailureCase{"kiosk without OptionPresent",
                    [](HostConfig& c) {
                        // The model is switched as well, because the presenter keys belong to the
                        // kiosk models. Among them OptionPresent is required, while the Presenter
                        // rows further down open without the start length, the wait time or the
                        // mode.
                        c.set(L"Model", L"WY-Vimba");
                        c.remove(L"OptionPresent");
                    },
                    306, 104},
        FailureCase{"EscChar not a number", [](HostConfig& c) { c.set(L"EscChar", L"zz"); }, 306, 104},
        FailureCase{"EscChar negative", [](HostConfig& c) { c.set(L"EscChar", L"-1"); }, 306, 104},
        FailureCase{"AsyncBlock not a number", [](HostConfig& c) { c.set(L"AsyncBlock", L"ten"); }, 306, 104},
        FailureCase{"AsyncBlock negative", [](HostConfig& c) { c.set(L"AsyncBlock", L"-3"); }, 306, 104},
        FailureCase{"unknown I/O type", [](HostConfig& c) { c.set(L"IOType", L"Serial"); }, 306, 104},
        FailureCase{"no IOType", [](HostConfig& c) { c.remove(L"IOType"); }, 306, 104},
        FailureCase{"no network address", [](HostConfig& c) { c.remove(L"EthIPAddr"); }, 306, 104}));

TEST_F(OpenTest, NoPairsAtAll)
{
    OposPrinter& p = newPrinter();
    std::wstring name = L"Ptr1";
    _XmlMap one{nullptr, nullptr};
    // A null array with a positive count, counts of zero and below, and a single pair without key
    // or value all amount to an empty configuration. That gives 403, unlike a configuration that
    // merely lacks its Model key, which gives 306.
    struct Case {
        _XmlMap* pairs;
        int count;
    } cases[] = {{nullptr, 5}, {&one, 0}, {&one, -1}, {&one, 1}};
    for (const Case& c : cases) {
        long result = -1;
        // The same object is used for each case, so a refused open must not stand in the way of
        // the next attempt.
        p.OpenService(deviceClass, &name[0], &events, &result, c.pairs, c.count);
        EXPECT_EQ(result, 104);
        EXPECT_EQ(p.OpenResult.load(), 403);
        EXPECT_EQ(p.opened.load(), 0);
    }
}

TEST_F(OpenTest, NullArguments)
{
    HostConfig c = upostest::receiptConfig();
    std::wstring name = L"Ptr1";
    OposPrinter& p = newPrinter();
    long result = -1;

    p.OpenService(nullptr, &name[0], &events, &result, c.pairs(), c.count());
    EXPECT_EQ(result, 106);
    // Put back to -1 before each call, or the 106 of the previous call would satisfy the check.
    result = -1;
    p.OpenService(deviceClass, nullptr, &events, &result, c.pairs(), c.count());
    EXPECT_EQ(result, 106);
    result = -1;
    p.OpenService(deviceClass, &name[0], nullptr, &result, c.pairs(), c.count());
    EXPECT_EQ(result, 106);
    // Without a result pointer the call still returns 0, and the error can be read only from
    // ResultCode.
    EXPECT_EQ(p.OpenService(deviceClass, &name[0], &events, nullptr, c.pairs(), c.count()), 0);
    EXPECT_EQ(p.ResultCode.load(), 106);
    EXPECT_EQ(p.OpenResult.load(), 306);
    EXPECT_EQ(p.opened.load(), 0);
    EXPECT_FALSE(deviceExists(L"Ptr1"));
}

// The configuration is complete and only the class differs, so the refusal comes from the class
// check. It reports 106, an argument error, and not the 104 of a bad configuration.
TEST_F(OpenTest, OtherDeviceClassIsRefused)
{
    HostConfig c = upostest::receiptConfig();
    OposPrinter& p = newPrinter();
    std::wstring name = L"Ptr1";
    wchar_t drawerClass[] = L"CashDrawer";
    long result = -1;
    p.OpenService(drawerClass, &name[0], &events, &result, c.pairs(), c.count());
    EXPECT_EQ(result, 106);
    EXPECT_EQ(p.opened.load(), 0);
    EXPECT_EQ(p.OpenResult.load(), 306);
    EXPECT_FALSE(deviceExists(L"Ptr1"));
}

TEST_F(OpenTest, SecondOpenOfAnOpenServiceChangesNothing)
{
    HostConfig c = upostest::receiptConfig();
    OposPrinter* p = nullptr;
    ASSERT_EQ(open(c, L"Ptr1", &p), 0);
    MDevice* device = p->device;

    // A valid configuration for another model and name: were the second open carried out even
    // partly, the model, the name or the device would change.
    HostConfig other = upostest::receiptConfig(L"OLM-Sarik");
    std::wstring name = L"Other";
    long result = -1;
    p->OpenService(deviceClass, &name[0], &events, &result, other.pairs(), other.count());
    EXPECT_EQ(result, 106);
    // Only the reported codes change. OpenResult now describes the refused attempt, although the
    // service is still open from the first one.
    EXPECT_EQ(p->OpenResult.load(), 306);
    EXPECT_EQ(p->opened.load(), 1);
    EXPECT_EQ(p->logicalDeviceName, L"Ptr1");
    EXPECT_EQ(p->device, device);
    EXPECT_EQ(p->model(), modelNamed(L"OLM-Orvel"));
    EXPECT_FALSE(deviceExists(L"Other"));
    EXPECT_EQ(p->isClaimable(), 1);
}

TEST_F(OpenTest, FailureAfterEventStartUndoesIt)
{
    HostConfig c = upostest::receiptConfig();
    // This key is read after event delivery has started, so the failure has something to undo.
    c.set(L"EscChar", L"zz");
    OposPrinter* p = nullptr;
    EXPECT_EQ(open(c, L"Ptr1", &p), 104);
    EXPECT_EQ(p->OpenResult.load(), 306);
    // The stop condition is set, which shows that delivery was shut down again after the failure.
    EXPECT_TRUE(p->eventManager.GetEventState(mutil::MOposEventManager::condStopping));
    EXPECT_EQ(p->device, nullptr);
    EXPECT_FALSE(deviceExists(L"Ptr1"));

    // The same object opens afterwards, with event delivery running again.
    c.set(L"EscChar", L"7E");
    std::wstring name = L"Ptr1";
    long result = -1;
    // Called directly, because the fixture's open would create a new printer and leave the
    // reopening of this one untested.
    p->OpenService(deviceClass, &name[0], &events, &result, c.pairs(), c.count());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p->config().escChar(), 0x7E);
    EXPECT_FALSE(p->eventManager.GetEventState(mutil::MOposEventManager::condStopping));
    EXPECT_TRUE(deviceExists(L"Ptr1"));
}

TEST_F(OpenTest, UnregisteredModelLeavesTheRegistryAlone)
{
    // The registry is filled before its size is taken, so the comparison below measures the failed
    // open alone.
    ModelInitialization();
    const size_t before = g_Models.size();
    HostConfig c = upostest::receiptConfig(L"OLM-Nonesuch");
    EXPECT_EQ(open(c), 104);
    // A lookup that inserts on a miss, as operator[] of a standard map does, would leave an empty
    // model behind and raise the size by one.
    EXPECT_EQ(g_Models.size(), before);
    EXPECT_EQ(g_Models.count(L"OLM-Nonesuch"), 0u);

    // Model names match without regard to case and lead to the one registered description, not to
    // a copy.
    HostConfig good = upostest::receiptConfig(L"olm-kesta");
    OposPrinter* p = nullptr;
    EXPECT_EQ(open(good, L"Ptr2", &p), 0);
    EXPECT_EQ(p->model(), modelNamed(L"OLM-Kesta"));
}

// The names differ only in case and so mean the same device, which has room for one printer. The
// second open must fail without detaching or replacing the first.
TEST_F(OpenTest, OneDeviceNameHoldsOnePrinter)
{
    HostConfig c = upostest::receiptConfig();
    OposPrinter* first = nullptr;
    OposPrinter* second = nullptr;
    ASSERT_EQ(open(c, L"Ptr1", &first), 0);
    EXPECT_EQ(open(c, L"PTR1", &second), 104);
    EXPECT_EQ(second->OpenResult.load(), 306);
    EXPECT_EQ(second->device, nullptr);
    // The first keeps its device.
    EXPECT_TRUE(deviceExists(L"Ptr1"));
    // Cleaning up after the failed open must not clear a slot that belongs to another service.
    EXPECT_EQ(first->device->printer.load(), static_cast<MDeviceService*>(first));
}

TEST_F(OpenTest, ClaimLocksFollowTypeAndPort)
{
    // Three separate printers that differ in address and port. The names checked below contain
    // only the type and the port.
    HostConfig one = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.101");
    HostConfig ten = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.102");
    ten.set(L"IOPort", L"10");
    HostConfig odd = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.103");
    odd.set(L"IOPort", L"../a/b");
    OposPrinter* p1 = nullptr;
    OposPrinter* p10 = nullptr;
    OposPrinter* pOdd = nullptr;
    ASSERT_EQ(open(one, L"P1", &p1), 0);
    ASSERT_EQ(open(ten, L"P10", &p10), 0);
    ASSERT_EQ(open(odd, L"POdd", &pOdd), 0);

    EXPECT_EQ(p1->claimLock()->Name(), "QALVJavaPOSSO_PtrClaim_Ethernet#1");
    EXPECT_EQ(p10->claimLock()->Name(), "QALVJavaPOSSO_PtrClaim_Ethernet#10");
    // One name is the beginning of the other, so the keys must be formed from the whole name for
    // ports 1 and 10 to stay apart.
    EXPECT_NE(p1->claimLock()->Key(), p10->claimLock()->Key());
    // A port text cannot lead the lock file out of its folder.
    EXPECT_EQ(pOdd->claimLock()->Name(), "QALVJavaPOSSO_PtrClaim_Ethernet#.._a_b");
    EXPECT_TRUE(fileExists(dir.file("QALVJavaPOSSO_PtrClaim_Ethernet#.._a_b")));

    // Holding one lock leaves the other claimable.
    ASSERT_EQ(p1->claimLock()->Lock(0), 2);
    EXPECT_EQ(p10->isClaimable(), 1);
    p1->claimLock()->Unlock();
}

TEST_F(OpenTest, DestroyingAnOpenServiceLeavesTheDevice)
{
    HostConfig c = upostest::receiptConfig();
    ASSERT_EQ(open(c, L"Ptr1"), 0);
    ASSERT_TRUE(deviceExists(L"Ptr1"));
    // Destroys the printer without calling Close, so the destructor alone has to give the device
    // back.
    printers.clear();
    EXPECT_FALSE(deviceExists(L"Ptr1"));
    // The name is free for the next printer.
    EXPECT_EQ(open(c, L"Ptr1"), 0);
}

TEST_F(OpenTest, ADrawerKeepsTheSharedDevice)
{
    // A drawer-side user of the same logical device name, made first.
    HostConfig c = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.106");
    // The drawer needs a configuration of its own to attach; it is read from the same pairs that
    // the printer opens with.
    mutil::MConfigData drawerConfig;
    mutil::MRegistry registry;
    ASSERT_TRUE(drawerConfig.read(&registry, c.pairs(), c.count()));
    upostest::DeviceTestService drawer(modelNamed(L"OLM-Orvel"), upostest::DeviceTestService::AsDrawer);
    // The drawer creates the device as "Till". The printer then opens "till" and must join this
    // device instead of making a second one.
    MDevice* shared = drawer.attach(L"Till", &drawerConfig);

    OposPrinter* p = nullptr;
    ASSERT_EQ(open(c, L"till", &p), 0);
    EXPECT_EQ(p->device, shared);
    EXPECT_EQ(shared->printer.load(), static_cast<MDeviceService*>(p));

    printers.clear();
    EXPECT_TRUE(deviceExists(L"Till"));
    // The pointer can still be read because the drawer keeps the device alive; the departing
    // printer has emptied only its own slot.
    EXPECT_EQ(shared->printer.load(), nullptr);
    // The device disappears with its last user, so it must be gone right after this call.
    drawer.detach();
    EXPECT_FALSE(deviceExists(L"Till"));
}

// Five threads each open and destroy a printer twenty times, putting load on the device list, the
// model registry and the claim locks at the same time.
TEST_F(OpenTest, OpensOnSeveralThreadsAtOnce)
{
    // One model per thread: the option values of a model are written
    // without a lock, as one process drives one printer of a model.
    const wchar_t* models[] = {L"OLM-Orvel", L"OLM-Kesta", L"OLM-Sarik", L"OLM-Tevan", L"OLM-LumoII"};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 5; ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The model list and the counter are captured by reference and stay alive until the
        // joins.
        threads.emplace_back([&, t] {
            const std::wstring name = L"Conc" + std::to_wstring(t);
            HostConfig c = upostest::receiptConfig(models[t], L"127.0.0.12" + std::to_wstring(t));
            // A port per thread means a claim lock per thread, so isClaimable must report 1
            // whatever the other threads are doing.
            c.set(L"IOPort", std::to_wstring(t + 1));
            for (int i = 0; i < 20; ++i) {
                std::unique_ptr<OposPrinter> p(new OposPrinter());
                std::wstring n = name;
                wchar_t cls[] = L"POSPrinter";
                __EventStruct ev{nullptr, nullptr, nullptr};
                long result = -1;
                p->OpenService(cls, &n[0], &ev, &result, c.pairs(), c.count());
                if (result != 0 || p->isClaimable() != 1)
                    ++failures;
            }
        });
    }
    // All threads must have ended before the counter and the device list are judged.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < 5; ++t)
        EXPECT_FALSE(deviceExists(L"Conc" + std::to_wstring(t)));
}

// --- option decoding --------------------------------------------------------

struct OptionCase {
    // One key and value, and the place where its decoded form must turn up after a successful
    // open.
    const wchar_t* key;
    const wchar_t* value; // null: key removed
    std::function<int(OposPrinter&)> read;
    int expected;
};

class OptionValue : public OpenTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionValue, Decoded)
{
    const OptionCase& oc = GetParam();
    HostConfig c = upostest::receiptConfig();
    if (oc.value)
        c.set(oc.key, oc.value);
    else
        c.remove(oc.key);
    OposPrinter* p = nullptr;
    // Unusable option text is replaced or ignored and the open still succeeds. That differs from
    // EscChar and AsyncBlock, where text that is not a number fails the open.
    ASSERT_EQ(open(c, L"Ptr1", &p), 0);
    EXPECT_EQ(oc.read(*p), oc.expected);
}

// These readers fit the table's function column. An option may land in the model, the
// configuration, the properties, the print mode or the stored images, and each reader picks one of
// them.
int lineWidth(OposPrinter& p) { return p.model()->lineWidth; }
int leftMargin(OposPrinter& p) { return p.model()->leftMargin; }
int rightMargin(OposPrinter& p) { return p.model()->rightMargin; }
int cutFormat(OposPrinter& p) { return p.config().cutFormat(); }
int characterSet(OposPrinter& p) { return p.properties().characterSet(); }
int printTimes(OposPrinter& p) { return p.config().bitmapPrintTimes(); }
int letterQuality(OposPrinter& p) { return p.properties().recLetterQuality(); }
int halftoneMethod(OposPrinter& p) { return p.config().halftoneMethod(); }
int codeSet(OposPrinter& p) { return p.config().code128CodeSet(); }
// The code set is stored twice, in the service's configuration and in the shared model, so the
// table checks both copies.
int modelCodeSet(OposPrinter& p) { return p.model()->code128CodeSet; }
int escChar(OposPrinter& p) { return p.config().escChar(); }
int asyncBlock(OposPrinter& p) { return p.config().asyncBlock(); }
int fastSynch(OposPrinter& p) { return p.config().fastSynch(); }
int markFeed(OposPrinter& p) { return p.config().markFeedEnabled(); }
int crCommand(OposPrinter& p) { return p.model()->crCommand; }
int tally(OposPrinter& p) { return p.model()->tallyIntervalHours; }
int recLineChars(OposPrinter& p) { return p.properties().recLineChars(); }
// The model must hold the corrected count as well; with only the property corrected, the shared
// description would keep the 0.
int modelLineChars(OposPrinter& p) { return p.model()->recLineChars; }
int blockSize(OposPrinter& p) { return p.model()->asyncBlockSize; }
int barcodeWidth(OposPrinter& p) { return p.model()->barcodeWidth; }
int contrast(OposPrinter& p) { return p.config().halftoneContrast(); }
int threshold(OposPrinter& p) { return p.config().halftoneThreshold(); }
int spacing(OposPrinter& p) { return p.printMode().lineSpacingDots(); }
// The keys count images from 1 and the accessor from 0, so TSTPreDefinedImage7 is index 6. The
// comparison becomes 1 or 0 to fit the int column.
int image7(OposPrinter& p) { return p.images().predefinedImage(6) == L"logo7.bmp" ? 1 : 0; }

// Widths are held to 58 to 80 and left margins to 0 to 7; a right margin of 12 becomes 9. Numbers
// are read up to the first other character: "72mm" is 72, "none" is 0. Fixed texts must match in
// case, so "code c" falls back to 'A'. EscChar is hexadecimal: "7E" is 126, while "20" (32) and
// "100" (256) give 0. AsyncBlock 0 becomes the default 10. An unknown word leaves FastSynch on and
// MarkFeed off.
INSTANTIATE_TEST_SUITE_P(
    Keys, OptionValue,
    ::testing::Values(
        OptionCase{L"OptionLineWidth", L"40", lineWidth, 58}, OptionCase{L"OptionLineWidth", L"100", lineWidth, 80},
        OptionCase{L"OptionLineWidth", L"72mm", lineWidth, 72}, OptionCase{L"OptionLeftMargin", L"-3", leftMargin, 0},
        OptionCase{L"OptionLeftMargin", L"12", leftMargin, 7}, OptionCase{L"OptionRightMargin", L"12", rightMargin, 9},
        OptionCase{L"OptionRightMargin", L"4", rightMargin, 4},
        OptionCase{L"OptionDefaultCutFormat", L"all in partial cut", cutFormat, 1},
        OptionCase{L"OptionDefaultCutFormat", L"all in full cut", cutFormat, 3},
        OptionCase{L"OptionDefaultCutFormat", L"All in full cut", cutFormat, 2},
        OptionCase{L"OptionDefaultCharacterSet", L"KATAKANA", characterSet, 932},
        OptionCase{L"OptionDefaultCharacterSet", L"1252", characterSet, 1252},
        OptionCase{L"OptionDefaultBitmapPrintTimes", L"two bitmap pixel per printer dot", printTimes, 2},
        OptionCase{L"OptionDefaultBitmapPrintTimes", L"three", printTimes, 1},
        OptionCase{L"OptionDefaultRecLetterQuality", L"true", letterQuality, 1},
        OptionCase{L"OptionDefaultRecLetterQuality", L"True", letterQuality, 0},
        OptionCase{L"OptionDefaultBmpHalftoneProcMethod", L"0:Threshold", halftoneMethod, 0},
        OptionCase{L"OptionDefaultBmpHalftoneProcMethod", L"2:Bayer M4 Algo", halftoneMethod, 2},
        OptionCase{L"OptionDefaultBmpHalftoneProcMethod", L"3:Error diffuse", halftoneMethod, 3},
        OptionCase{L"OptionDefaultBmpHalftoneProcMethod", L"9:Other", halftoneMethod, 1},
        OptionCase{L"OptionDefaultBmpHalftoneProcCtrs", L"12abc", contrast, 12},
        OptionCase{L"OptionDefaultBmpHalftoneProcThreshold", L"none", threshold, 0},
        OptionCase{L"OptionDefaultCode128CodeSet", L"Code C", codeSet, 'C'},
        OptionCase{L"OptionDefaultCode128CodeSet", L"Code C", modelCodeSet, 'C'},
        OptionCase{L"OptionDefaultCode128CodeSet", L"code c", codeSet, 'A'},
        OptionCase{L"OptionCrCommand", L"Enable", crCommand, 1}, OptionCase{L"OptionCrCommand", L"enable", crCommand, 0},
        OptionCase{L"OptionCrCommand", nullptr, crCommand, 0}, OptionCase{L"OptionRateOfTally", L"12", tally, 12},
        OptionCase{L"OptionRecLineChars", L"56", recLineChars, 56},
        OptionCase{L"OptionRecLineChars", L"30", recLineChars, 30},
        // No line holds fewer than one character: the font-A count instead.
        OptionCase{L"OptionRecLineChars", L"0", recLineChars, 42},
        OptionCase{L"OptionRecLineChars", L"-2147483648", recLineChars, 42},
        OptionCase{L"OptionRecLineChars", L"0", modelLineChars, 42},
        OptionCase{L"OptionRecLineSpacing", L"60", spacing, 60},
        OptionCase{L"OptionAsyncBlockSize", L"3", blockSize, 3},
        OptionCase{L"OptionBarcodeWidth", L"3", barcodeWidth, 3}, OptionCase{L"EscChar", nullptr, escChar, 0},
        OptionCase{L"EscChar", L"7E", escChar, 126}, OptionCase{L"EscChar", L"0x7e", escChar, 126},
        OptionCase{L"EscChar", L"20", escChar, 0}, OptionCase{L"EscChar", L"FF", escChar, 255},
        OptionCase{L"EscChar", L"100", escChar, 0}, OptionCase{L"AsyncBlock", L"0", asyncBlock, 10},
        OptionCase{L"AsyncBlock", L"5", asyncBlock, 5}, OptionCase{L"AsyncBlock", L"0x20", asyncBlock, 32},
        OptionCase{L"FastSynch", L"no", fastSynch, 1}, OptionCase{L"FastSynch", L"false", fastSynch, 0},
        OptionCase{L"FastSynch", L"True", fastSynch, 1}, OptionCase{L"MarkFeed", L"yes", markFeed, 0},
        OptionCase{L"MarkFeed", L"true", markFeed, 1}, OptionCase{L"MarkFeed", L"False", markFeed, 0},
        OptionCase{L"TSTPreDefinedImage7", L"logo7.bmp", image7, 1}));

// --- kiosk models -----------------------------------------------------------

struct PresenterCase {
    // One presenter key, and the model field it is decoded into through a pointer to member.
    const wchar_t* key;
    const wchar_t* value; // null: key removed
    std::atomic<int> ModelInfo::*field;
    // Stored in the field before the open, so that a key which leaves the field alone can be told
    // from one that writes a value.
    int before;
    int expected;
};

class Presenter : public OpenTest, public ::testing::WithParamInterface<PresenterCase> {};

TEST_P(Presenter, Decoded)
{
    const PresenterCase& pc = GetParam();
    // This is the shared description the open will write to. Setting the field here also removes
    // whatever an earlier row left in it.
    ModelInfo* m = modelNamed(L"WY-Halvo");
    m->*pc.field = pc.before;
    HostConfig c = upostest::kioskConfig(L"WY-Halvo");
    if (pc.value)
        c.set(pc.key, pc.value);
    else
        c.remove(pc.key);
    ASSERT_EQ(open(c), 0);
    // Read from the model directly; the printer object is not needed, because the open stores
    // these options in the description.
    EXPECT_EQ(m->*pc.field, pc.expected);
}

// Texts are matched by case: "Enable" changes nothing, so the field keeps 0 or 1 as it was, and
// "spit out mode" leaves the 2. A missing start length resets the field to 0, whereas a missing
// wait time or mode keeps the earlier value.
INSTANTIATE_TEST_SUITE_P(
    Keys, Presenter,
    ::testing::Values(PresenterCase{L"OptionPresent", L"disable", &ModelInfo::presenterEnable, 1, 0},
                      PresenterCase{L"OptionPresent", L"enable", &ModelInfo::presenterEnable, 0, 1},
                      PresenterCase{L"OptionPresent", L"Enable", &ModelInfo::presenterEnable, 0, 0},
                      PresenterCase{L"OptionPresent", L"Enable", &ModelInfo::presenterEnable, 1, 1},
                      PresenterCase{L"OptionPresentStartLength", nullptr, &ModelInfo::presentStartLength, 10, 0},
                      PresenterCase{L"OptionPresentStartLength", L"25", &ModelInfo::presentStartLength, 10, 25},
                      PresenterCase{L"OptionPresenterWaitTime", nullptr, &ModelInfo::presenterWaitTime, 3, 3},
                      PresenterCase{L"OptionPresenterWaitTime", L"9", &ModelInfo::presenterWaitTime, 3, 9},
                      PresenterCase{L"OptionPresenterModeSet", nullptr, &ModelInfo::presenterMode, 1, 1},
                      PresenterCase{L"OptionPresenterModeSet", L"Retraction mode", &ModelInfo::presenterMode, 1, 0},
                      PresenterCase{L"OptionPresenterModeSet", L"Holding waiting mode", &ModelInfo::presenterMode, 1,
                                    2},
                      PresenterCase{L"OptionPresenterModeSet", L"Spit out mode", &ModelInfo::presenterMode, 1, 3},
                      PresenterCase{L"OptionPresenterModeSet", L"spit out mode", &ModelInfo::presenterMode, 2, 2}));

TEST_F(OpenTest, ReceiptModelsReadNoPresenterKeys)
{
    ModelInfo* m = modelNamed(L"OLM-Sarik");
    // 10 is neither the 99 in the configuration nor the 0 that a missing key would store on a
    // kiosk, so either kind of write would show.
    m->presentStartLength = 10;
    HostConfig c = upostest::receiptConfig(L"OLM-Sarik");
    c.set(L"OptionPresentStartLength", L"99");
    ASSERT_EQ(open(c), 0);
    EXPECT_EQ(m->presentStartLength, 10);
}

TEST_F(OpenTest, KioskLineGeometryFromPaperWidthAndMargins)
{
    HostConfig c = upostest::kioskConfig(L"WY-Vimba");
    c.set(L"OptionLineWidth", L"80");
    c.set(L"OptionLeftMargin", L"2");
    c.set(L"OptionRightMargin", L"3");
    // 0 is not a usable line length, which makes the open fall back to the font-A count. That
    // count must already come from the new geometry, so the order of the two steps matters.
    c.set(L"OptionRecLineChars", L"0");
    OposPrinter* p = nullptr;
    ASSERT_EQ(open(c, L"Kiosk", &p), 0);
    // Eight dots per millimetre on the 75 mm between the margins make 600 dots, which hold 50
    // characters of 12 dots.
    const int dots = (80 - 2 - 3) * 8;
    EXPECT_EQ(p->model()->dotsPerLine, dots);
    EXPECT_EQ(p->model()->fontACharsPerLine, dots / 12);
    // The replacement for a line count below 1 is the recomputed font-A count.
    EXPECT_EQ(p->properties().recLineChars(), dots / 12);
    // 600 / 30 is 20 sideways lines, taken from the computed width and not from a fixed model
    // value.
    EXPECT_EQ(p->properties().recSidewaysMaxLines(), dots / 30);
    EXPECT_EQ(p->DeviceName, L"WY-Vimba Printer");
}

TEST_F(OpenTest, TwoDevicesOfOneModelOpenAtOnceAndTheLastOpenWins)
{
    // A kiosk open computes its line geometry and its list of line
    // lengths into the shared description; each side uses its own width.
    ModelInfo* m = modelNamed(L"WY-Vimba");
    ASSERT_NE(m, nullptr);
    const wchar_t* const widths[2] = {L"58", L"80"};
    // A simple barrier: each side counts itself in and waits for the other, so the two loops start
    // together and their opens overlap.
    std::atomic<int> ready{0};
    auto side = [&](int i) {
        HostConfig c = upostest::kioskConfig(L"WY-Vimba");
        c.set(L"OptionLineWidth", widths[i]);
        c.set(L"OptionLeftMargin", L"0");
        c.set(L"OptionRightMargin", L"0");
        // Leaves the line length to the computed geometry, so each side's count depends on its own
        // paper width.
        c.set(L"OptionRecLineChars", L"0");
        std::wstring name = i == 0 ? L"KioskA" : L"KioskB";
        // Each thread passes its own writable buffer for the class name.
        wchar_t deviceClassCopy[11] = L"POSPrinter";
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int round = 0; round < 20; ++round) {
            // A new printer per round, closed at the end of it, so the device name is free again
            // for the next open.
            OposPrinter p;
            long result = -1;
            p.OpenService(deviceClassCopy, &name[0], &events, &result, c.pairs(), c.count());
            EXPECT_EQ(result, 0);
            wchar_t* list = nullptr;
            // Reads the list while the other side may be recomputing it in the shared model. The
            // service returns an allocated string that the caller must release with free.
            p.GetPropertyString(1008003, &list);
            EXPECT_NE(list, nullptr);
            std::free(list);
            p.Close(&result);
        }
    };
    std::thread a(side, 0);
    std::thread b(side, 1);
    // Both threads must have finished before the description is read, or the values compared below
    // could belong to two different opens.
    a.join();
    b.join();

    // Whichever open came last, its values are there together.
    const int dots = m->dotsPerLine;
    // Either side may have been last, so both widths are accepted: 464 dots or 640.
    EXPECT_TRUE(dots == 58 * 8 || dots == 80 * 8) << dots;
    // The remaining fields must belong to that same open. For 464 dots that is 38 characters, 58
    // mm and the list "38,51"; for 640 it is 53, 80 mm and "53,71". A mixture would mean that two
    // opens had interleaved their writes.
    EXPECT_EQ(m->fontACharsPerLine, dots / 12);
    EXPECT_EQ(m->lineWidth, dots / 8);
    // The list holds the large-font count, dots / 12, followed by the small-font count, dots / 9.
    EXPECT_EQ(m->getRecLineCharsList(), std::to_wstring(dots / 12) + L"," + std::to_wstring(dots / 9));
    const std::wstring name = m->getLogicalDeviceName();
    EXPECT_TRUE(name == L"KioskA" || name == L"KioskB");
}

} // namespace
