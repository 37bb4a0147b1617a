/*
 * Checks how a printer's counter report becomes named tally records and how these are stored in a
 * file. splitLines cuts the report, parseReport picks a layout by the number of lines and returns
 * the updates, fileContent formats records, and filePath and writeFile decide where and how they
 * are saved. The file tests work in a temporary folder, so nothing of the machine's own settings
 * is overwritten.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MPaths.h"
#include "TallyCounters.h"
#include "TempDir.h"

using upostest::TempDir;

namespace {

mutil::MByteBuffer bufferOf(const std::string& s)
{
    mutil::MByteBuffer b;
    b.append(reinterpret_cast<const unsigned char*>(s.data()), 0, static_cast<int>(s.size()));
    return b;
}

// A nine-line report with the given texts after the colons of lines 3, 5, 7, 8.
std::string nineLineReport(const std::string& paper, const std::string& cuts,
                           const std::string& time, const std::string& maxTemp)
{
    // The other lines hold fillers with colons as well, so reading the wrong line would give a
    // wrong value instead of being skipped.
    return "Model:WY\r\nSerial:1\r\nFw:1\r\nPaper:" + paper + "\r\nX:0\r\nCuts:" + cuts +
           "\r\nY:0\r\nTime:" + time + "\r\nMax:" + maxTemp + "\r\n";
}

std::string valueOf(const std::vector<TALLY_RECORD>& updates, const std::string& name)
{
    for (const TALLY_RECORD& r : updates)
        if (r.name == name)
            return r.value;
    // A marker that no report produces, which keeps a counter without an update distinct from one
    // updated to an empty text or to 0.
    return "<unchanged>";
}

TEST(TallyCounters, NineLineValues)
{
    // Cuts take a multiplier: 3k is 3000 and 1.5m is 1500000, while abc counts as 0. The time is
    // scaled only in the get form, where 2d is 2 * 24 * 60 = 2880.00; the update form keeps the
    // bare number, 2.00. The maximum temperature is text with a 0 put in front, so an empty field
    // becomes 0 and 7 becomes 07.
    const struct {
        const char* paper;
        const char* cuts;
        const char* time;
        const char* maxTemp;
        const char* front;
        const char* knife;
        const char* hoursGet;
        const char* hoursUpdate;
        const char* maxTempValue;
    } cases[] = {
        {"12.5m", "3k", "2d", "1", "10000.00", "3000", "2880.00", "2.00", "01"},
        {"250mm", "42", "30s", "", "2000.00", "42", "1.00", "30.00", "0"},
        {"1.5km", "1.5m", "3h", "7", "1200000.00", "1500000", "180.00", "3.00", "07"},
        {"3m", "2k", "45min", " x", "2400.00", "2000", "45.00", "45.00", "0 x"},
        {"12", "0", "1mon", "1", "<unchanged>", "0", "43200.00", "1.00", "01"},
        {" 7.25mm", "abc", "7", "1", "58.00", "0", "0.00", "7.00", "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        mutil::MByteBuffer report = bufferOf(nineLineReport(c.paper, c.cuts, c.time, c.maxTemp));
        std::vector<TALLY_RECORD> get, update;
        // The same report is parsed twice, with only the second argument changed, so the
        // difference in Hours On comes from that flag alone.
        ASSERT_TRUE(TallyCounters::parseReport(report, true, true, get));
        ASSERT_TRUE(TallyCounters::parseReport(report, false, true, update));
        EXPECT_EQ(c.front, valueOf(get, "Receipt Lines Front"));
        EXPECT_EQ(c.knife, valueOf(get, "Knife Cuts"));
        EXPECT_EQ(c.hoursGet, valueOf(get, "Hours On"));
        EXPECT_EQ(c.hoursUpdate, valueOf(update, "Hours On"));
        EXPECT_EQ(c.maxTempValue, valueOf(get, "Max Temp Reached"));
        EXPECT_EQ("<unchanged>", valueOf(get, "Receipt Lines Back"));
        EXPECT_EQ("<unchanged>", valueOf(get, "Flash Cycles"));
    }
}

TEST(TallyCounters, NineLineLinesWithoutColonAreSkipped)
{
    // Still nine lines, so the layout is accepted, but of the four lines that are read only Time
    // has a colon. The result is one record, 2 * 60 = 120.00, and the others are left out rather
    // than set to 0.
    std::string r = "a\r\nb\r\nc\r\nPaper 12m\r\nd\r\nCuts=3\r\ne\r\nTime:2h\r\nMax\r\n";
    std::vector<TALLY_RECORD> u;
    ASSERT_TRUE(TallyCounters::parseReport(bufferOf(r), true, true, u));
    ASSERT_EQ(1u, u.size());
    EXPECT_EQ("Hours On", u[0].name);
    EXPECT_EQ("120.00", u[0].value);
}

TEST(TallyCounters, LineSplitting)
{
    // Only the pair \\r\\n ends a line: a lone \\r or \\n stays in the text and an unfinished last
    // line is dropped. A zero byte ends the report, and that case passes its length of 10 because
    // the string would otherwise stop at the zero by itself.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a"}},
        {"\r\n\r\n", {"", ""}},
        {"a\rb\nc\r\n", {"a\rb\nc"}},
        {std::string("a\r\nb\r\n\0c\r\n", 10), {"a", "b"}},
        {"x:1\r\r\n", {"x:1\r"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lines, TallyCounters::splitLines(bufferOf(c.text))) << c.text;
}

TEST(TallyCounters, LayoutsByLineCount)
{
    std::string lines;
    std::vector<TALLY_RECORD> u;
    for (int i = 0; i < 16; ++i) {
        // The text grows by one line per round, so every count from 1 to 16 is tried.
        lines += "a" + std::to_string(i) + "\r\n";
        const int count = i + 1;
        bool kiosk = TallyCounters::parseReport(bufferOf(lines), true, true, u);
        bool noFull = TallyCounters::parseReport(bufferOf(lines), true, false, u);
        EXPECT_EQ(count == 9 || count == 14 || count == 16, kiosk) << count;
        // The third argument decides whether the 16-line layout is allowed; the 9-line and 14-line
        // ones are accepted either way.
        EXPECT_EQ(count == 9 || count == 14, noFull) << count;
    }

    std::string fourteen, sixteen;
    for (int i = 0; i < 16; ++i) {
        if (i < 14)
            fourteen += "a" + std::to_string(i) + "\r\n";
        sixteen += "a" + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(TallyCounters::parseReport(bufferOf(fourteen), true, true, u));
    // The 14-line layout has no line for the second counter, which is set to 0, so the later
    // counters move up by one: the third takes a1 and the eighth a6. With 16 lines each counter
    // takes the line of its own index.
    const char* expect14[8] = {"a0", "0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expect14[i], valueOf(u, TallyCounters::Names[i])) << i;
    // u still holds the 14-line result. valueOf returns the first match, so finding a1 for the
    // second counter, not the old 0, shows that parseReport discards earlier updates.
    ASSERT_TRUE(TallyCounters::parseReport(bufferOf(sixteen), false, true, u));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ("a" + std::to_string(i), valueOf(u, TallyCounters::Names[i])) << i;
}

TEST(TallyCounters, NumbersIgnoreTheProcessLocale)
{
    // Created only to learn whether the locale is installed, then freed; the switch itself is made
    // with setlocale below.
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    freelocale(comma);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, setlocale(LC_ALL, "de_DE.UTF-8"));
    std::vector<TALLY_RECORD> u;
    bool ok = TallyCounters::parseReport(bufferOf(nineLineReport("12.5m", "1.5k", "1.5h", "1")),
                                         true, true, u);
    // Restored before any result is checked, as a failing assertion leaves the test at once and
    // would keep the comma locale for the tests after it.
    setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ("10000.00", valueOf(u, "Receipt Lines Front"));
    EXPECT_EQ("1500", valueOf(u, "Knife Cuts"));
    EXPECT_EQ("90.00", valueOf(u, "Hours On"));
}

TEST(TallyCounters, DeviceNames)
{
    // A name becomes part of a file name, so separators and control characters are refused, among
    // them 7F and 85. The length limit lies between 250 and 251. The name with the embedded zero
    // is built with an explicit length, as it would otherwise end after the a and be valid.
    const struct {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"kiosk1", true},
        {L"Printer 1.A-b_c", true},
        {L"..", true},  // stays inside the folder: "...tal"
        {std::wstring(250, L'n'), true},
        {L"", false},
        {std::wstring(251, L'n'), false},
        {L"../x", false},
        {L"a/b", false},
        {L"/etc/passwd", false},
        {std::wstring(L"a\0b", 3), false},
        {L"a\nb", false},
        {L"tab\there", false},
        {L"del\x7f", false},
        {L"c1\x85", false},
    };
    upostest::TempDir dir("h5tally");
    // filePath joins folder and name directly, so the folder needs its closing slash.
    mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, TallyCounters::isValidDeviceName(c.name)) << c.name.size();
        std::wstring path = TallyCounters::filePath(c.name);
        if (c.valid) {
            std::wstring expect;
            for (char ch : dir.path())
                expect += static_cast<wchar_t>(ch);
            expect += L"/" + c.name + L".tal";
            EXPECT_EQ(expect, path);
        } else {
            EXPECT_TRUE(path.empty());
        }
    }
    // The folder is a process-wide setting; without the reset later tests would use the temporary
    // one, and the default checked next would not show.
    mutil::MPaths::reset();
    EXPECT_EQ(L"/etc/kiosk1.tal", TallyCounters::filePath(L"kiosk1"));
}

TEST(TallyCounters, FileIsReplacedWhole)
{
    upostest::TempDir dir("h5tally");
    const std::string path = dir.file("k.tal");
    std::wstring wpath(path.begin(), path.end());
    {
        std::ofstream old(path, std::ios::binary);
        // Much longer than the new content, so writing over it without shortening the file would
        // leave x characters at the end.
        old << std::string(5000, 'x');
    }
    std::vector<TALLY_RECORD> records(2);
    records[0].name = "A";
    records[0].value = "1";
    records[1].name = "B";
    records[1].value = "0";
    const std::string content = TallyCounters::fileContent(records);
    // Each record is one name=value line, and an empty line closes the file.
    EXPECT_EQ("A=1\r\nB=0\r\n\r\n", content);
    ASSERT_TRUE(TallyCounters::writeFile(wpath, content));
    EXPECT_EQ(content, TempDir::readFile(path));
    // The folder must hold nothing but the result, so a helper file used while writing may not
    // stay behind.
    EXPECT_EQ(std::vector<std::string>({"k.tal"}), TempDir::entries(dir.path()));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(0644u, st.st_mode & 0777u);

    EXPECT_FALSE(TallyCounters::writeFile(L"", content));
    // Cutting five characters removes k.tal and leaves the folder. Its subfolder missing does not
    // exist, so the write has to fail, and the last check confirms that it left no file behind.
    EXPECT_FALSE(TallyCounters::writeFile(
        std::wstring(wpath.begin(), wpath.end() - 5) + L"/missing/k.tal", content));
    EXPECT_EQ(std::vector<std::string>({"k.tal"}), TempDir::entries(dir.path()));
}

TEST(TallyCounters, SymlinkIsReplacedNotFollowed)
{
    upostest::TempDir dir("h5tally");
    const std::string target = dir.file("target");
    {
        std::ofstream t(target, std::ios::binary);
        t << "keep";
    }
    const std::string link = dir.file("k.tal");
    // The link has the name that is about to be written. If writeFile opened it in place, the text
    // would end up in target; replacing the directory entry leaves keep untouched.
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    ASSERT_TRUE(TallyCounters::writeFile(std::wstring(link.begin(), link.end()), "A=1\r\n\r\n"));
    EXPECT_EQ("keep", TempDir::readFile(target));
    EXPECT_EQ("A=1\r\n\r\n", TempDir::readFile(link));
}

} // namespace
