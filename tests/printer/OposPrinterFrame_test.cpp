// The method frame of the printer service: entry checks by level, failures
// turned into result codes, exit texts, and the unsupported methods.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "MPaths.h"
#include "MSemg.h"
#include "Model2ST.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PrinterTestConfig.h"
#include "SyncedModels.h"
#include "TempDir.h"

extern char** environ;

namespace {

using upostest::modelNamed;

const wchar_t* const M = L"Printer.Test";

TEST(Frame, FreshObject)
{
    OposPrinter p;
    EXPECT_EQ(p.opened.load(), 0);
    EXPECT_EQ(p.isClaimable(), 0);
    EXPECT_EQ(p.soVersionText(), L"1.14.001");
    EXPECT_EQ(p.claimLock(), nullptr);
    EXPECT_TRUE(p.tracer.IsSet());
    EXPECT_EQ(p.GetOpenResult(nullptr), 0);
    p.OpenResult = 403;
    long openResult = 0;
    EXPECT_EQ(p.GetOpenResult(&openResult), 0);
    EXPECT_EQ(openResult, 403);
}

TEST(Frame, ExitTexts)
{
    struct Case {
        int rc;
        int ext;
        const wchar_t* text;
    } cases[] = {
        {0, 0, L"JPOS_SUCCESS (0/0)"},
        {106, 0, L"JPOS_E_ILLEGAL (106/0)"},
        {111, 401, L"QALV_EPTR_UNRECOVERABLE (111/401)"},
        {111, 402, L"QALV_EPTR_AUTORECOVER (111/402)"},
        {111, 403, L"QALV_EPTR_CUTTER (111/403)"},
        {111, 404, L"JPOS_E_FAILURE (111/404)"},
        {114, 201, L"JPOS_EPTR_COVER_OPEN (114/201)"},
        {114, 203, L"JPOS_EPTR_REC_EMPTY (114/203)"},
        {114, 401, L"JPOS_E_EXTENDED (114/401)"},
        {112, 201, L"JPOS_E_TIMEOUT (112/201)"},
    };
    OposPrinter p;
    for (const Case& c : cases)
        EXPECT_EQ(p.getECString(c.rc, c.ext), c.text);
}

TEST(Frame, FailuresBecomeResultCodes)
{
    struct Case {
        const char* what;
        std::function<void()> body;
        int rc;
        int ext;
    } cases[] = {
        {"success", [] {}, 0, 0},
        {"result code and extended", [] { throw new mutil::MOposException(114, 201, "cover"); }, 114, 201},
        {"library failure without code", [] { throw new mutil::MException("Test", "plain", 1); }, 104, 0},
        {"standard exception", [] { throw std::runtime_error("thrown by value"); }, 104, 0},
        {"standard exception by pointer", [] { throw new std::logic_error("by pointer"); }, 104, 0},
        {"library exception seen as a standard one",
         [] { throw static_cast<std::exception*>(new mutil::MOposException(111, 402)); }, 111, 402},
        {"anything else", [] { throw 42; }, 104, 0},
    };
    OposPrinter p;
    for (const Case& c : cases) {
        p.ResultCode = 999;
        p.ResultCodeExtended = 999;
        long result = -1;
        // Level 0 on a closed object fails first; open it in name only.
        p.opened = 1;
        EXPECT_EQ(p.runMethod(M, &result, 0, 0, false, c.body), 0) << c.what;
        EXPECT_EQ(result, c.rc) << c.what;
        EXPECT_EQ(p.ResultCode.load(), c.rc) << c.what;
        EXPECT_EQ(p.ResultCodeExtended.load(), c.ext) << c.what;
    }
}

TEST(Frame, NullResultPointer)
{
    OposPrinter p;
    p.opened = 1;
    bool ran = false;
    EXPECT_EQ(p.runMethod(M, nullptr, 0, 0, false, [&] { ran = true; }), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(p.ResultCode.load(), 106);
}

TEST(Frame, SetResultCodeTakesBothValues)
{
    OposPrinter p;
    EXPECT_EQ(p.SetResultCode(114, 203), 0);
    EXPECT_EQ(p.ResultCode.load(), 114);
    EXPECT_EQ(p.ResultCodeExtended.load(), 203);
    p.SetResultCode(0, 0);
    EXPECT_EQ(p.ResultCode.load(), 0);
}

struct EntryCase {
    const char* what;
    int opened, claimed, enabled, asyncMode, state;
    int level, station;
    int expected;
};

class EntryCheck : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryCheck, ByLevel)
{
    const EntryCase& c = GetParam();
    OposPrinter p;
    p.opened = c.opened;
    p.Claimed = c.claimed;
    p.DeviceEnabled = c.enabled;
    p.properties().setAsyncMode(c.asyncMode);
    p.State = c.state;
    long result = -1;
    p.runMethod(M, &result, c.level, c.station, false, [] {});
    EXPECT_EQ(result, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EntryCheck,
    ::testing::Values(EntryCase{"closed", 0, 0, 0, 0, 2, 0, 0, 101}, EntryCase{"open", 1, 0, 0, 0, 2, 0, 0, 0},
                      EntryCase{"claim needed", 1, 0, 0, 0, 2, 1, 0, 103},
                      EntryCase{"claimed", 1, 1, 0, 0, 2, 1, 0, 0},
                      EntryCase{"enable needed", 1, 1, 0, 0, 2, 3, 0, 105},
                      EntryCase{"enable without claim", 1, 0, 1, 0, 2, 3, 0, 103},
                      EntryCase{"enabled", 1, 1, 1, 0, 2, 3, 0, 0},
                      EntryCase{"station 2", 1, 1, 1, 0, 2, 11, 2, 0},
                      EntryCase{"journal station", 1, 1, 1, 0, 2, 11, 1, 106},
                      EntryCase{"slip station", 1, 1, 1, 0, 2, 13, 4, 106},
                      EntryCase{"station checked after enable", 1, 1, 0, 0, 2, 11, 1, 105},
                      EntryCase{"level 11 while busy", 1, 1, 1, 0, 3, 11, 2, 0},
                      EntryCase{"sync while busy", 1, 1, 1, 0, 3, 12, 2, 113},
                      EntryCase{"async while busy", 1, 1, 1, 1, 3, 12, 2, 0},
                      EntryCase{"sync while in error", 1, 1, 1, 0, 4, 12, 2, 113},
                      EntryCase{"busy at level 13", 1, 1, 1, 1, 3, 13, 2, 113},
                      EntryCase{"idle at level 13", 1, 1, 1, 0, 2, 13, 2, 0}));

TEST(Frame, UnsupportedMethodsOfTheFirstGroup)
{
    OposPrinter p;
    wchar_t text[] = L"x";
    for (int opened : {0, 1}) {
        p.opened = opened;
        p.Claimed = opened;
        p.DeviceEnabled = opened;
        long r = -1;
        p.DrawRuledLine(2, text, 1, 1, 1, 1, &r);
        EXPECT_EQ(r, 106);
        r = -1;
        p.UpdateFirmware(text, &r);
        EXPECT_EQ(r, 106);
        r = -1;
        long comparison = 0;
        p.CompareFirmwareVersion(text, &comparison, &r);
        EXPECT_EQ(r, 106);
        EXPECT_EQ(comparison, 5);
        r = -1;
        p.UpdateStatistics(text, &r);
        EXPECT_EQ(r, 106);
        r = -1;
        wchar_t* stats = text;
        p.RetrieveStatistics(&stats, &r);
        EXPECT_EQ(r, 106);
        EXPECT_EQ(stats, nullptr);
        r = -1;
        p.ResetStatistics(text, &r);
        EXPECT_EQ(r, 106);
    }
    // Null pointers are tolerated.
    p.CompareFirmwareVersion(nullptr, nullptr, nullptr);
    p.RetrieveStatistics(nullptr, nullptr);
    EXPECT_EQ(p.ResultCode.load(), 106);
}

TEST(Frame, UnsupportedMethodsOfTheSecondGroupCheckTheirEntry)
{
    OposPrinter p;
    wchar_t text[] = L"x";
    std::function<long(long*)> calls[] = {
        [&](long* r) { return p.PageModePrint(1, r); },
        [&](long* r) { return p.ClearPrintArea(r); },
        [&](long* r) { return p.ChangePrintSide(1, r); },
        [&](long* r) { return p.EndRemoval(r); },
        [&](long* r) { return p.BeginRemoval(100, r); },
        [&](long* r) { return p.EndInsertion(r); },
        [&](long* r) { return p.BeginInsertion(100, r); },
        [&](long* r) { return p.PrintTwoNormal(2, text, text, r); },
    };
    struct State {
        int opened, claimed, enabled, expected;
    } states[] = {{0, 0, 0, 101}, {1, 0, 0, 103}, {1, 1, 0, 105}, {1, 1, 1, 106}};
    for (const State& s : states) {
        p.opened = s.opened;
        p.Claimed = s.claimed;
        p.DeviceEnabled = s.enabled;
        for (auto& call : calls) {
            long r = -1;
            EXPECT_EQ(call(&r), 0);
            EXPECT_EQ(r, s.expected);
            EXPECT_EQ(call(nullptr), 0);
            EXPECT_EQ(p.ResultCode.load(), s.expected);
        }
    }
}

TEST(Frame, KioskTransactionCheck)
{
    ModelInfo* kiosk = modelNamed(L"WY-Halvo");
    Model2ST* ext = dynamic_cast<Model2ST*>(kiosk);
    ASSERT_NE(ext, nullptr);
    const int savedMode = ext->mode2ST;

    OposPrinter p;
    p.config().setModel(kiosk);
    ext->mode2ST = 2;
    // Gate 0, as in every registered model: no check.
    EXPECT_NO_THROW(p.validate2STinTranscation(0));
    try {
        p.validate2STinTranscation(1);
        ADD_FAILURE() << "no failure outside a transaction";
    } catch (mutil::MOposException* e) {
        EXPECT_EQ(e->GetErrorCode(), 106);
        delete e;
    }
    p.transaction().begin(0, mutil::MBufClassRef<mutil::MByteBuffer>());
    EXPECT_NO_THROW(p.validate2STinTranscation(1));
    p.transaction().reset();
    ext->mode2ST = 0;
    EXPECT_NO_THROW(p.validate2STinTranscation(1));
    ext->mode2ST = savedMode;

    OposPrinter receipt;
    receipt.config().setModel(modelNamed(L"OLM-Orvel"));
    EXPECT_NO_THROW(receipt.validate2STinTranscation(1));
}

TEST(Frame, StatusBeforeEnableIsNotTakenIn)
{
    OposPrinter p;
    int status = 0x2;
    int last = 0;
    p.PowerNotify = 0;
    EXPECT_EQ(p.processPrintStatus(status, last), 1);
    p.PowerNotify = 1;
    EXPECT_EQ(p.processPrintStatus(status, last), 0);
    EXPECT_EQ(status, 0x2);
    EXPECT_EQ(p.status().recEmpty(), 0);
}

class ClaimableTest : public ::testing::Test {
protected:
    void SetUp() override { mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/"); }
    void TearDown() override
    {
        printer.reset();
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }
    upostest::TempDir dir{"upos-ptr-frame"};
    std::unique_ptr<OposPrinter> printer{new OposPrinter()};
};

TEST_F(ClaimableTest, TellsAFreeLockFromOneHeldElsewhere)
{
    upostest::HostConfig c = upostest::receiptConfig(L"OLM-Sarik", L"127.0.0.104");
    std::wstring name = L"Frame";
    wchar_t cls[] = L"POSPrinter";
    __EventStruct events{nullptr, nullptr, nullptr};
    long r = -1;
    printer->OpenService(cls, &name[0], &events, &r, c.pairs(), c.count());
    ASSERT_EQ(r, 0);

    long result = -1;
    printer->runMethod(M, &result, 1, 0, false, [] {});
    EXPECT_EQ(result, 103);
    EXPECT_EQ(printer->isClaimable(), 1);
    // isClaimable gives the lock straight back.
    EXPECT_EQ(printer->isClaimable(), 1);

    // Another holder of the same lock (as another process would be).
    mutil::MSemg other(L"QALVJavaPOSSO_PtrClaim_Ethernet#1");
    ASSERT_EQ(other.Lock(0), 2);
    EXPECT_EQ(printer->isClaimable(), 0);
    result = -1;
    printer->runMethod(M, &result, 1, 0, false, [] {});
    EXPECT_EQ(result, 103);
    other.Unlock();
    EXPECT_EQ(printer->isClaimable(), 1);
}

TEST_F(ClaimableTest, LockHeldByAnotherProcess)
{
    upostest::HostConfig c = upostest::receiptConfig(L"OLM-Sarik", L"127.0.0.107");
    std::wstring name = L"Frame";
    wchar_t cls[] = L"POSPrinter";
    __EventStruct events{nullptr, nullptr, nullptr};
    long r = -1;
    printer->OpenService(cls, &name[0], &events, &r, c.pairs(), c.count());
    ASSERT_EQ(r, 0);
    ASSERT_EQ(printer->isClaimable(), 1);

    const std::string program = std::string(UPOS_TEST_BIN_DIR) + "/printer_ClaimHolder_helper";
    std::string folder = dir.path() + "/";
    std::string lockName = "QALVJavaPOSSO_PtrClaim_Ethernet#1";
    std::string programCopy = program;
    char* argv[] = {&programCopy[0], &folder[0], &lockName[0], nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    struct stat st;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stat(dir.file("held").c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(dir.file("held").c_str(), &st), 0) << "the other process did not take the lock";

    EXPECT_EQ(printer->isClaimable(), 0);
    long result = -1;
    printer->runMethod(M, &result, 1, 0, false, [] {});
    EXPECT_EQ(result, 103);

    // A holder that dies gives the lock back.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (printer->isClaimable() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(printer->isClaimable(), 1);
}

} // namespace
