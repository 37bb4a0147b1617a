/*
 * Tests the tracer from its level scale and settings block down to the files a loaded module
 * writes. A tracer gets a level, loads the module, and is then opened, which composes the path and
 * fills the block the module reads. Trace calls format a record and pass it on until the tracer is
 * closed. Tests that look at files use a temporary directory, close the tracer first and then
 * parse the records back. The last parts cover starting new files at a size limit, removing old
 * ones, and reading a version string from a configuration file.
 */
#include "MTrace.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BaseServiceFixture.h"
#include "MByteBuffer.h"
#include "MPaths.h"
#include "TempDir.h"

using mutil::MPaths;
using mutil::MTrace;
using mutil::MTraceSettings;
using mutil::TLevel;
using upostest::moduleFile;
using upostest::readFile;
using upostest::TempDir;
using upostest::writeFile;

namespace {

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as an empty one. Names are
    // sorted below because readdir promises no order.
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::wstring wide(const std::string& s)
{
    // Widens byte by byte without decoding, which is right for ASCII paths such as those used
    // here.
    return std::wstring(s.begin(), s.end());
}

int myThreadNumber()
{
    // Records carry the low 16 bits of the thread handle, so the expected number is built the same
    // way.
    return static_cast<int>(static_cast<unsigned long>(pthread_self()) & 0xFFFF);
}

// Record texts of a trace file written in the "%D %T %E %N" layout, each
// checked for its date, time, thread number and the tracer's framing.
std::vector<std::string> recordTexts(const std::string& file, int thread = -1)
{
    // Groups 3 and 4 are the thread number as written by the layout and by the tracer's own
    // "thread:" prefix, and they must agree. Group 5 is the text between that prefix and the
    // closing tab.
    static const std::regex line(R"(^(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d\.\d{3}) (\d+) \tthread:(\d+) (.*)\t$)");
    std::vector<std::string> texts;
    std::istringstream in(readFile(file));
    std::string l;
    while (std::getline(in, l)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, line)) << "malformed record: " << l;
        // A malformed line has already failed the test, and skipping it lets the remaining lines
        // be checked too.
        if (m.empty())
            continue;
        EXPECT_EQ(m[3].str(), m[4].str());
        // The default of -1 turns this check off, for files written by other threads or where the
        // number does not matter.
        if (thread >= 0) {
            EXPECT_EQ(std::to_string(thread), m[3].str());
        }
        texts.push_back(m[5].str());
    }
    return texts;
}

// A tracer that is loaded, open and writing into its own directory. The directory is declared
// before the tracer, so it is destroyed after it and the files stay in place while the tracer
// shuts down. Kind 1 gives the Drawer file name, and other kinds give Printer.
struct OpenTracer {
    TempDir dir{"trace"};
    MTrace trace;
    std::string file;
    explicit OpenTracer(int kind = 0, const TLevel* level = TLevel::ALL) : trace(kind, L"Printerlog/")
    {
        // The level has to be set before Open, which derives the enabled field of the settings
        // block from it.
        trace.SetLevel(level);
        EXPECT_EQ(0, trace.LoadDll(moduleFile()));
        std::wstring name = wide(dir.path() + "/t-");
        trace.Open(wide(dir.path() + "/").c_str(), name.c_str());
        file = dir.path() + (kind == 1 ? "/t-Drawer_.log" : "/t-Printer_.log");
    }
};

} // namespace

TEST(TLevel, ScaleValuesAndNames)
{
    const struct {
        const TLevel* level;
        int value;
        const wchar_t* name;
    } scale[] = {
        {TLevel::OFF, 2000, L"OFF (2000)"},       {TLevel::SEVERE, 1000, L"SEVERE (1000)"},
        {TLevel::WARNING, 900, L"WARNING (900)"}, {TLevel::INFO, 800, L"INFO (800)"},
        {TLevel::CONFIG, 700, L"CONFIG (700)"},   {TLevel::API, 600, L"API (600)"},
        {TLevel::NORMAL, 500, L"NORMAL (500)"},   {TLevel::FINE, 400, L"FINE (400)"},
        {TLevel::FINER, 300, L"FINER (300)"},     {TLevel::FINEST, 200, L"FINEST (200)"},
        {TLevel::DEBUGGING, 100, L"DEBUGGING (100)"}, {TLevel::ALL, 0, L"ALL (0)"},
    };
    for (const auto& s : scale) {
        ASSERT_NE(nullptr, s.level);
        EXPECT_EQ(s.value, s.level->Value());
        EXPECT_EQ(std::wstring(s.name), s.level->Name());
    }
    // Without a name, the text is built from the number.
    TLevel unnamed(2000, nullptr);
    EXPECT_EQ(L"Level 2000", unnamed.Name());
    EXPECT_TRUE(unnamed == *TLevel::OFF);  // by value, whatever the name
    EXPECT_TRUE(TLevel(5, L"x") != TLevel(6, L"x"));
}

TEST(MTrace, NewTracerIsOnWithDefaultSettings)
{
    MTrace t(0, L"Printerlog/");
    EXPECT_EQ(9999, t.GetLevel().Value());
    EXPECT_EQ(L"Level 9999", t.GetLevel().Name());
    // A new tracer has level 9999, which is not the off value, so even a record at OFF counts as
    // traced.
    EXPECT_TRUE(t.IsTracing(TLevel::OFF));
    EXPECT_FALSE(t.IsModuleLoaded());
    MTraceSettings s = t.Settings();
    EXPECT_EQ(3, s.mode);
    EXPECT_EQ(20480000, s.maxFileSize);
    EXPECT_EQ(1, s.maxDays);

    // SetLevel returns the level it replaces, so a caller can restore it later.
    TLevel previous = t.SetLevel(TLevel::OFF);
    EXPECT_EQ(9999, previous.Value());
    EXPECT_FALSE(t.IsTracing(TLevel::SEVERE));
    EXPECT_EQ(L"OFF (2000)", t.SetLevel(TLevel::FINE).Name());
    // With FINE (400) set, a record at ALL (0) is still traced. The level acts as an on/off switch
    // here, not as a threshold.
    EXPECT_TRUE(t.IsTracing(TLevel::ALL));
}

TEST(MTrace, OpenFillsTheSettingsBlock)
{
    MTrace t(0, L"Printerlog/");
    t.SetMaxFileSize(1000);
    t.SetMaxDays(7);
    EXPECT_EQ(3, t.Settings().mode);
    t.SetLevel(TLevel::ALL);
    // Open reports 1 and fills the block even though no module is loaded.
    EXPECT_EQ(1, t.Open(nullptr, L"x-"));
    MTraceSettings s = t.Settings();
    EXPECT_EQ(2, s.mode);
    EXPECT_EQ(1, s.enabled);
    EXPECT_EQ(1000, s.maxFileSize);
    EXPECT_EQ(2, s.output);
    EXPECT_EQ(1024, s.bufferSize);
    EXPECT_EQ(7, s.maxDays);
    EXPECT_STREQ("%D %T %E %N", s.format);

    // A separate object with the value 2000 switches tracing off just like the predefined one,
    // because levels compare by value. The enabled field is then 2, not 0.
    const TLevel off(2000, nullptr);
    t.SetLevel(&off);
    t.Open(nullptr, L"x-");
    EXPECT_EQ(2, t.Settings().enabled);
    // The block as the module reads it: by byte offset.
    s = t.Settings();
    int32_t word;
    // The offsets are a binary contract with the module: 264 is enabled, 268 the maximum file size
    // and 284 the format. Reordering the fields would still compile but break the module. Copying
    // with memcpy avoids alignment and aliasing trouble.
    std::memcpy(&word, reinterpret_cast<const char*>(&s) + 264, 4);
    EXPECT_EQ(2, word);
    std::memcpy(&word, reinterpret_cast<const char*>(&s) + 268, 4);
    EXPECT_EQ(1000, word);
    EXPECT_STREQ("%D %T %E %N", reinterpret_cast<const char*>(&s) + 284);
}

TEST(MTrace, OpenComposesThePath)
{
    const std::wstring longName(300, L'a');
    const struct {
        int kind;
        const wchar_t* folder;
        const wchar_t* folderGiven;
        const wchar_t* file;
        const char* path;
    } cases[] = {
        {0, L"Printerlog/", nullptr, L"default-", "Printerlog/default-Printer_.log"},
        {1, L"Cashlog/", nullptr, L"shop-", "Cashlog/shop-Drawer_.log"},
        {0, L"Printerlog/", L"/var/log/pos/", L"/var/log/pos/shop1.2.3-", "/var/log/pos/shop1.2.3-Printer_.log"},
        {0, L"Printerlog/", nullptr, nullptr, "Printerlog/trace.logPrinter_.log"},
        // Too long for the block: refused whole, never cut to another name.
        {0, L"Printerlog/", L"/x/", longName.c_str(), ""},
    };
    // The default folder is put in front only when no folder is given. A given folder is not
    // prepended, so the file argument must already contain it, as in the third row. The device
    // suffix is added even to the fallback name, giving "trace.logPrinter_.log".
    for (const auto& c : cases) {
        MTrace t(c.kind, c.folder);
        t.Open(c.folderGiven, c.file);
        EXPECT_STREQ(c.path, t.Settings().path);
    }
    // The one-argument form adds neither folder nor device name, just ".log", so the null fallback
    // ends up as "trace.log.log".
    MTrace single(0, L"Printerlog/");
    single.Open(L"plain");
    EXPECT_STREQ("plain.log", single.Settings().path);
    single.Open(nullptr);
    EXPECT_STREQ("trace.log.log", single.Settings().path);
}

TEST(MTraceModule, RecordsReachTheFile)
{
    OpenTracer o;
    std::runtime_error boom("boom");
    // 2100 characters exceed what the formatter accepts, so the text becomes "<Error>" while the
    // method name in front of it survives.
    const std::wstring tooLong(2100, L'x');
    o.trace.TraceA(L"Printer.PrintNormal", L"+Station %d", 2);
    o.trace.Trace(L"M", TLevel::FINEST, L"%ls|%s", L"wide", "narrow");
    o.trace.TraceF(nullptr, L"just text");
    o.trace.TraceN(L"OnlyMethod", L"");
    // A null format drops the record altogether, whereas the empty text in the call above still
    // writes the method name.
    o.trace.TraceF2(L"Nothing", nullptr);  // nothing to write
    o.trace.Trace(L"E", TLevel::SEVERE, &boom, L"failed %d", 7);
    // With neither method nor text, the exception's message stands alone, without the
    // "|Exception|" separator.
    o.trace.Trace(nullptr, TLevel::SEVERE, &boom, nullptr);
    o.trace.TraceF(L"L", L"%ls", tooLong.c_str());
    // Outside text given as an argument stays text.
    o.trace.TraceA(L"Fmt", L"%ls", L"%s%n%d");
    o.trace.Close();

    const std::vector<std::string> expected = {
        "Printer.PrintNormal+Station 2", "Mwide|narrow", "just text", "OnlyMethod",
        "Efailed 7  |Exception| boom",   "boom",         "L<Error>",  "Fmt%s%n%d",
    };
    // Nine calls leave eight records, in call order. Method and text are joined with nothing in
    // between, so a sign such as '+' has to come from the format.
    EXPECT_EQ(expected, recordTexts(o.file, myThreadNumber()));
}

TEST(MTraceModule, DumpIsAppendedAndTheBufferKept)
{
    OpenTracer o;
    const unsigned char bytes[] = {0x1B, 0x40, 0x0A};
    mutil::MByteBuffer buf(bytes, 3);
    o.trace.TraceAndDump2(L"MIO.write", TLevel::FINE, buf, buf.dumpLen(&o.trace, TLevel::FINE, 1), L"*%d", 3);
    // A dump length of 0 writes the text alone.
    o.trace.TraceAndDump2(L"MIO.write", TLevel::FINE, buf, 0, L"*no dump");
    mutil::MByteBuffer empty;
    // Asking for 5 bytes of an empty buffer adds no dump and does not read past its end.
    o.trace.TraceAndDump2(L"MIO.write", TLevel::FINE, empty, 5, L"*empty");
    EXPECT_EQ(3, buf.length());
    o.trace.Close();

    const std::string text = readFile(o.file);
    const std::string thread = "\tthread:" + std::to_string(myThreadNumber()) + " ";
    EXPECT_NE(std::string::npos, text.find(thread + "MIO.write*3" + buf.dump() + "\t")) << text;
    EXPECT_NE(std::string::npos, text.find(thread + "MIO.write*no dump\t"));
    EXPECT_NE(std::string::npos, text.find(thread + "MIO.write*empty\t"));
}

TEST(MTraceModule, LevelOffWritesNothing)
{
    const TLevel off2000(2000, nullptr);
    const TLevel zero(0, nullptr), high(5000, nullptr);
    const struct {
        const TLevel* level;
        bool written;
    } cases[] = {{TLevel::OFF, false}, {&off2000, false}, {&zero, true}, {&high, true}};
    // Level 2000 is the one value here that turns writing off. Both 0 and 5000 write, even though
    // 5000 lies above it.
    for (const auto& c : cases) {
        OpenTracer o(0, c.level);
        EXPECT_EQ(c.written ? 1 : 2, o.trace.Settings().enabled);
        // A typed null pointer selects the argument-list parameter, and the text "x" has no
        // placeholders that would need it.
        va_list* none = nullptr;
        EXPECT_EQ(c.written, o.trace.zTrace(L"Lvl", TLevel::SEVERE, L"x", none));
        o.trace.TraceF2(L"Lvl", L"finer %d", 1);
        o.trace.Close();
        // With tracing off, the file is not even created.
        EXPECT_EQ(c.written, exists(o.file)) << c.level->Value();
        if (c.written) {
            EXPECT_EQ((std::vector<std::string>{"Lvlx", "Lvlfiner 1"}), recordTexts(o.file));
        }
    }
}

TEST(MTraceModule, MissingModuleOrEntryPointWritesNothing)
{
    TempDir dir("trace");
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {dir.file("nowhere/libQuennel.so"), 0},
        {moduleFile("libQuennelNoDebug.so"), -1},
    };
    for (const auto& c : cases) {
        MTrace t(0, L"Printerlog/");
        t.SetLevel(TLevel::ALL);
        // A module loaded before is no longer used either.
        ASSERT_EQ(0, t.LoadDll(moduleFile()));
        // LoadDll also returns 0 on success, so a missing file cannot be told apart by the result.
        // Callers have to ask IsModuleLoaded.
        EXPECT_EQ(c.result, t.LoadDll(c.path));
        EXPECT_FALSE(t.IsModuleLoaded());
        t.Open(wide(dir.path() + "/").c_str(), wide(dir.path() + "/t-").c_str());
        t.TraceA(L"Printer.Open", L"+%d", 1);
        t.Close();
    }
    EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(MTraceModule, OpenAgainMovesToTheNewFile)
{
    OpenTracer o;
    o.trace.TraceA(L"A", L"one");
    // There is no Close in between: Open itself has to leave the old file and switch to the new
    // one.
    o.trace.Open(wide(o.dir.path() + "/").c_str(), wide(o.dir.path() + "/u-").c_str());
    o.trace.TraceA(L"A", L"two");
    o.trace.Close();
    EXPECT_EQ(std::vector<std::string>{"Aone"}, recordTexts(o.file));
    EXPECT_EQ(std::vector<std::string>{"Atwo"}, recordTexts(o.dir.file("u-Printer_.log")));
}

TEST(MTraceModule, CloseStopsWritingAndIsSafeToRepeat)
{
    OpenTracer o;
    o.trace.TraceA(L"A", L"before");
    EXPECT_EQ(1, o.trace.Close());
    // Close also drops the module, so opening again would not be enough to resume tracing without
    // another LoadDll.
    EXPECT_FALSE(o.trace.IsModuleLoaded());
    o.trace.TraceA(L"A", L"after");
    EXPECT_EQ(1, o.trace.Close());
    EXPECT_EQ(std::vector<std::string>{"Abefore"}, recordTexts(o.file));
}

TEST(MTraceModule, SharedTracerStopsWithItsLastUser)
{
    OpenTracer o;
    o.trace.AddUser();
    o.trace.AddUser();
    // Two users were added, so the first release returns 0 and tracing goes on. The second returns
    // 1 and closes the tracer.
    EXPECT_EQ(0, o.trace.ReleaseUser());
    o.trace.TraceA(L"Drawer.Close", L"-");
    EXPECT_EQ(1, o.trace.ReleaseUser());
    o.trace.TraceA(L"Printer.Close", L"-");
    EXPECT_EQ(std::vector<std::string>{"Drawer.Close-"}, recordTexts(o.file));
}

TEST(MTraceModule, CloseWhileOtherThreadsTrace)
{
    OpenTracer o;
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            while (!stop.load()) {
                o.trace.TraceF(L"MIOReader.run", L"*chunk %d", i);
                // Counts completed calls, not records, so it keeps rising after the tracer has
                // been closed.
                ++written;
            }
        });
    }
    // Waiting for 200 calls makes sure the close falls in the middle of traffic.
    while (written.load() < 200)
        std::this_thread::yield();
    o.trace.Close();
    const int atClose = written.load();
    // Another 200 calls show that the writers can go on using a closed tracer without crashing or
    // blocking.
    while (written.load() < atClose + 200)
        std::this_thread::yield();
    stop = true;
    for (auto& w : writers)
        w.join();
    // Every record in the file is whole; none came after the close.
    const std::vector<std::string> texts = recordTexts(o.file);
    EXPECT_GE(texts.size(), 1u);
    // Each of the four writers may have put one record in the file without having counted it yet
    // when atClose was read, hence the allowance of 4.
    EXPECT_LE(static_cast<int>(texts.size()), atClose + 4);
    for (const auto& t : texts)
        EXPECT_TRUE(std::regex_match(t, std::regex(R"(MIOReader\.run\*chunk [0-3])"))) << t;
}

TEST(LogModule, StartsANewFileAtTheSizeLimit)
{
    TempDir dir("trace");
    MTrace t(0, L"Printerlog/");
    t.SetLevel(TLevel::ALL);
    t.SetMaxFileSize(300);
    ASSERT_EQ(0, t.LoadDll(moduleFile()));
    t.Open(wide(dir.path() + "/").c_str(), wide(dir.path() + "/r-").c_str());
    for (int i = 0; i < 20; ++i)
        t.TraceA(L"Rec", L"%02d", i);
    t.Close();

    const std::vector<std::string> names = listDir(dir.path());
    // A record takes around 50 bytes, so twenty come to about 1000 and cannot fit into fewer than
    // three files of 300.
    ASSERT_GE(names.size(), 3u);
    std::vector<std::string> all;
    for (const auto& n : names) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(0u, n.rfind("r-Printer_.log", 0)) << n;
        const std::string path = dir.file(n);
        EXPECT_LE(readFile(path).size(), 300u) << n;
        for (const auto& text : recordTexts(path))
            all.push_back(text);
    }
    // Nothing lost across the parts.
    std::sort(all.begin(), all.end());
    // The numbers are padded to two digits, so sorting as text also puts them in numeric order,
    // whichever file they came from.
    ASSERT_EQ(20u, all.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((i < 10 ? "Rec0" : "Rec") + std::to_string(i), all[i]);
}

TEST(LogModule, RemovesOldPartsOnly)
{
    TempDir dir("trace");
    const std::string oldPart = dir.file("a-Printer_.log.20200101-000000-000");
    const std::string newPart = dir.file("a-Printer_.log.20200102-000000-000");
    const std::string unrelated = dir.file("a-Printer_.log.keep");
    const std::string otherOld = dir.file("other.txt");
    for (const auto& p : {oldPart, newPart, unrelated, otherOld})
        writeFile(p, "x\n");
    struct timeval old[2];
    gettimeofday(&old[0], nullptr);
    // Ten days back is clearly beyond the limit of seven set below. Both the access and the
    // modification time are changed.
    old[0].tv_sec -= 10 * 86400;
    old[1] = old[0];
    for (const auto& p : {oldPart, unrelated, otherOld})
        ASSERT_EQ(0, utimes(p.c_str(), old));

    MTrace t(0, L"Printerlog/");
    t.SetLevel(TLevel::ALL);
    t.SetMaxDays(7);
    ASSERT_EQ(0, t.LoadDll(moduleFile()));
    t.Open(wide(dir.path() + "/").c_str(), wide(dir.path() + "/a-").c_str());
    t.Close();
    EXPECT_FALSE(exists(oldPart));
    // Age is judged by the file's time, not by the date in its name: this part is named for 2020
    // but was just written, so it stays. The next two are old enough, but their names do not have
    // the form of a part.
    EXPECT_TRUE(exists(newPart));
    EXPECT_TRUE(exists(unrelated));
    EXPECT_TRUE(exists(otherOld));
}

TEST(GetSOVersionString, AcceptsOnlyAPlainVersion)
{
    TempDir dir("version");
    const std::string file = dir.file("manufacturers.xml");
    MPaths::set(MPaths::ManufacturersFile, file);
    const struct {
        const char* content;
        const wchar_t* version;
    } cases[] = {
        {"<m><p VERSION=\"1.2.3\"/></m>", L"1.2.3"},
        {"VERSION = \"1.14.001_b-2\" more \"x\"", L"1.14.001_b-2"},
        {"<m VERSION=\"../x\"/>", L""},
        {"<m VERSION=\"/etc/x\"/>", L""},
        {"<m VERSION=\"a b\"/>", L""},
        {"<m VERSION=\"\"/>", L""},
        {"<m version=\"1.0\"/>", L""},
        {"<m VERSION=\"1.0/>", L""},
        {"<m VERSION/>", L""},
    };
    // The name must be upper case and the quoted value must be closed. Spaces around '=' are
    // accepted. A slash or a space inside the value rejects it as a whole, so the result cannot
    // bring a path separator into a file name.
    for (const auto& c : cases) {
        writeFile(file, c.content);
        EXPECT_EQ(std::wstring(c.version), mutil::GetSOVersionString()) << c.content;
    }
    // 63 characters is the longest version accepted. One more gives an empty result rather than a
    // shortened version.
    writeFile(file, "VERSION=\"" + std::string(63, '7') + "\"");
    EXPECT_EQ(std::wstring(63, L'7'), mutil::GetSOVersionString());
    writeFile(file, "VERSION=\"" + std::string(64, '7') + "\"");
    EXPECT_EQ(L"", mutil::GetSOVersionString());
    MPaths::set(MPaths::ManufacturersFile, dir.file("absent.xml"));
    EXPECT_EQ(L"", mutil::GetSOVersionString());
    // The path override is static state, so it is undone to keep later tests from looking into
    // this test's directory.
    MPaths::reset();
}
