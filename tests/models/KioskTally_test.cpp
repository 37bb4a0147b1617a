#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MPaths.h"
#include "Model_Halvo.h"
#include "Model_Vimba.h"
#include "TempDir.h"

using upostest::TempDir;

namespace {

const std::string R9 =
    "Model:WY\r\nSerial:1\r\nFw:1\r\nPaper:12.5m\r\nX:0\r\nCuts:3k\r\nY:0\r\nTime:2d\r\nMax:1\r\n";

const std::string R9_GET =
    "Receipt Lines Front=10000.00\r\nReceipt Lines Back=0\r\nKnife Cuts=3000\r\nHours On=2880.00\r\n"
    "Flash Cycles=0\r\nKnife Jams=0\r\nCover Openings=0\r\nMax Temp Reached=01\r\n\r\n";

const std::string R9_UPDATE =
    "Receipt Lines Front=10000.00\r\nReceipt Lines Back=0\r\nKnife Cuts=3000\r\nHours On=2.00\r\n"
    "Flash Cycles=0\r\nKnife Jams=0\r\nCover Openings=0\r\nMax Temp Reached=01\r\n\r\n";

const std::string ZEROS =
    "Receipt Lines Front=0\r\nReceipt Lines Back=0\r\nKnife Cuts=0\r\nHours On=0\r\n"
    "Flash Cycles=0\r\nKnife Jams=0\r\nCover Openings=0\r\nMax Temp Reached=0\r\n\r\n";

mutil::MByteBuffer bufferOf(const std::string& s)
{
    mutil::MByteBuffer b;
    b.append(reinterpret_cast<const unsigned char*>(s.data()), 0, static_cast<int>(s.size()));
    return b;
}

std::string textOf(const mutil::MByteBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.getConstBuffer()), static_cast<std::size_t>(b.length()));
}

bool exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

std::string numberedLines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "a" + std::to_string(i) + "\r\n";
    return s;
}

// The system folder points into a fresh temporary folder for each test.
class KioskTally : public testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        vimba.logicalDeviceName = L"kiosk1";
        file = dir.file("kiosk1.tal");
    }
    void TearDown() override { mutil::MPaths::reset(); }

    upostest::TempDir dir{"h5kiosk"};
    Model_Vimba vimba;
    std::string file;
};

TEST_F(KioskTally, InitialisedCountersAndPath)
{
    vimba.InitTallyInfo();
    ASSERT_EQ(8u, vimba.tallyRecords.size());
    for (const TALLY_RECORD& r : vimba.tallyRecords)
        EXPECT_EQ("0", r.value) << r.name;
    EXPECT_EQ(std::wstring(file.begin(), file.end()), vimba.tallyFilePath);
    EXPECT_FALSE(exists(file));

    // A second initialisation starts again from eight zeros.
    mutil::MByteBuffer report = bufferOf(R9);
    vimba.GetTallyInfo(report);
    vimba.InitTallyInfo();
    EXPECT_EQ(8u, vimba.tallyRecords.size());
    for (const TALLY_RECORD& r : vimba.tallyRecords)
        EXPECT_EQ("0", r.value) << r.name;
}

TEST_F(KioskTally, NineLineReportWritesTheFile)
{
    vimba.InitTallyInfo();
    mutil::MByteBuffer report = bufferOf(R9);
    vimba.GetTallyInfo(report);
    EXPECT_TRUE(report.isEmpty());
    EXPECT_EQ(R9_GET, TempDir::readFile(file));

    mutil::MByteBuffer update = bufferOf(R9);
    vimba.UpdateTallyInfo(&update);
    EXPECT_TRUE(update.isEmpty());
    EXPECT_EQ(R9_UPDATE, TempDir::readFile(file));
    EXPECT_EQ(std::vector<std::string>({"kiosk1.tal"}), TempDir::entries(dir.path()));
}

TEST_F(KioskTally, NamesUpToTheLongestAcceptedKeepTheirFile)
{
    // With ".tal" these still make a file name, with a temporary suffix
    // beside it they would not.
    for (std::size_t length : {245u, 250u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        vimba.logicalDeviceName = std::wstring(name.begin(), name.end());
        vimba.InitTallyInfo();
        mutil::MByteBuffer report = bufferOf(R9);
        vimba.GetTallyInfo(report);
        EXPECT_TRUE(report.isEmpty());
        EXPECT_EQ(R9_GET, TempDir::readFile(dir.file(name + ".tal")));
        EXPECT_EQ(std::vector<std::string>({name + ".tal"}), TempDir::entries(dir.path()));
        ::unlink(dir.file(name + ".tal").c_str());
    }
}

TEST_F(KioskTally, WholeLineLayouts)
{
    const struct {
        int lines;
        const char* file;
    } cases[] = {
        {14,
         "Receipt Lines Front=a0\r\nReceipt Lines Back=0\r\nKnife Cuts=a1\r\nHours On=a2\r\n"
         "Flash Cycles=a3\r\nKnife Jams=a4\r\nCover Openings=a5\r\nMax Temp Reached=a6\r\n\r\n"},
        {16,
         "Receipt Lines Front=a0\r\nReceipt Lines Back=a1\r\nKnife Cuts=a2\r\nHours On=a3\r\n"
         "Flash Cycles=a4\r\nKnife Jams=a5\r\nCover Openings=a6\r\nMax Temp Reached=a7\r\n\r\n"},
    };
    vimba.InitTallyInfo();
    for (const auto& c : cases) {
        mutil::MByteBuffer report = bufferOf(numberedLines(c.lines));
        vimba.UpdateTallyInfo(&report);
        EXPECT_TRUE(report.isEmpty());
        EXPECT_EQ(c.file, TempDir::readFile(file)) << c.lines;
    }
}

TEST_F(KioskTally, UnrecognisedReportsChangeNothing)
{
    vimba.InitTallyInfo();
    mutil::MByteBuffer first = bufferOf(R9);
    vimba.GetTallyInfo(first);
    ASSERT_EQ(R9_GET, TempDir::readFile(file));

    const std::string cases[] = {
        numberedLines(10),
        R9.substr(0, R9.size() - 2),  // the ninth line is not complete
        std::string(),
        std::string("\0", 1) + R9,
        numberedLines(15),
    };
    for (const std::string& c : cases) {
        mutil::MByteBuffer report = bufferOf(c);
        vimba.UpdateTallyInfo(&report);
        EXPECT_EQ(c, textOf(report));
        mutil::MByteBuffer again = bufferOf(c);
        vimba.GetTallyInfo(again);
        EXPECT_EQ(c, textOf(again));
        EXPECT_EQ(R9_GET, TempDir::readFile(file));
    }
    vimba.UpdateTallyInfo(nullptr);
    EXPECT_EQ(R9_GET, TempDir::readFile(file));
}

TEST_F(KioskTally, HalvoKeepsNoCounters)
{
    Model_Halvo halvo;
    halvo.logicalDeviceName = L"kiosk1";
    mutil::MByteBuffer report = bufferOf(R9);
    halvo.UpdateTallyInfo(&report);
    EXPECT_TRUE(halvo.tallyRecords.empty());
    EXPECT_TRUE(TempDir::entries(dir.path()).empty());
}

TEST_F(KioskTally, NamesThatAreNoPlainFileNameWriteNothing)
{
    upostest::TempDir outer("h5outer");
    const std::string system = outer.path() + "/sys";
    ASSERT_EQ(0, mkdir(system.c_str(), 0755));
    mutil::MPaths::set(mutil::MPaths::SystemFolder, system + "/");
    const std::wstring names[] = {L"../x", L"a/b", L"", L"..//x", std::wstring(251, L'n'), L"bad\nname"};
    for (const std::wstring& name : names) {
        vimba.logicalDeviceName = name;
        vimba.InitTallyInfo();
        EXPECT_TRUE(vimba.tallyFilePath.empty());
        mutil::MByteBuffer report = bufferOf(R9);
        vimba.GetTallyInfo(report);
        // Counted in memory all the same.
        EXPECT_TRUE(report.isEmpty());
        EXPECT_EQ("3000", std::next(vimba.tallyRecords.begin(), 2)->value);
    }
    EXPECT_EQ(std::vector<std::string>({"sys"}), TempDir::entries(outer.path()));
    EXPECT_TRUE(TempDir::entries(system).empty());
}

TEST_F(KioskTally, NonAsciiNameFollowsTheThreadLocale)
{
    vimba.logicalDeviceName = L"k\u00e9";
    vimba.InitTallyInfo();
    mutil::MByteBuffer report = bufferOf(R9);
    vimba.GetTallyInfo(report);  // "C" cannot spell the name: no file
    EXPECT_TRUE(TempDir::entries(dir.path()).empty());

    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8)
        GTEST_SKIP() << "no C.UTF-8 locale on this machine";
    locale_t old = uselocale(utf8);
    mutil::MByteBuffer again = bufferOf(R9);
    vimba.GetTallyInfo(again);
    uselocale(old);
    freelocale(utf8);
    EXPECT_EQ(std::vector<std::string>({"k\xc3\xa9.tal"}), TempDir::entries(dir.path()));
    EXPECT_EQ(R9_GET, TempDir::readFile(dir.file("k\xc3\xa9.tal")));
}

TEST_F(KioskTally, FileBytesUnderACommaDecimalLocale)
{
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    freelocale(comma);
    const std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, setlocale(LC_ALL, "de_DE.UTF-8"));
    vimba.InitTallyInfo();
    mutil::MByteBuffer report = bufferOf(R9);
    vimba.GetTallyInfo(report);
    mutil::MByteBuffer update = bufferOf(
        "a:\r\nb:\r\nc:\r\nd:0.5km\r\ne:\r\nf:2.5k\r\ng:\r\nh:1.5h\r\ni:2\r\n");
    const std::string afterGet = TempDir::readFile(file);
    vimba.UpdateTallyInfo(&update);
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(R9_GET, afterGet);
    EXPECT_EQ(
        "Receipt Lines Front=400000.00\r\nReceipt Lines Back=0\r\nKnife Cuts=2500\r\nHours On=1.50\r\n"
        "Flash Cycles=0\r\nKnife Jams=0\r\nCover Openings=0\r\nMax Temp Reached=02\r\n\r\n",
        TempDir::readFile(file));
}

TEST_F(KioskTally, ConcurrentResetsAndReportsKeepTheFileWhole)
{
    vimba.InitTallyInfo();
    std::atomic<bool> stop(false);
    std::atomic<int> bad(0);
    std::thread opener([&] {
        for (int i = 0; i < 200; ++i) {
            vimba.InitTallyInfo();
            mutil::MByteBuffer report = bufferOf(R9);
            vimba.GetTallyInfo(report);
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            mutil::MByteBuffer report = bufferOf(R9);
            vimba.UpdateTallyInfo(&report);
        }
    });
    std::thread watcher([&] {
        while (!stop.load()) {
            std::string s = TempDir::readFile(file);
            if (!s.empty() && s != R9_GET && s != R9_UPDATE && s != ZEROS)
                ++bad;
        }
    });
    opener.join();
    reader.join();
    stop = true;
    watcher.join();
    EXPECT_EQ(0, bad.load());
    const std::string last = TempDir::readFile(file);
    EXPECT_TRUE(last == R9_GET || last == R9_UPDATE) << last;
    EXPECT_EQ(std::vector<std::string>({"kiosk1.tal"}), TempDir::entries(dir.path()));
}

} // namespace
