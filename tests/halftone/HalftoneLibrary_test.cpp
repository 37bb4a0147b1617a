// The halftoning library as the printer service uses it: loaded with
// dlopen, its two entry points found by name, BMP images in every depth it
// reads turned into one-bit images, its refusals, and calls from several
// threads at once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BmpPicture.h"
#include "TempDir.h"
#include "printer/HalftoneEntryPoints.h"

using upostest::BmpBytes;
using upostest::PictureSpec;

namespace {

const std::string kLib = std::string(UPOS_TEST_LIB_DIR) + "/libTarvash.so";
const std::string kNoEx = std::string(UPOS_TEST_LIB_DIR) + "/halftone-no-ex/libTarvash.so";
const std::string kNoFile = std::string(UPOS_TEST_LIB_DIR) + "/halftone-no-file/libTarvash.so";

struct Library {
    explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL))
    {
        if (handle) {
            ex = reinterpret_cast<BmpHalftoneProcessEx_fn>(dlsym(handle, HALFTONE_ENTRY_EX));
            file = reinterpret_cast<BmpHalftoneProcess_fn>(dlsym(handle, HALFTONE_ENTRY_FILE));
        }
    }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    void* handle;
    BmpHalftoneProcessEx_fn ex = nullptr;
    BmpHalftoneProcess_fn file = nullptr;
};

struct Settings {
    int method = 0;
    int contrast = 0;
    int brightness = 0;
    int threshold = 128;
};

// The output's rows from the top, '#' for black and '.' for white, read
// through its own colour table.
std::vector<std::string> picture(const BmpBytes& out)
{
    const int w = static_cast<int>(upostest::BmpSpec::get32(out.data() + 18));
    const int h = static_cast<int>(upostest::BmpSpec::get32(out.data() + 22));
    const bool setIsWhite = out[58] == 0xFF && out[54] == 0;
    const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    std::vector<std::string> rows;
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const bool set = (out[62 + stride * y + x / 8] >> (7 - x % 8)) & 1;
            row += set == setIsWhite ? '.' : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

// Runs the memory entry point; the output is cut to the reported length.
int runEx(const Library& lib, BmpBytes src, const Settings& s, BmpBytes& out, int capacity = 1 << 20)
{
    out.assign(static_cast<size_t>(capacity), 0);
    int length = capacity;
    const int rc = lib.ex(src.data(), static_cast<int>(src.size()), s.method, s.contrast, s.brightness, s.threshold,
                          out.data(), &length);
    if (rc == 0)
        out.resize(static_cast<size_t>(length));
    return rc;
}

uint32_t greyRgb(int g)
{
    return (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(g);
}

// One picture in every depth: grey levels g[x] across the rows.
BmpBytes inDepth(int bitCount, const std::vector<int>& greys, int height, bool topDown = false)
{
    PictureSpec layout;
    layout.width = static_cast<int>(greys.size());
    layout.height = height;
    layout.bitCount = bitCount;
    layout.topDown = topDown;
    if (bitCount <= 8) {
        // Palette entry i holds greys[i]; the rest stay black.
        layout.palette.assign(static_cast<size_t>(1) << bitCount, 0);
        for (size_t i = 0; i < greys.size(); ++i)
            layout.palette[i] = greyRgb(greys[i]);
        if (bitCount == 1)
            return upostest::makeBmp(layout, [&](int x, int) { return greys[x] == 255 ? 1u : 0u; });
        return upostest::makeBmp(layout, [](int x, int) { return static_cast<uint32_t>(x); });
    }
    return upostest::makeBmp(layout, [&](int x, int) { return greyRgb(greys[x]); });
}

std::set<std::string> dynamicSymbols(const std::string& lib)
{
    std::set<std::string> names;
    const std::string cmd = "nm -D --defined-only '" + lib + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        const size_t sp = line.rfind(' ');
        if (sp != std::string::npos)
            names.insert(line.substr(sp + 1));
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return names;
}

TEST(HalftoneLibrary, ExportsItsEntryPointsOnly)
{
    struct {
        const std::string& path;
        std::set<std::string> names;
    } builds[] = {{kLib, {HALFTONE_ENTRY_EX, HALFTONE_ENTRY_FILE}},
                  {kNoEx, {HALFTONE_ENTRY_FILE}},
                  {kNoFile, {HALFTONE_ENTRY_EX}}};
    for (const auto& b : builds) {
        EXPECT_EQ(dynamicSymbols(b.path), b.names) << b.path;
        Library lib(b.path);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        EXPECT_EQ(lib.ex != nullptr, b.names.count(HALFTONE_ENTRY_EX) == 1) << b.path;
        EXPECT_EQ(lib.file != nullptr, b.names.count(HALFTONE_ENTRY_FILE) == 1) << b.path;
    }
}

TEST(HalftoneLibrary, OutputIsACompleteOneBitImage)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    PictureSpec layout;
    layout.width = 10;
    layout.height = 3;
    layout.bitCount = 24;
    layout.xPelsPerMeter = 2835;
    layout.yPelsPerMeter = 3937;
    const BmpBytes src = upostest::makeBmp(layout, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });

    // Nothing past the image is written: the rest of the buffer keeps its bytes.
    BmpBytes out(200, 0xAA);
    int length = static_cast<int>(out.size());
    BmpBytes copy = src;
    ASSERT_EQ(lib.ex(copy.data(), static_cast<int>(copy.size()), 0, 0, 0, 128, out.data(), &length), 0);
    EXPECT_EQ(copy, src);
    ASSERT_EQ(length, 74);
    for (size_t i = 74; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAA) << i;
    out.resize(74);

    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 2), 74u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 6), 0u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 10), 62u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 14), 40u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 18), 10u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 22), 3u);
    EXPECT_EQ(upostest::BmpSpec::get16(out.data() + 26), 1u);
    EXPECT_EQ(upostest::BmpSpec::get16(out.data() + 28), 1u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 30), 0u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 34), 12u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 38), 2835u);
    EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 42), 3937u);
    // Black, then white: a set bit is white.
    EXPECT_EQ(BmpBytes(out.begin() + 54, out.begin() + 62), (BmpBytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
    // Bottom row first; bits past the width and the padding are 0.
    EXPECT_EQ(BmpBytes(out.begin() + 62, out.end()),
              (BmpBytes{0x55, 0x40, 0, 0, 0xAA, 0x80, 0, 0, 0x55, 0x40, 0, 0}));
    EXPECT_EQ(picture(out), (std::vector<std::string>{"#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#."}));
}

TEST(HalftoneLibrary, ThresholdIsExactInEveryDepth)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    // Grey levels on both sides of 128 that survive 16-bit colour as well.
    const std::vector<int> greys = {0, 64, 120, 136, 200, 255};
    const std::string expected = "###...";
    struct {
        int bitCount;
        bool topDown;
    } depths[] = {{4, false}, {8, false}, {16, false}, {24, false}, {32, false}, {24, true}, {8, true}};
    for (const auto& d : depths) {
        BmpBytes out;
        ASSERT_EQ(runEx(lib, inDepth(d.bitCount, greys, 3, d.topDown), Settings(), out), 0) << d.bitCount;
        EXPECT_EQ(upostest::BmpSpec::get32(out.data() + 22), 3u) << "the output is bottom-up with a positive height";
        EXPECT_EQ(picture(out), std::vector<std::string>(3, expected)) << d.bitCount << " top-down " << d.topDown;
    }

    // A top-down picture keeps its top at the top.
    PictureSpec layout;
    layout.width = 2;
    layout.height = 2;
    layout.bitCount = 24;
    layout.topDown = true;
    BmpBytes out;
    ASSERT_EQ(runEx(lib, upostest::makeBmp(layout, [](int x, int y) { return x == 0 && y == 0 ? 0u : 0xFFFFFFu; }),
                    Settings(), out),
              0);
    EXPECT_EQ(picture(out), (std::vector<std::string>{"#.", ".."}));

    // One-bit sources in either table order, and the exact edge of the threshold.
    for (const bool whiteFirst : {false, true}) {
        PictureSpec one;
        one.width = 4;
        one.height = 1;
        one.palette = whiteFirst ? std::vector<uint32_t>{0xFFFFFF, 0} : std::vector<uint32_t>{0, 0xFFFFFF};
        const BmpBytes src = upostest::makeBmp(one, [&](int x, int) { return (x % 2 == 0) == whiteFirst ? 1u : 0u; });
        ASSERT_EQ(runEx(lib, src, Settings(), out), 0);
        EXPECT_EQ(picture(out), std::vector<std::string>{"#.#."}) << whiteFirst;
        EXPECT_EQ(out[54], 0) << "memory road: always black, white";
    }
    struct {
        int grey;
        int threshold;
        char dot;
    } edges[] = {{128, 127, '.'}, {128, 128, '#'}, {129, 128, '.'}, {0, 0, '#'}, {255, 254, '.'}, {255, 255, '#'}};
    for (const auto& e : edges) {
        Settings s;
        s.threshold = e.threshold;
        ASSERT_EQ(runEx(lib, inDepth(24, {e.grey}, 1), s, out), 0);
        EXPECT_EQ(picture(out)[0][0], e.dot) << e.grey << " at " << e.threshold;
    }
}

TEST(HalftoneLibrary, ThresholdFollowsTheGreyLevelOnAnyWidth)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    // Random colours, wide and narrow rows: every pixel is white exactly
    // when its grey level after contrast and brightness is above the
    // threshold.
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFFu;
    };
    struct {
        int contrast, brightness, threshold;
    } settings[] = {{0, 0, 128}, {0, 0, 0}, {0, 0, 254}, {100, -30, 90}, {-200, 40, 140}, {255, 255, 255}};
    for (int bitCount : {24, 32}) {
        for (int width : {1, 7, 15, 16, 17, 37, 64, 100}) {
            PictureSpec layout;
            layout.width = width;
            layout.height = 3;
            layout.bitCount = bitCount;
            std::vector<uint32_t> colours(static_cast<size_t>(width) * 3);
            for (uint32_t& c : colours)
                c = next();
            const BmpBytes src = upostest::makeBmp(layout, [&](int x, int y) { return colours[y * width + x]; });
            for (const auto& k : settings) {
                Settings s;
                s.contrast = k.contrast;
                s.brightness = k.brightness;
                s.threshold = k.threshold;
                BmpBytes out;
                ASSERT_EQ(runEx(lib, src, s, out), 0);
                const std::vector<std::string> rows = picture(out);
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const uint32_t c = colours[y * width + x];
                        const int grey =
                            static_cast<int>(((c >> 16) * 19595u + ((c >> 8) & 255) * 38470u + (c & 255) * 7471u + 32768u) >> 16);
                        int adjusted = 128 + (grey - 128) * (255 + k.contrast) / 255 + k.brightness;
                        adjusted = adjusted < 0 ? 0 : adjusted > 255 ? 255 : adjusted;
                        ASSERT_EQ(rows[y][x], adjusted > k.threshold ? '.' : '#')
                            << bitCount << " bits, width " << width << ", pixel " << x << "," << y << ", threshold "
                            << k.threshold;
                    }
                }
            }
        }
    }
}

TEST(HalftoneLibrary, GreyWeightsContrastAndBrightness)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    // Red, green and blue weigh 0.299, 0.587 and 0.114: grey 76, 150, 29.
    struct {
        uint32_t rgb;
        int contrast, brightness, threshold;
        char dot;
    } rows[] = {
        {0xFF0000, 0, 0, 75, '.'},   {0xFF0000, 0, 0, 76, '#'},   {0x00FF00, 0, 0, 149, '.'},
        {0x00FF00, 0, 0, 150, '#'},  {0x0000FF, 0, 0, 28, '.'},   {0x0000FF, 0, 0, 29, '#'},
        {0x646464, 0, 29, 128, '.'}, {0x646464, 0, 28, 128, '#'}, {0xFFFFFF, 0, -255, 0, '#'},
        {0x000000, 0, 255, 254, '.'}, {0xA0A0A0, -255, 0, 128, '#'}, {0x8C8C8C, 255, 0, 151, '.'},
        {0x8C8C8C, 255, 0, 152, '#'}, {0x747474, 255, 0, 103, '.'}, {0x747474, 255, 0, 104, '#'},
    };
    for (const auto& r : rows) {
        PictureSpec layout;
        layout.width = 1;
        layout.height = 1;
        layout.bitCount = 24;
        Settings s;
        s.contrast = r.contrast;
        s.brightness = r.brightness;
        s.threshold = r.threshold;
        BmpBytes out;
        ASSERT_EQ(runEx(lib, upostest::makeBmp(layout, [&](int, int) { return r.rgb; }), s, out), 0);
        EXPECT_EQ(picture(out)[0][0], r.dot) << std::hex << r.rgb << std::dec << " c " << r.contrast << " b "
                                             << r.brightness << " t " << r.threshold;
    }
}

int whiteCount(const std::vector<std::string>& rows, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.';
    return n;
}

TEST(HalftoneLibrary, DitherMethodsSpreadGreyAndKeepBlackAndWhite)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    const int side = 48;
    auto uniform = [&](int g) {
        PictureSpec layout;
        layout.width = side;
        layout.height = side;
        layout.bitCount = 24;
        return upostest::makeBmp(layout, [g](int, int) { return greyRgb(g); });
    };
    for (int method = 1; method <= 3; ++method) {
        for (int threshold : {0, 128, 255}) {
            Settings s;
            s.method = method;
            s.threshold = threshold;
            BmpBytes out;
            ASSERT_EQ(runEx(lib, uniform(255), s, out), 0);
            EXPECT_EQ(whiteCount(picture(out), 0, 0, side, side), side * side) << method << " " << threshold;
            ASSERT_EQ(runEx(lib, uniform(0), s, out), 0);
            EXPECT_EQ(whiteCount(picture(out), 0, 0, side, side), 0) << method << " " << threshold;
        }
    }

    // Mid grey: 5 of every 3 x 3 and 8 of every 4 x 4 cells are white, in a
    // pattern that repeats; the threshold alone would make it all black.
    Settings s;
    BmpBytes out;
    ASSERT_EQ(runEx(lib, uniform(128), s, out), 0);
    EXPECT_EQ(whiteCount(picture(out), 0, 0, side, side), 0);
    s.method = 1;
    ASSERT_EQ(runEx(lib, uniform(128), s, out), 0);
    std::vector<std::string> rows = picture(out);
    for (int y = 0; y + 3 <= side; y += 3)
        for (int x = 0; x + 3 <= side; x += 3)
            ASSERT_EQ(whiteCount(rows, x, y, 3, 3), 5) << x << "," << y;
    EXPECT_EQ(rows[0].substr(0, 3), rows[0].substr(3, 3));
    s.method = 2;
    ASSERT_EQ(runEx(lib, uniform(128), s, out), 0);
    rows = picture(out);
    for (int y = 0; y < side; y += 4)
        for (int x = 0; x < side; x += 4)
            ASSERT_EQ(whiteCount(rows, x, y, 4, 4), 8) << x << "," << y;

    // Error diffusion keeps the mean: a quarter grey is about a quarter white.
    s.method = 3;
    for (int g : {64, 128, 192}) {
        ASSERT_EQ(runEx(lib, uniform(g), s, out), 0);
        const double white = whiteCount(picture(out), 0, 0, side, side) / double(side * side);
        EXPECT_NEAR(white, g / 255.0, 0.02) << g;
    }
}

TEST(HalftoneLibrary, RefusesWhatItCannotReadAndWritesNothing)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    const BmpBytes good = inDepth(24, {0, 255, 0}, 2);
    auto with = [&](size_t at, uint32_t v, bool sixteen = false) {
        BmpBytes b = good;
        if (sixteen)
            upostest::setU16(b, at, static_cast<uint16_t>(v));
        else
            upostest::BmpSpec::set32(b, at, v);
        return b;
    };
    BmpBytes notBm = good;
    notBm[1] = 'A';
    struct Case {
        const char* what;
        BmpBytes src;
        int size; // -1: the image's size
        Settings settings;
        int capacity;
    };
    const int needed = 62 + 4 * 2;
    auto settings = [](int m, int c, int b, int t) {
        Settings s;
        s.method = m;
        s.contrast = c;
        s.brightness = b;
        s.threshold = t;
        return s;
    };
    const Case cases[] = {
        {"method -1", good, -1, settings(-1, 0, 0, 128), 4096},
        {"method 4", good, -1, settings(4, 0, 0, 128), 4096},
        {"contrast 256", good, -1, settings(0, 256, 0, 128), 4096},
        {"contrast -256", good, -1, settings(0, -256, 0, 128), 4096},
        {"brightness 256", good, -1, settings(0, 0, 256, 128), 4096},
        {"brightness -256", good, -1, settings(0, 0, -256, 128), 4096},
        {"threshold -1", good, -1, settings(0, 0, 0, -1), 4096},
        {"threshold 256", good, -1, settings(0, 0, 0, 256), 4096},
        {"not BM", notBm, -1, Settings(), 4096},
        {"compressed", with(30, 1), -1, Settings(), 4096},
        {"2 bits", with(28, 2, true), -1, Settings(), 4096},
        {"0 bits", with(28, 0, true), -1, Settings(), 4096},
        {"width 0", with(18, 0), -1, Settings(), 4096},
        {"width too large", with(18, (1u << 20) + 1), -1, Settings(), 4096},
        {"height 0", with(22, 0), -1, Settings(), 4096},
        {"info header 12", with(14, 12), -1, Settings(), 4096},
        {"info header past the end", with(14, 0x7FFFFFF0), -1, Settings(), 4096},
        {"pixels past the end", good, static_cast<int>(good.size()) - 1, Settings(), 4096},
        {"pixels offset past the end", with(10, 0xFFFFFFF0u), -1, Settings(), 4096},
        {"tall image", with(22, 0x7FFFFFFF), -1, Settings(), 4096},
        {"too little room", good, -1, Settings(), needed - 1},
        {"no room", good, -1, Settings(), 0},
        {"header only", good, 53, Settings(), 4096},
        {"no size", good, 0, Settings(), 4096},
    };
    for (const Case& c : cases) {
        BmpBytes src = c.src;
        BmpBytes out(4096, 0xAA);
        int length = c.capacity;
        const int size = c.size < 0 ? static_cast<int>(src.size()) : c.size;
        EXPECT_NE(lib.ex(src.data(), size, c.settings.method, c.settings.contrast, c.settings.brightness,
                         c.settings.threshold, out.data(), &length),
                  0)
            << c.what;
        EXPECT_EQ(length, c.capacity) << c.what;
        EXPECT_EQ(out, BmpBytes(4096, 0xAA)) << c.what;
    }
    // Exactly enough room is enough.
    BmpBytes out;
    EXPECT_EQ(runEx(lib, good, Settings(), out, needed), 0);

    BmpBytes src = good;
    BmpBytes dst(4096, 0);
    int length = 4096;
    EXPECT_NE(lib.ex(nullptr, 100, 0, 0, 0, 128, dst.data(), &length), 0);
    EXPECT_NE(lib.ex(src.data(), static_cast<int>(src.size()), 0, 0, 0, 128, nullptr, &length), 0);
    EXPECT_NE(lib.ex(src.data(), static_cast<int>(src.size()), 0, 0, 0, 128, dst.data(), nullptr), 0);
}

TEST(HalftoneLibrary, FileRoadReadsTheNamedFile)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.file);
    upostest::TempDir dir("upos-halftone");
    const BmpBytes colour = inDepth(24, {0, 136, 255, 64, 200}, 3);
    const std::string name = dir.file("bild_\xC3\xA4.bmp");
    ASSERT_TRUE(upostest::BmpSpec::writeFile(name, colour));

    // The same image as the memory road; nothing written past its end.
    BmpBytes fromMemory;
    ASSERT_EQ(runEx(lib, colour, Settings(), fromMemory), 0);
    BmpBytes out(200, 0xAA);
    int length = static_cast<int>(colour.size());
    ASSERT_EQ(lib.file(name.c_str(), 0, 0, 0, 128, out.data(), &length), 0);
    ASSERT_EQ(length, static_cast<int>(fromMemory.size()));
    EXPECT_EQ(BmpBytes(out.begin(), out.begin() + length), fromMemory);
    for (size_t i = static_cast<size_t>(length); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAA) << i;

    // A one-bit file that comes white, black goes back that way, bit 0 white.
    const std::string b = dir.file("b.bmp");
    ASSERT_TRUE(upostest::BmpSpec::writeFile(b, upostest::fixtureB()));
    out.assign(200, 0);
    length = 70;
    ASSERT_EQ(lib.file(b.c_str(), 0, 0, 0, 128, out.data(), &length), 0);
    ASSERT_EQ(length, 70);
    out.resize(70);
    EXPECT_EQ(BmpBytes(out.begin() + 54, out.end()),
              (BmpBytes{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x0F, 0, 0, 0, 0xF0, 0, 0, 0}));
    EXPECT_EQ(picture(out), (std::vector<std::string>{"####....", "....####"}));
    // Black, white stays black, white.
    const std::string a = dir.file("a.bmp");
    ASSERT_TRUE(upostest::BmpSpec::writeFile(a, upostest::fixtureA()));
    out.assign(200, 0);
    length = 70;
    ASSERT_EQ(lib.file(a.c_str(), 0, 0, 0, 128, out.data(), &length), 0);
    out.resize(70);
    EXPECT_EQ(BmpBytes(out.begin() + 54, out.end()),
              (BmpBytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0}));

    // Refusals: missing file, a folder, a file of another size than the
    // caller saw, bad settings.
    struct {
        std::string path;
        int length;
        int method;
    } refused[] = {{dir.file("missing.bmp"), 70, 0}, {dir.path(), 70, 0}, {a, 71, 0}, {a, 70, 9}};
    for (const auto& r : refused) {
        out.assign(200, 0xAA);
        length = r.length;
        EXPECT_NE(lib.file(r.path.c_str(), r.method, 0, 0, 128, out.data(), &length), 0) << r.path;
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(out, BmpBytes(200, 0xAA)) << r.path;
    }
    EXPECT_NE(lib.file(nullptr, 0, 0, 0, 128, out.data(), &length), 0);
    EXPECT_NE(lib.file(a.c_str(), 0, 0, 0, 128, nullptr, &length), 0);
    EXPECT_NE(lib.file(a.c_str(), 0, 0, 0, 128, out.data(), nullptr), 0);
}

TEST(HalftoneLibrary, CallsFromSeveralThreadsDoNotMeet)
{
    Library lib(kLib);
    ASSERT_TRUE(lib.ex);
    std::vector<BmpBytes> sources;
    std::vector<BmpBytes> expected;
    for (int t = 0; t < 4; ++t) {
        PictureSpec layout;
        layout.width = 40 + t;
        layout.height = 30;
        layout.bitCount = 24;
        sources.push_back(
            upostest::makeBmp(layout, [t](int x, int y) { return greyRgb((x * 7 + y * 13 + t * 31) % 256); }));
        Settings s;
        s.method = t;
        BmpBytes out;
        ASSERT_EQ(runEx(lib, sources.back(), s, out), 0);
        expected.push_back(out);
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            Settings s;
            s.method = t;
            for (int i = 0; i < 50; ++i) {
                BmpBytes out;
                if (runEx(lib, sources[t], s, out, 8192) != 0 || out != expected[t])
                    ++mismatches[t];
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
