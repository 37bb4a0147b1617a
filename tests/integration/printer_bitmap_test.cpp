// Bitmaps as a host prints them: CPrintBitmap, CPrintMemoryBitmap and
// CSetBitmap on a simulated network receipt printer, with the halftoning
// library that ships with the library (or a broken one). The wire bytes of
// both roads, scaling and placement, stored bitmaps, the argument table,
// file names outside ASCII, and one asynchronous bitmap.
#include <clocale>
#include <cstdlib>

#include "BitmapHost.h"

using upostest::BmpBytes;
using upostest::PictureSpec;
using upostest::TcpPrinter;

namespace bitmaptest {
namespace {

// A 24-bit bitmap has no colour table, which is what makes the narrow pictures below shorter than
// a file with two colour entries.
BmpBytes white24(int width, int height)
{
    PictureSpec layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = 24;
    return upostest::makeBmp(layout, [](int, int) { return 0xFFFFFFu; });
}

using PrinterBitmaps = BitmapHost;

TEST_F(PrinterBitmaps, FileAndMemoryRoadsSendTheSameExactBytes)
{
    TcpPrinter p("127.0.4.1");
    ready(p, config(p));
    // What one bitmap sends in full: the image, the feed that completes the line spacing, then the
    // print settings. Comparing from the offset on also shows that nothing comes before the image.
    const Bytes expected = cat({kRunA, kSpacingFeed, kSettings});
    const std::wstring a = file("a.bmp", upostest::fixtureA());
    const std::wstring b = file("b.bmp", upostest::fixtureB());

    // B is A's picture with its colour table the other way round: the file
    // road turns the halftoned image back, the memory road packs it.
    set("CSetBinaryConversion", 2);
    struct {
        const char* what;
        bool memory;
        BmpBytes bytes;
        std::wstring name;
    } roads[] = {{"file A", false, {}, a},
                 {"file B", false, {}, b},
                 {"memory A", true, upostest::fixtureA(), L""},
                 {"memory B", true, upostest::fixtureB(), L""}};
    for (const auto& r : roads) {
        const size_t from = p.sim.receivedSize();
        EXPECT_EQ(r.memory ? printMemory(r.bytes) : printBitmap(r.name), 0) << r.what;
        EXPECT_EQ(get("CGetResultCodeExtended"), 0) << r.what;
        EXPECT_EQ(waitReceived(p, from, expected.size()), expected) << r.what;
    }
    // The memory road forces the nibble form only for its own call.
    EXPECT_EQ(get("CGetBinaryConversion"), 2);

    // Images whose one-bit form is larger than their packed form, and
    // files shorter than two colour-table entries: one and two white
    // columns, no dot.
    const BmpBytes narrow[] = {white24(1, 1), white24(2, 1)};
    // After 1B 2A 21 comes the number of columns, low byte first, then three bytes for each column
    // of 24 dots. One column gives 01 00 and three zero bytes, two columns give 02 00 and six. The
    // closing 1B 4A 01 feeds the single row of the picture.
    const Bytes runs[] = {hex("1B 7B 00 1B 2A 21 01 00 00 00 00 1B 4A 01"),
                          hex("1B 7B 00 1B 2A 21 02 00 00 00 00 00 00 00 1B 4A 01")};
    for (int i = 0; i < 2; ++i) {
        const Bytes want = cat({runs[i], kSpacingFeed, kSettings});
        size_t from = p.sim.receivedSize();
        EXPECT_EQ(printMemory(narrow[i]), 0) << i;
        EXPECT_EQ(waitReceived(p, from, want.size()), want) << i;
        from = p.sim.receivedSize();
        EXPECT_EQ(printBitmap(file("narrow" + std::to_string(i) + ".bmp", narrow[i])), 0) << i;
        EXPECT_EQ(waitReceived(p, from, want.size()), want) << i;
    }
}

TEST_F(PrinterBitmaps, NoSpacingFeedWhenTheLineIsAsHighAsTheBitmapBand)
{
    TcpPrinter p("127.0.4.2");
    upostest::HostConfig c = config(p);
    // A bitmap band is 24 dots high. With the line spacing set to 24 as well, nothing is left to
    // feed after the image.
    c.set(L"OptionRecLineSpacing", L"24");
    ready(p, c);
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(printBitmap(file("a.bmp", upostest::fixtureA())), 0);
    // Three bytes beyond the image are enough to see which command follows it. The size check
    // after this protects the iterators built from these lengths.
    const Bytes got = waitReceived(p, from, kRunA.size() + 3);
    ASSERT_GE(got.size(), kRunA.size() + 3);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + kRunA.size()), kRunA);
    // Settings follow at once: ESC = first.
    EXPECT_EQ(Bytes(got.begin() + kRunA.size(), got.begin() + kRunA.size() + 3), hex("1B 3D 01"));
}

TEST_F(PrinterBitmaps, ScalingAndPlacement)
{
    TcpPrinter p("127.0.4.3");
    ready(p, config(p));
    const std::wstring a = file("a.bmp", upostest::fixtureA());

    // Twice as wide: 16 columns, 4 rows, nearest neighbour (the first
    // column once, the last three times; rows 0, 1, 1, 1).
    Bytes scaled = hex("1B 7B 00 1B 2A 21 10 00");
    // The four left dots of the picture are in its upper row and the four right ones in its lower
    // row. The first column counts once and the next three twice, so 1 + 2 + 2 + 2 = 7 columns are
    // on the left. Rows are stored from the bottom up, so the upper one fills three of the four
    // lines: E0.
    for (int i = 0; i < 7; ++i)
        scaled = cat({scaled, hex("E0 00 00")});
    // The remaining columns are 2 + 2 + 2 + 3 = 9, and the lower row is left with the fourth line:
    // 10.
    for (int i = 0; i < 9; ++i)
        scaled = cat({scaled, hex("10 00 00")});
    scaled = cat({scaled, hex("1B 4A 04")});

    // Centred on the 504-dot line: 248 blank columns in front.
    Bytes centred = cat({hex("1B 7B 00 1B 2A 21 00 01"), Bytes(744, 0)});
    // The count 00 01 is 256 columns, 248 blank and 8 of picture, since (504 - 8) / 2 = 248. At
    // three bytes a column the blanks take 744 bytes.
    for (int i = 0; i < 4; ++i)
        centred = cat({centred, hex("80 00 00")});
    for (int i = 0; i < 4; ++i)
        centred = cat({centred, hex("40 00 00")});
    centred = cat({centred, hex("1B 4A 02")});

    // At dot 100, right aligned (496 blank columns).
    Bytes at100 = cat({hex("1B 7B 00 1B 2A 21 6C 00"), Bytes(300, 0), Bytes(kRunA.begin() + 8, kRunA.end())});
    // The first eight bytes of the plain run are its commands and column count, which have to be
    // replaced because the blanks count as columns: 100 + 8 = 6C 00 and 496 + 8 = F8 01. The
    // picture data and the feed after them are reused unchanged.
    Bytes right = cat({hex("1B 7B 00 1B 2A 21 F8 01"), Bytes(1488, 0), Bytes(kRunA.begin() + 8, kRunA.end())});

    // A width of -11 keeps the picture's own width. An alignment of -1, -2 or -3 means left,
    // centred or right, and a value from 0 up is a distance in dots.
    struct {
        long width, alignment;
        Bytes run;
    } cases[] = {{16, -1, scaled}, {-11, -2, centred}, {-11, 100, at100}, {-11, -3, right}};
    for (const auto& c : cases) {
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(printBitmap(a, c.width, c.alignment), 0) << c.width << " " << c.alignment;
        const Bytes want = cat({c.run, kSpacingFeed, kSettings});
        EXPECT_EQ(waitReceived(p, from, want.size()), want) << c.width << " " << c.alignment;
    }
}

TEST_F(PrinterBitmaps, UpsideDownOnlyWithBitmapRotation)
{
    TcpPrinter p("127.0.4.4");
    ready(p, config(p));
    // The function is looked up as optional, so a library without it skips the test instead of
    // failing it.
    auto rotate = host.fn<long (*)(long, long)>("CRotatePrint", false);
    if (!rotate)
        GTEST_SKIP() << "the library has no CRotatePrint";
    const std::wstring c = file("c.bmp", upostest::fixtureC());

    // Rotated without bitmaps: refused, nothing printed.
    ASSERT_EQ(rotate(2, 0x103), 0);
    size_t from = p.sim.receivedSize();
    EXPECT_EQ(printBitmap(c), 106);
    expectNoBitImage(p, from, "rotated without bitmap rotation");

    // Turned half a turn and mirrored to the other end of the 512 dots.
    ASSERT_EQ(rotate(2, 0x2103), 0);
    from = p.sim.receivedSize();
    ASSERT_EQ(printBitmap(c), 0);
    ASSERT_TRUE(p.sim.waitFor(hex("1B 7B 00 1B 2A 21 00 02"), kWait, from));
    Bytes got = receivedSince(p, from);
    const size_t at = findIn(got, hex("1B 7B 00 1B 2A 21 00 02"));
    ASSERT_NE(at, kNone);
    // Eight bytes of commands, 512 columns of three bytes each, which is 1536, and the three bytes
    // of the feed.
    got = waitReceived(p, from, at + 8 + 1536 + 3);
    Bytes data(got.begin() + at + 8, got.begin() + at + 8 + 1536);
    Bytes expected(1536, 0);
    // Upright, the only dot is at the top left. Half a turn takes it to the last column and the
    // lower of the two rows: column 511 starts at byte 511 * 3 = 1533, and the second row is 0x40.
    expected[1533] = 0x40;
    EXPECT_EQ(data, expected);
    EXPECT_EQ(Bytes(got.begin() + at + 8 + 1536, got.begin() + at + 8 + 1536 + 3), hex("1B 4A 02"));
}

TEST_F(PrinterBitmaps, StoredBitmapsPrintFromPrintDataUntilReplaced)
{
    TcpPrinter p("127.0.4.5");
    ready(p, config(p));
    const std::wstring a = file("a.bmp", upostest::fixtureA());
    const std::wstring c = file("c.bmp", upostest::fixtureC());
    const Bytes runC = hex("1B 7B 00 1B 2A 21 08 00 80 00 00 00 00 00 00 00 00 00 00 00"
                           " 00 00 00 00 00 00 00 00 00 00 00 00 1B 4A 02");

    size_t from = p.sim.receivedSize();
    ASSERT_EQ(setBitmap(5, a), 0);
    // Bytes sent by mistake need time to arrive, or the empty result would prove nothing.
    std::this_thread::sleep_for(Ms(100));
    EXPECT_EQ(receivedSince(p, from), Bytes()) << "storing prints nothing";

    // Printed twice: the stored rows survive printing.
    for (int i = 0; i < 2; ++i) {
        from = p.sim.receivedSize();
        ASSERT_EQ(print(L"\x1b|5B"), 0);
        ASSERT_TRUE(p.sim.waitFor(kRunA, kWait, from)) << i;
    }

    // A failed store, or a number outside 1..20, leaves the slot alone.
    EXPECT_EQ(setBitmap(5, L"/nonexistent.bmp"), 106);
    EXPECT_EQ(setBitmap(0, a), 106);
    EXPECT_EQ(setBitmap(21, a), 106);
    from = p.sim.receivedSize();
    ASSERT_EQ(print(L"\x1b|5B"), 0);
    ASSERT_TRUE(p.sim.waitFor(kRunA, kWait, from));

    ASSERT_EQ(setBitmap(5, c), 0);
    from = p.sim.receivedSize();
    ASSERT_EQ(print(L"\x1b|5B"), 0);
    ASSERT_TRUE(p.sim.waitFor(runC, kWait, from));
    // The slot must hold only the new picture; the earlier one may not be printed along with it.
    EXPECT_EQ(findIn(receivedSince(p, from), kRunA), kNone);

}

TEST_F(PrinterBitmaps, ArgumentsAndLimitsAreRefusedWithNothingPrinted)
{
    TcpPrinter p("127.0.4.6");
    ready(p, config(p));
    const std::wstring a = file("a.bmp", upostest::fixtureA());
    PictureSpec tall;
    tall.width = 8;
    tall.height = 60000;
    // Scaling keeps the proportions, so at the width of 512 used below the height becomes 60000 *
    // 512 / 8 = 3,840,000 rows.
    const std::wstring tallName = file("tall.bmp", upostest::makeBmp(tall, [](int, int) { return 1u; }));
    BmpBytes narrowHead = upostest::fixtureA();
    // 62 bytes are the two headers and a colour table of two entries (14 + 40 + 8), with no pixels
    // behind them.
    narrowHead.resize(62);
    BmpBytes wideHead = narrowHead;
    // Bytes 18 to 21 of the file hold the width and bytes 22 to 25 the height. A negative height
    // marks a picture stored from the top down.
    upostest::BmpSpec::set32(wideHead, 18, 0x7FFFFFFF);
    BmpBytes topDown = narrowHead;
    upostest::BmpSpec::set32(topDown, 22, static_cast<uint32_t>(-8));
    const std::wstring wideName = file("wide.bmp", wideHead);
    const std::wstring topDownName = file("topdown.bmp", topDown);
    // 0xD800 is half of a surrogate pair. Alone it has no UTF-8 form, so no file name can be made
    // from it.
    const std::wstring badName = std::wstring(L"x") + wchar_t(0xD800) + L".bmp";

    // Only a picture that is too wide gives 114 with the extended code 206. The other rows give
    // 106, where the extended code must read 0 and not keep a value from an earlier row.
    struct {
        const char* what;
        std::wstring name;
        long width, alignment;
        long rc, ext;
    } cases[] = {
        {"alignment -4", a, -11, -4, 106, 0},
        {"width 0", a, 0, -1, 106, 0},
        {"width -5", a, -5, -1, 106, 0},
        {"wider than the line", a, 513, -1, 114, 206},
        {"beyond the line", a, 300, 300, 106, 0},
        {"empty name", L"", -11, -1, 106, 0},
        {"missing file", wide(dir.file("missing.bmp")), -11, -1, 106, 0},
        {"a folder", wide(dir.path()), -11, -1, 106, 0},
        {"name without UTF-8", badName, -11, -1, 106, 0},
        {"header too wide", wideName, -11, -1, 106, 0},
        {"header top-down", topDownName, -11, -1, 106, 0},
        {"too tall for any family", tallName, 512, -1, 106, 0},
    };
    for (const auto& c : cases) {
        const size_t from = p.sim.receivedSize();
        EXPECT_EQ(printBitmap(c.name, c.width, c.alignment), c.rc) << c.what;
        EXPECT_EQ(get("CGetResultCodeExtended"), c.ext) << c.what;
        // Storing goes through the same checks as printing and must answer with the same code. It
        // runs after the extended code has been read, so that it cannot overwrite the value under
        // test.
        EXPECT_EQ(setBitmap(1, c.name, c.width, c.alignment), c.rc) << c.what;
        expectNoBitImage(p, from, c.what);
    }

    // Centred or right aligned, a picture wider than the print line starts
    // at the edge of the paper.
    PictureSpec wide510;
    wide510.width = 510;
    wide510.height = 3;
    // Even columns are black and odd ones white over three rows, which gives E0 00 00 and 00 00 00
    // in turn.
    const std::wstring name510 = file("510.bmp", upostest::makeBmp(wide510, [](int x, int) { return x % 2u; }));
    for (long alignment : {-2L, -3L}) {
        const size_t from = p.sim.receivedSize();
        ASSERT_EQ(printBitmap(name510, -11, alignment), 0) << alignment;
        // The count FE 01 is 510, the picture alone. Measured against the 504-dot line the space
        // in front would be negative, so there are no blank columns.
        ASSERT_TRUE(p.sim.waitFor(hex("1B 7B 00 1B 2A 21 FE 01 E0 00 00 00 00 00 E0"), kWait, from)) << alignment;
    }
}

TEST_F(PrinterBitmaps, MalformedBitmapsUnderAnAddressSpaceLimit)
{
    // The address space limit applies to a whole process and is set as the hard limit too, so an
    // ordinary process cannot raise it again. A separate program keeps it away from the other
    // tests.
    EXPECT_EQ(upostest::runHelperTest(upostest::binPath("integration_printer_bitmap_helper"),
                                      "Host.MalformedBitmapsAreRefused", 300000),
              "");
}

TEST_F(PrinterBitmaps, MissingOrIncompleteHalftoningLibrary)
{
    TcpPrinter p("127.0.4.7");
    upostest::HostConfig c = config(p);
    ready(p, c);
    const std::wstring a = file("a.bmp", upostest::fixtureA());
    const BmpBytes memoryA = upostest::fixtureA();

    struct {
        const char* what;
        // The two roads use different entries of the halftoning library. One missing entry may
        // fail only its own road, and a missing library fails both.
        std::string library;
        long file, memory;
    } cases[] = {
        {"absent", dir.file("nowhere/libTarvash.so"), 106, 106},
        {"without the memory entry", library("halftone-no-ex"), 0, 106},
        {"without the file entry", library("halftone-no-file"), 106, 0},
    };
    for (const auto& k : cases) {
        // The library is exchanged while the device stays open, so each case depends on the next
        // call noticing the change.
        useLibrary(k.library);
        size_t from = p.sim.receivedSize();
        EXPECT_EQ(printBitmap(a), k.file) << k.what;
        // Storing a bitmap from a file takes the file road, so it fails or succeeds together with
        // CPrintBitmap.
        EXPECT_EQ(setBitmap(2, a), k.file) << k.what;
        if (k.file != 0)
            expectNoBitImage(p, from, k.what);
        else
            EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from)) << k.what;
        // A new offset is needed here, or the image just printed from the file would satisfy the
        // wait for the memory road.
        from = p.sim.receivedSize();
        EXPECT_EQ(printMemory(memoryA), k.memory) << k.what;
        if (k.memory != 0)
            expectNoBitImage(p, from, k.what);
        else
            EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from)) << k.what;
    }

    // Restored, both roads print again.
    useLibrary(library());
    size_t from = p.sim.receivedSize();
    EXPECT_EQ(printBitmap(a), 0);
    EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from));
    from = p.sim.receivedSize();
    EXPECT_EQ(printMemory(memoryA), 0);
    EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from));
}

TEST_F(PrinterBitmaps, HalftoningRefusalFailsBothRoads)
{
    TcpPrinter p("127.0.4.8");
    upostest::HostConfig c = config(p);
    // The value does not stop the device from being opened; it only fails the bitmaps, when they
    // are halftoned.
    c.set(L"OptionDefaultBmpHalftoneProcCtrs", L"999");
    ready(p, c);
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(printBitmap(file("a.bmp", upostest::fixtureA())), 106);
    EXPECT_EQ(printMemory(upostest::fixtureA()), 106);
    expectNoBitImage(p, from, "refused by the library");
}

TEST_F(PrinterBitmaps, FileNameOutsideAsciiUnderTheCLocale)
{
    // The process runs in the C locale, as a host may: the name must reach
    // the file system as UTF-8 all the same, and the locale stays.
    setenv("LC_ALL", "C", 1);
    ASSERT_NE(setlocale(LC_ALL, ""), nullptr);
    // Copied into a string because a later call of setlocale may overwrite the buffer it returned.
    const std::string before = setlocale(LC_ALL, nullptr);

    TcpPrinter p("127.0.4.9");
    ready(p, config(p));
    // C3 A4 is the UTF-8 form of U+00E4. The file is created under these bytes and asked for by
    // its wide name, so it is found only if the library converts the name to UTF-8.
    const std::string utf8 = "bild_\xC3\xA4.bmp";
    ASSERT_TRUE(upostest::BmpSpec::writeFile(dir.file(utf8), upostest::fixtureA()));
    const std::wstring name = wide(dir.path()) + L"/bild_\u00e4.bmp";
    const size_t from = p.sim.receivedSize();
    EXPECT_EQ(printBitmap(name), 0);
    EXPECT_EQ(waitReceived(p, from, kRunA.size()).size() >= kRunA.size(), true);
    EXPECT_EQ(findIn(receivedSince(p, from), kRunA), 0u);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
    unsetenv("LC_ALL");
}

TEST_F(PrinterBitmaps, AsynchronousBitmapCompletesOnce)
{
    TcpPrinter p("127.0.4.10");
    ready(p, config(p));
    set("CSetAsyncMode", 1);
    ASSERT_EQ(get("CGetResultCode"), 0);
    // Each asynchronous request takes the next number, so the results are checked relative to this
    // one.
    const long before = get("CGetOutputID");
    const size_t from = p.sim.receivedSize();
    ASSERT_EQ(printBitmap(file("a.bmp", upostest::fixtureA())), 0);
    EXPECT_EQ(get("CGetOutputID"), before + 1);
    ASSERT_TRUE(recorder.waitFor(1));
    // Waiting for one event does not rule out a second, so the count has to hold for a while
    // longer.
    EXPECT_TRUE(recorder.staysAt(1, 300));
    const std::vector<upostest::RecordingHost::Call> calls = recorder.calls();
    EXPECT_EQ(calls[0].kind, upostest::RecordingHost::OutputComplete);
    EXPECT_EQ(calls[0].value, before + 1);
    EXPECT_TRUE(p.sim.waitFor(kRunA, kWait, from));

    // A stored bitmap and a one-shot bitmap in flight together.
    ASSERT_EQ(setBitmap(3, file("c.bmp", upostest::fixtureC())), 0);
    recorder.clear();
    // Four rounds of two requests make eight jobs, and the stored rows must survive while the
    // one-shot images between them come and go.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(print(L"\x1b|3B"), 0);
        ASSERT_EQ(printMemory(upostest::fixtureA()), 0);
    }
    ASSERT_TRUE(recorder.waitFor(8, 30000));
    // One number for the first bitmap and eight for the loop make nine. Storing the bitmap in
    // asynchronous mode therefore used none.
    EXPECT_EQ(get("CGetOutputID"), before + 9);
}

} // namespace
} // namespace bitmaptest
