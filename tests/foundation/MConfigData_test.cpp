/*
 * Exercises the configuration store and its sources: key/value pairs from the host, a jpos.xml
 * file, and a registry object that stores nothing. Keys are compared without regard to case, and a
 * read replaces the whole content, leaving the store empty if it fails. The typed lookups then
 * return a value, a default or a raised error, which the helper failure turns into text for
 * comparison. Pairs builds the host's array, and the last test covers the file lookup class.
 */
#include "MConfigData.h"
#include "MByteBuffer.h"
#include "MClassRef.h"
#include "MFileInfo.h"
#include "MOposException.h"
#include "MRegistry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

using namespace mutil;

namespace {

// Runs op; returns the 104 text it raised, or "" when it returned.
std::string failure(const std::function<void()>& op)
{
    try {
        op();
    } catch (MOposException* e) {
        // The error arrives as a pointer and the handle disposes of it; the returned text is
        // copied before that.
        MClassRef<MException> guard(e);
        EXPECT_EQ(104, e->GetErrorCode());
        EXPECT_EQ(0, e->GetErrorCodeExt());
        return e->what();
    } catch (...) {
        return "other exception";
    }
    return "";
}

struct Pairs {
    // Owned copies, so the array looks like the host's.
    std::wstring k[8], v[8];
    // The entries point into k and v of the same object, so a Pairs must stay alive and must not
    // be copied while its map is in use. There is room for eight pairs.
    _XmlMap map[8];
    int count = 0;
    void add(const wchar_t* key, const wchar_t* value)
    {
        if (key)
            k[count] = key;
        if (value)
            v[count] = value;
        // An empty string still gives a valid pointer to its terminator, so an empty value stays
        // distinct from a null one.
        map[count].key = key ? &k[count][0] : nullptr;
        map[count].value = value ? &v[count][0] : nullptr;
        ++count;
    }
};

} // namespace

TEST(MConfigData, LoadsHostPairsAndAnswersTypedLookups)
{
    Pairs p;
    p.add(L"Model", L"A");
    p.add(L"MODEL", L"B");
    p.add(L"BaudRate", L"0x10");
    p.add(L"DataBits", L"12a");
    p.add(L"StopBits", L"-1");
    p.add(L"Parity", L"");
    p.add(nullptr, L"X");
    p.add(L"Drawer", nullptr);
    MRegistry reg;
    MConfigData c;
    ASSERT_TRUE(c.read(&reg, p.map, p.count));
    // Eight pairs leave five: MODEL repeats Model and the first one wins, and the pairs with a
    // null key or a null value are skipped.
    EXPECT_EQ(5u, c.size());

    EXPECT_EQ(L"A", c.data(L"model", L"~"));
    EXPECT_EQ(L"A", c.data(L"MODEL", L"~"));
    EXPECT_EQ(16, c.data(L"BaudRate", 9600, 2));
    EXPECT_EQ(9600, c.data(L"Absent", 9600, 2));
    // An empty value is stored and counted, but a lookup treats it like an absent one and returns
    // the default.
    EXPECT_EQ(L"N", c.data(L"Parity", L"N"));
    EXPECT_EQ(5, c.data(L"Parity", 5, 2));
    EXPECT_EQ(L"x", c.data(L"Drawer", L"x"));
    EXPECT_EQ(L"", c.data(L"Absent", L""));

    // The defaults "~" and -999999999 make an entry required, as REQUIRED does. An absent or empty
    // entry is then reported as missing. A value that can't be read is reported as "Missing or
    // invalid" even when an ordinary default was given, so a bad setting is never silently
    // replaced.
    const struct {
        std::function<void()> op;
        const char* text;
    } failures[] = {
        {[&] { c.data(L"DataBits", 8, 2); },
         "[JPOS_E_NOSERVICE (104/0)] Missing or invalid OPOS configuration entry: DataBits"},
        {[&] { c.data(L"StopBits", 1, 2); },
         "[JPOS_E_NOSERVICE (104/0)] Missing or invalid OPOS configuration entry: StopBits"},
        {[&] { c.data(L"Parity", L"~"); }, "[JPOS_E_NOSERVICE (104/0)] Missing OPOS configuration entry: Parity"},
        {[&] { c.data(L"Absent", -999999999, 2); },
         "[JPOS_E_NOSERVICE (104/0)] Missing OPOS configuration entry: Absent"},
        {[&] { c.data(L"Parity", MConfigData::REQUIRED, 2); },
         "[JPOS_E_NOSERVICE (104/0)] Missing OPOS configuration entry: Parity"},
        // The key is data in the message, never a format.
        {[&] { c.data(L"%s%n", L"~"); }, "[JPOS_E_NOSERVICE (104/0)] Missing OPOS configuration entry: %s%n"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(f.text, failure(f.op));
    // A required entry that is present is returned as usual; the marker matters only when there is
    // no value.
    EXPECT_EQ(16, c.data(L"baudrate", -999999999, 2));
    EXPECT_EQ(5u, c.size());  // lookups never insert
}

TEST(MConfigData, IntegerLookupTable)
{
    // The flags choose how the text is read. With 2, "0x10" is 16 and a negative number is
    // refused; with 4, "1B" is hexadecimal with or without the prefix; with 1, "-5" is accepted. A
    // letter right behind the digits makes "12a" fail, while text after a space is ignored, so
    // "9600 baud" gives 9600.
    const struct {
        const wchar_t* value;
        int flags;
        int expected;
        bool fails;
    } cases[] = {
        {L"600", 2, 600, false}, {L"0x10", 2, 16, false}, {L"12a", 2, 0, true},   {L"-1", 2, 0, true},
        {L"1B", 4, 27, false},   {L"0x1B", 4, 27, false}, {L"-5", 1, -5, false},  {L"9600 baud", 2, 9600, false},
    };
    for (const auto& c : cases) {
        Pairs p;
        p.add(L"BaudRate", c.value);
        MRegistry reg;
        MConfigData cfg;
        ASSERT_TRUE(cfg.read(&reg, p.map, p.count));
        // Neither the default nor an expected value, so a lookup that never assigned its result
        // would be noticed.
        int got = -7;
        std::string err = failure([&] { got = cfg.data(L"BaudRate", 9600, c.flags); });
        EXPECT_EQ(c.fails, !err.empty()) << c.value;
        if (!c.fails) {
            EXPECT_EQ(c.expected, got) << c.value;
        }
    }
}

TEST(MConfigData, ReadWithoutPairsEmptiesTheStore)
{
    Pairs p;
    p.add(L"Model", L"A");
    MRegistry reg;
    MConfigData c;
    ASSERT_TRUE(c.read(&reg, p.map, p.count));
    // Each failing read below follows a successful one, to show that old entries don't survive a
    // zero count, a null array or a null registry.
    EXPECT_FALSE(c.read(&reg, p.map, 0));
    EXPECT_EQ(0u, c.size());
    ASSERT_TRUE(c.read(&reg, p.map, 1));
    EXPECT_FALSE(c.read(&reg, nullptr, 3));
    EXPECT_EQ(0u, c.size());
    ASSERT_TRUE(c.read(&reg, p.map, 1));
    EXPECT_FALSE(c.read(nullptr, p.map, 1));
    EXPECT_EQ(0u, c.size());

    Pairs onlyNull;
    onlyNull.add(L"Model", nullptr);
    // A read that finds no usable pair counts as failed, even though the array itself was valid.
    EXPECT_FALSE(c.read(&reg, onlyNull.map, onlyNull.count));
}

TEST(MConfigData, CopyFindAddRemoveMerge)
{
    MConfigData a;
    EXPECT_TRUE(a.add(L"Model", L"A", 0));
    // With 0 as the last argument an existing key keeps its value. With 1 it is overwritten, but
    // the result is true only if the value really changes: "A" over "A" gives false, "C" over "A"
    // gives true.
    EXPECT_FALSE(a.add(L"MODEL", L"B", 0));
    EXPECT_FALSE(a.add(L"model", L"A", 1));
    EXPECT_TRUE(a.add(L"model", L"C", 1));
    std::wstring v = L"junk";
    EXPECT_TRUE(a.find(L"MoDeL", v));
    EXPECT_EQ(L"C", v);
    // A failed find empties the string, so the "C" from the call before can't be mistaken for a
    // result.
    EXPECT_FALSE(a.find(L"IOType", v));
    EXPECT_EQ(L"", v);

    MConfigData copy(&a);
    MConfigData none(static_cast<const MConfigData*>(nullptr));
    EXPECT_EQ(0u, none.size());
    EXPECT_TRUE(copy.remove(L"MODEL"));
    EXPECT_FALSE(copy.remove(L"MODEL"));
    // The removal touched only the copy; the stores share no entries.
    EXPECT_EQ(1u, a.size());

    MConfigData b;
    b.add(L"Model", L"D", 0);
    b.add(L"IOType", L"RS232", 0);
    // Without overwriting, only IOType is added and Model stays "C"; the second merge replaces it
    // with "D".
    EXPECT_TRUE(a.merge(b, 0));
    EXPECT_EQ(L"C", a.data(L"Model", L""));
    EXPECT_EQ(L"RS232", a.data(L"IOType", L""));
    EXPECT_TRUE(a.merge(b, 1));
    EXPECT_EQ(L"D", a.data(L"Model", L""));
    // A third merge changes nothing, and that is what false means here.
    EXPECT_FALSE(a.merge(b, 1));

    MRegistry reg;
    EXPECT_FALSE(a.write(&reg));  // nothing is stored on this platform
    a.clear();
    EXPECT_EQ(0u, a.size());
}

TEST(MRegistry, StorageOperationsStoreNothing)
{
    MRegistry reg;
    wchar_t name[] = L"P1";
    reg.setDeviceName(name);
    EXPECT_EQ(name, reg.getDeviceName());
    EXPECT_FALSE(reg.IsOpen());
    EXPECT_FALSE(reg.Open(L"k"));
    EXPECT_FALSE(reg.Create(L"k"));
    EXPECT_FALSE(reg.Write(L"Drawer", std::wstring(L"1")));
    EXPECT_FALSE(reg.Write(L"Drawer", 1, L"%d"));
    EXPECT_FALSE(reg.Write(L"Data", MByteBuffer(3)));
    EXPECT_FALSE(reg.WriteValue(L"Data", "x", 1));
    std::wstring s = L"keep";
    // A failed Read leaves the caller's value alone, but ReadValue sets the size to 0, so no one
    // reads bytes that were never delivered.
    EXPECT_FALSE(reg.Read(L"Drawer", s));
    EXPECT_EQ(L"keep", s);
    int i = 3;
    EXPECT_FALSE(reg.Read(L"Drawer", i, 2));
    EXPECT_EQ(3, i);
    MByteBuffer b;
    EXPECT_FALSE(reg.Read(L"Data", b));
    int size = 99;
    char buf[4];
    EXPECT_FALSE(reg.ReadValue(L"Data", buf, size));
    EXPECT_EQ(0, size);
    // Deleting succeeds because there is nothing left to remove, and listing succeeds with an
    // emptied set.
    EXPECT_TRUE(reg.Delete(L"k"));
    EXPECT_TRUE(reg.DeleteValue(L"v"));
    std::set<std::wstring> keys = {L"x"};
    EXPECT_TRUE(reg.EnumSubkeys(keys));
    EXPECT_TRUE(keys.empty());
    reg.Close();
    EXPECT_FALSE(reg.IsOpen());
}

TEST(MJposXml, ReadsTheNamedEntry)
{
    upostest::TempDir dir;
    const std::string path = dir.file("jpos.xml");
    std::ofstream(path) << R"(<?xml version="1.0"?>
<JposEntries>
  <JposEntry logicalName="Other">
    <prop name="deviceClassName" type="String" value="Wrong"/>
  </JposEntry>
  <JposEntry logicalName="P1">
    <creation factoryClass="x" serviceClass="y"/>
    <prop name="portName" type="String" value="COM2"/>
    <prop name="portSettings" type="String" value="19200,7,E,1"/>
    <prop name="deviceClassName" type="String" value="OLM-Tevan"/>
    <prop name="TraceLevel" type="String" value="0"/>
    <prop name="deviceClassName" type="String" value="Second"/>
    <prop name="noValue" type="String"/>
  </JposEntry>
</JposEntries>
)";
    // Written in lower case on purpose: the entry is called P1 and the name must match without
    // regard to case.
    wchar_t name[] = L"p1";
    MRegistry reg;
    reg.setDeviceName(name);
    MConfigData c;
    ASSERT_TRUE(c.read(&reg, path.c_str()));
    // The port name is split into type and number, COM2 into RS232 and 2, and the first parts of
    // portSettings become BaudRate and DataBits.
    EXPECT_EQ(L"RS232", c.data(L"IOType", L""));
    EXPECT_EQ(L"2", c.data(L"IOPort", L""));
    EXPECT_EQ(19200, c.data(L"BaudRate", 9600, 2));
    EXPECT_EQ(7, c.data(L"DataBits", 8, 2));
    // The property occurs twice in the entry, and the first value wins as it does with host pairs.
    EXPECT_EQ(L"OLM-Tevan", c.data(L"Model", L""));
    EXPECT_EQ(L"0", c.data(L"TraceLevel", L""));
    // The six are exactly the keys looked up above; the property without a value adds none.
    EXPECT_EQ(6u, c.size());

    // An address serves as the port itself, while USB has no number, so the lookup gives its empty
    // default.
    const struct {
        const char* port;
        const wchar_t* type;
        const wchar_t* number;
    } ports[] = {{"LPT1", L"Parallel", L"1"}, {"192.168.0.9", L"Ethernet", L"192.168.0.9"}, {"USB", L"USB", L""}};
    for (const auto& p : ports) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(path) << "<JposEntries><JposEntry logicalName=\"P1\"><prop name=\"portName\" value=\""
                            << p.port << "\"/></JposEntry></JposEntries>";
        ASSERT_TRUE(c.read(&reg, path.c_str())) << p.port;
        EXPECT_EQ(p.type, c.data(L"IOType", L""));
        EXPECT_EQ(p.number, c.data(L"IOPort", L""));
    }
}

TEST(MJposXml, MissingFileEntryOrBadXmlFails)
{
    upostest::TempDir dir;
    wchar_t name[] = L"P1";
    MRegistry reg;
    reg.setDeviceName(name);
    MConfigData c;
    // An entry from before, to show that the failed read clears it.
    c.add(L"Old", L"1", 0);
    EXPECT_FALSE(c.read(&reg, dir.file("absent.xml").c_str()));
    EXPECT_EQ(0u, c.size());

    const std::string path = dir.file("jpos.xml");
    // An entry with another name, XML that breaks off inside a tag, and an empty file.
    const char* bodies[] = {
        "<JposEntries><JposEntry logicalName=\"P2\"><prop name=\"a\" value=\"b\"/></JposEntry></JposEntries>",
        "<JposEntries><JposEntry logicalName=\"P1\"><prop name=",
        "",
    };
    for (const char* body : bodies) {
        std::ofstream(path) << body;
        EXPECT_FALSE(c.read(&reg, path.c_str())) << body;
        EXPECT_EQ(0u, c.size());
    }
    MRegistry unnamed;
    EXPECT_FALSE(c.read(&unnamed, path.c_str()));
    EXPECT_FALSE(c.read(&reg, static_cast<const char*>(nullptr)));
}

TEST(MFileInfo, RegularFilesOnly)
{
    upostest::TempDir dir;
    std::ofstream(dir.file("logo.bmp")) << "BM";
    const std::string narrowFile = dir.file("logo.bmp");
    // Copying byte by byte widens the path correctly only while it is plain ASCII.
    std::wstring file(narrowFile.begin(), narrowFile.end());
    std::wstring folder(dir.path().begin(), dir.path().end());

    MFileInfo f(file.c_str());
    EXPECT_TRUE(f.IsFile());
    EXPECT_EQ(file, f.GetFullPath());
    EXPECT_EQ(folder, f.GetPath());

    MFileInfo d;
    // A folder is recognized but not accepted as a file, so the call fails and the full path stays
    // empty.
    EXPECT_FALSE(d.SetFile(folder.c_str()));
    EXPECT_TRUE(d.IsDir());
    EXPECT_EQ(L"", d.GetFullPath());
    EXPECT_FALSE(d.SetFile((folder + L"/absent").c_str()));
    // The result for the folder must not linger: the object now describes the absent file.
    EXPECT_FALSE(d.IsExist());
    EXPECT_FALSE(d.SetFile(nullptr));
}
