#include "MOposBaseSO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "BaseServiceFixture.h"
#include "MClassRef.h"
#include "MOposException.h"
#include "MPaths.h"
#include "RecordingHost.h"
#include "TempDir.h"

using mutil::MClassRef;
using mutil::MOposException;
using mutil::MPaths;
using mutil::MTrace;
using mutil::TLevel;
using upostest::makeConfig;
using upostest::moduleFile;
using upostest::readFile;
using upostest::RecordingHost;
using upostest::TempDir;
using upostest::TestService;
using upostest::writeFile;

namespace {

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A folder with the logging module installed under <dir>/poslibQuennel.so,
// so InstallPath_DLL "<dir>/pos" finds it only when no separator is added.
struct TraceSetup {
    TempDir dir{"basetrace"};
    TraceSetup()
    {
        std::filesystem::copy_file(moduleFile(), dir.file("poslibQuennel.so"));
        std::filesystem::create_directory(dir.file("lib"));
        std::filesystem::copy_file(moduleFile(), dir.file("lib/libQuennel.so"));
        std::filesystem::create_directory(dir.file("t"));
        MPaths::set(MPaths::ManufacturersFile, dir.file("manufacturers.xml"));
    }
    ~TraceSetup() { MPaths::reset(); }
};

} // namespace

TEST(ReadTraceConfig, WritesThroughTheConfiguredModule)
{
    TraceSetup s;
    writeFile(s.dir.file("manufacturers.xml"), "<maker><so VERSION=\"1.2.3\"/></maker>");
    TestService svc;
    std::wstring name = L"keep:";
    svc.ReadTraceConfig(makeConfig({{L"InstallPath_DLL", wide(s.dir.path() + "/pos")},
                                    {L"TraceLevel", L"0"},
                                    {L"TraceMaxSize", L"1000"},
                                    {L"TraceMaxDays", L"0x7"},
                                    {L"TraceDir", wide(s.dir.file("t"))},
                                    {L"TraceFile", L"shop"}}),
                        name);
    const std::string stem = s.dir.file("t/shop1.2.3-");
    EXPECT_EQ(L"keep:" + wide(stem), name);
    const mutil::MTraceSettings block = svc.getTracer()->Settings();
    EXPECT_EQ(stem + "Printer_.log", std::string(block.path));
    EXPECT_EQ(2, block.mode);
    EXPECT_EQ(1, block.enabled);
    EXPECT_EQ(1000, block.maxFileSize);
    EXPECT_EQ(2, block.output);
    EXPECT_EQ(1024, block.bufferSize);
    EXPECT_EQ(7, block.maxDays);
    EXPECT_STREQ("%D %T %E %N", block.format);
    svc.CloseTracer();

    const std::string text = readFile(stem + "Printer_.log");
    EXPECT_NE(std::string::npos, text.find(" \tthread:")) << text;
    EXPECT_NE(std::string::npos, text.find(" BaseCO.ReadTraceConfig" + stem + "\t\n")) << text;
}

TEST(ReadTraceConfig, KeysAndDefaults)
{
    TraceSetup s;
    const std::string lib = s.dir.path() + "/lib/";
    const struct {
        std::string version;  // manufacturers file content, empty: no file
        std::wstring installPath, level, dir, file;
        int kind;
        std::string name;     // expected name, relative to the temp folder
        int enabled;
        bool loaded;
    } cases[] = {
        // Level absent: off; the module still starts, with tracing off.
        {"", wide(lib), L"", L"t", L"a", 0, "t/a-", 2, true},
        {"", wide(lib), L"2000", L"t/", L"b", 0, "t/b-", 2, true},
        {"", wide(lib), L"5000", L"t", L"", 0, "t/default-", 1, true},
        {"VERSION=\"../x\"", wide(lib), L"1", L"t", L"c", 1, "t/c-", 1, true},
        {"VERSION=\"9.9\"", wide(s.dir.path() + "/missing/"), L"1", L"t", L"d", 1, "t/d9.9-", 1, false},
    };
    for (const auto& c : cases) {
        if (c.version.empty())
            std::filesystem::remove(s.dir.file("manufacturers.xml"));
        else
            writeFile(s.dir.file("manufacturers.xml"), c.version);
        TestService svc(c.kind);
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> pairs = {{L"InstallPath_DLL", c.installPath},
                                                                    {L"TraceDir", wide(s.dir.path() + "/") + c.dir},
                                                                    {L"TraceFile", c.file}};
        if (!c.level.empty())
            pairs.push_back({L"TraceLevel", c.level});
        svc.ReadTraceConfig(makeConfig(pairs), name);
        EXPECT_EQ(wide(s.dir.file(c.name)), name);
        const mutil::MTraceSettings block = svc.getTracer()->Settings();
        const std::string path = s.dir.file(c.name) + (c.kind == 1 ? "Drawer_" : "Printer_") + ".log";
        EXPECT_EQ(path, std::string(block.path));
        EXPECT_EQ(c.enabled, block.enabled);
        EXPECT_EQ(c.loaded, svc.getTracer()->IsModuleLoaded());
        svc.CloseTracer();
        EXPECT_EQ(c.enabled == 1 && c.loaded, exists(path)) << path;
    }
}

TEST(ReadTraceConfig, NoTraceDirUsesTheTracersFolder)
{
    TraceSetup s;
    TestService printer(0), drawer(1);
    std::wstring name;
    printer.ReadTraceConfig(makeConfig({{L"TraceFile", L"p"}}), name);
    EXPECT_EQ(L"p-", name);
    EXPECT_STREQ("Printerlog/p-Printer_.log", printer.getTracer()->Settings().path);
    drawer.ReadTraceConfig(makeConfig({}), name);
    EXPECT_STREQ("Cashlog/default-Drawer_.log", drawer.getTracer()->Settings().path);
}

TEST(ReadTraceConfig, BadNumberFailsWith104)
{
    TraceSetup s;
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        const char* message;
    } cases[] = {
        {L"TraceLevel", L"-1", "Missing or invalid OPOS configuration entry: TraceLevel"},
        {L"TraceLevel", L"abc", "Missing or invalid OPOS configuration entry: TraceLevel"},
        {L"TraceMaxSize", L"12k", "Missing or invalid OPOS configuration entry: TraceMaxSize"},
        {L"TraceMaxDays", L"-3", "Missing or invalid OPOS configuration entry: TraceMaxDays"},
    };
    for (const auto& c : cases) {
        TestService svc;
        std::wstring name;
        try {
            svc.ReadTraceConfig(makeConfig({{c.key, c.value}}), name);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (MOposException* e) {
            MClassRef<MOposException> hold(e);
            EXPECT_EQ(104, e->GetErrorCode());
            EXPECT_NE(std::string::npos, std::string(e->what()).find(c.message)) << e->what();
        }
    }
}

TEST(MOposBaseSO, ConstructedDefaults)
{
    TestService svc;
    EXPECT_EQ(L"CheckHealth has not run", svc.CheckHealthText);
    EXPECT_EQ(2000, svc.PowerState.load());
    EXPECT_EQ(2, svc.State.load());
    EXPECT_EQ(0, svc.opened.load());
    EXPECT_EQ(nullptr, svc.eventStruct);
    EXPECT_EQ(nullptr, svc.device);
    long v = -1;
    EXPECT_EQ(1, svc.getBasePropertyNumber(2, v));
    EXPECT_EQ(0, v);  // data events start disabled
    EXPECT_EQ(1, svc.getBasePropertyNumber(4, v));
    EXPECT_EQ(0, v);
}

TEST(MOposBaseSO, ValidateEntry)
{
    const struct {
        int opened, claimed, enabled, claimable;
        unsigned long flags;
        int rc;
        const char* message;
    } cases[] = {
        {0, 1, 1, 1, 0, 101, "Not open"},
        {1, 0, 0, 1, 0, 0, nullptr},
        {1, 0, 0, 1, 1, 103, "Not claimed but claimable"},
        {1, 0, 0, 0, 1, 103, "Not claimed; claimed by another"},
        {1, 0, 0, 0, 3, 103, "Not claimed; claimed by another"},
        {1, 1, 0, 1, 3, 105, "Not enabled"},
        {1, 0, 0, 1, 2, 105, "Not enabled"},
        {1, 1, 1, 1, 3, 0, nullptr},
    };
    for (const auto& c : cases) {
        TestService svc;
        svc.opened = c.opened;
        svc.Claimed = c.claimed;
        svc.DeviceEnabled = c.enabled;
        svc.claimable = c.claimable;
        svc.ResultCode = 111;
        svc.ResultCodeExtended = 7;
        try {
            svc.validateEntry(c.flags);
            EXPECT_EQ(0, c.rc) << "flags " << c.flags;
        } catch (MOposException* e) {
            MClassRef<MOposException> hold(e);
            EXPECT_EQ(c.rc, e->GetErrorCode());
            ASSERT_NE(nullptr, c.message);
            EXPECT_EQ(c.message, e->GetMessage());
        }
        EXPECT_EQ(0, svc.ResultCode.load());
        EXPECT_EQ(0, svc.ResultCodeExtended.load());
    }
}

TEST(MOposBaseSO, SetRC)
{
    TestService svc;
    long out = 0;
    EXPECT_EQ(0, svc.setRC(114L, 203L));
    EXPECT_EQ(114, svc.ResultCode.load());
    EXPECT_EQ(203, svc.ResultCodeExtended.load());
    svc.setRC(106L);
    EXPECT_EQ(106, svc.ResultCode.load());
    EXPECT_EQ(0, svc.ResultCodeExtended.load());
    svc.setRC(114L, 5L);
    EXPECT_EQ(0, svc.setRC(&out, 111L));
    EXPECT_EQ(111, out);
    EXPECT_EQ(0, svc.ResultCodeExtended.load());
    EXPECT_EQ(0, svc.setRC(&out, 114L, 9L));
    EXPECT_EQ(114, out);
    EXPECT_EQ(9, svc.ResultCodeExtended.load());
    long* none = nullptr;
    EXPECT_EQ(0, svc.setRC(none, 101L));
    EXPECT_EQ(101, svc.ResultCode.load());
}

TEST(MOposBaseSO, NumberPropertiesGet)
{
    TestService svc;
    svc.Claimed = 1;
    svc.DeviceEnabled = 1;
    svc.OutputID = 5;
    svc.ResultCode = 6;
    svc.ResultCodeExtended = 7;
    svc.ServiceObjectVersion = 1014001;
    svc.State = 3;
    svc.AutoDisable = 1;
    svc.BinaryConversion = 2;
    svc.PowerNotify = 1;
    svc.PowerState = 2001;
    svc.CapPowerReporting = 1;
    svc.CapStatisticsReporting = 2;
    svc.CapUpdateStatistics = 3;
    svc.CapCompareFirmwareVersion = 4;
    svc.CapUpdateFirmware = 5;
    const struct {
        long index, value;
    } cases[] = {
        {1, 1}, {3, 1}, {5, 5}, {6, 6}, {7, 7}, {8, 1014001}, {9, 3}, {10, 1}, {11, 2}, {12, 0},
        {13, 1}, {14, 2001}, {501, 1}, {502, 2}, {503, 3}, {504, 4}, {505, 5},
    };
    for (const auto& c : cases) {
        long v = -99;
        EXPECT_EQ(1, svc.getBasePropertyNumber(c.index, v)) << c.index;
        EXPECT_EQ(c.value, v) << c.index;
    }
    for (long other : {0L, 15L, 500L, 506L, 1000001L}) {
        long v = -99;
        EXPECT_EQ(0, svc.getBasePropertyNumber(other, v));
        EXPECT_EQ(-99, v);
    }
    EXPECT_EQ(6, svc.ResultCode.load());  // getters leave the result code
}

TEST(MOposBaseSO, NumberPropertiesSet)
{
    const struct {
        long index, value;
        int enabled, capPower;
        int handled;
        long readBack;   // value of the property afterwards
        int rc;
    } cases[] = {
        {2, 1, 0, 0, 1, 1, 0},
        {4, 1, 0, 0, 1, 1, 0},
        {10, 5, 0, 0, 1, 1, 0},
        {11, 2, 0, 0, 1, 2, 0},
        {11, 3, 0, 0, 1, 0, 106},
        {11, -1, 0, 0, 1, 0, 106},
        {13, 1, 0, 1, 1, 1, 0},
        {13, 1, 1, 1, 1, 0, 106},   // while enabled
        {13, 1, 0, 0, 1, 0, 106},   // no power reporting
        {13, 2, 0, 1, 1, 0, 106},
        {3, 1, 0, 0, 0, 0, 0},      // left to the service
        {1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TestService svc;
        svc.DeviceEnabled = c.enabled;
        svc.CapPowerReporting = c.capPower;
        EXPECT_EQ(c.handled, svc.setBasePropertyNumber(c.index, c.value)) << c.index << "=" << c.value;
        EXPECT_EQ(c.rc, svc.ResultCode.load()) << c.index << "=" << c.value;
        long v = -99;
        svc.getBasePropertyNumber(c.index, v);
        EXPECT_EQ(c.readBack, v) << c.index << "=" << c.value;
    }
    TestService svc;
    svc.setBasePropertyNumber(2, 1);
    svc.setBasePropertyNumber(2, 0);
    long v = -1;
    svc.getBasePropertyNumber(2, v);
    EXPECT_EQ(0, v);
}

TEST(MOposBaseSO, StringProperties)
{
    TestService svc;
    svc.DeviceDescription = L"desc";
    svc.DeviceName = L"name";
    svc.ServiceObjectDescription = L"so";
    const struct {
        long index;
        const wchar_t* value;
    } cases[] = {{1000001, L"CheckHealth has not run"}, {1000002, L"desc"}, {1000003, L"name"}, {1000004, L"so"}};
    for (const auto& c : cases) {
        std::wstring v;
        EXPECT_EQ(1, svc.getBasePropertyString(c.index, v));
        EXPECT_EQ(c.value, v);
    }
    std::wstring v = L"untouched";
    EXPECT_EQ(0, svc.getBasePropertyString(1000005, v));
    EXPECT_EQ(0, svc.getBasePropertyString(1, v));
    EXPECT_EQ(L"untouched", v);
}

TEST(MOposBaseSO, SharedTracerWritesUntilTheLastServiceCloses)
{
    TraceSetup s;
    RecordingHost host;
    TestService printer(0), drawer(1);
    std::wstring name;
    printer.ReadTraceConfig(makeConfig({{L"InstallPath_DLL", wide(s.dir.path() + "/lib/")},
                                        {L"TraceLevel", L"0"},
                                        {L"TraceDir", wide(s.dir.file("t"))},
                                        {L"TraceFile", L"shared"}}),
                            name);
    // The drawer joins the printer's device and takes the device's tracer.
    drawer.tracer = printer.getTracer();
    printer.open(host.events());
    drawer.open(host.events());
    EXPECT_EQ(2, printer.getTracer()->Users());

    printer.close();
    drawer.getTracer()->TraceA(L"Drawer.Close", L"+after printer");
    drawer.close();
    drawer.getTracer()->TraceA(L"Drawer.Close", L"+after both");

    const std::string text = readFile(s.dir.file("t/shared-Printer_.log"));
    EXPECT_NE(std::string::npos, text.find("Drawer.Close+after printer")) << text;
    EXPECT_EQ(std::string::npos, text.find("after both"));
    EXPECT_FALSE(drawer.getTracer()->IsModuleLoaded());
}
