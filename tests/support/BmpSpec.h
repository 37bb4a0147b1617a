#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace upostest {

// A BMP file image described field by field, for the image tests. The
// defaults make a valid bottom-up image of the image library's layout;
// tests bend single fields to make it malformed.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint16_t type = 0x4D42;
    uint32_t headerSize = 40; // fewer than 40 truncates the info header, more pads it with 0
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 2835;
    int32_t yPelsPerMeter = 2835;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    bool customTable = false;  // table as given, else the default one
    std::vector<uint8_t> table; // raw entries, 4 bytes each
    bool customRows = false;   // rows as given, else |height| x stride of a pattern
    std::vector<uint8_t> rows;
    std::vector<uint8_t> trailing; // bytes behind the rows
    bool customSize = false;   // bfSize as given, else the image's length
    uint32_t bfSize = 0;
    bool customOffBits = false;
    uint32_t offBits = 0;

    static uint32_t stride(int32_t w, int bitCount)
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(w < 0 ? 0 : w) * bitCount + 31) / 32 * 4);
    }
    uint32_t rowStride() const { return stride(width, bits); }
    uint32_t rowCount() const { return static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height); }

    // 1 bit: black, white; 2 to 8 bits: a grey ramp; others: none.
    std::vector<uint8_t> tableBytes() const
    {
        if (customTable)
            return table;
        std::vector<uint8_t> t;
        if (bits == 1) {
            t = {0, 0, 0, 0, 255, 255, 255, 0};
        } else if (bits >= 2 && bits <= 8) {
            const int n = 1 << bits;
            for (int i = 0; i < n; ++i) {
                const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
                t.insert(t.end(), {v, v, v, 0});
            }
        }
        return t;
    }

    std::vector<uint8_t> rowBytes() const
    {
        if (customRows)
            return rows;
        std::vector<uint8_t> r(static_cast<size_t>(rowStride()) * rowCount());
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<uint8_t>(i * 37 + 11);
        return r;
    }

    std::vector<uint8_t> bytes() const
    {
        const std::vector<uint8_t> t = tableBytes();
        const std::vector<uint8_t> r = rowBytes();
        std::vector<uint8_t> info;
        put32(info, 40);
        put32(info, static_cast<uint32_t>(width));
        put32(info, static_cast<uint32_t>(height));
        put16(info, 1);
        put16(info, bits);
        put32(info, compression);
        put32(info, sizeImage);
        put32(info, static_cast<uint32_t>(xPelsPerMeter));
        put32(info, static_cast<uint32_t>(yPelsPerMeter));
        put32(info, clrUsed);
        put32(info, clrImportant);
        info.resize(headerSize, 0);
        if (headerSize >= 4)
            set32(info, 0, headerSize);
        else
            info.clear();

        std::vector<uint8_t> out;
        const uint32_t total = static_cast<uint32_t>(14 + info.size() + t.size() + r.size());
        put16(out, type);
        put32(out, customSize ? bfSize : total);
        put16(out, 0);
        put16(out, 0);
        put32(out, customOffBits ? offBits : static_cast<uint32_t>(14 + info.size() + t.size()));
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), t.begin(), t.end());
        out.insert(out.end(), r.begin(), r.end());
        out.insert(out.end(), trailing.begin(), trailing.end());
        return out;
    }

    static void put16(std::vector<uint8_t>& v, uint32_t x)
    {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    static void put32(std::vector<uint8_t>& v, uint32_t x)
    {
        put16(v, x & 0xFFFF);
        put16(v, x >> 16);
    }
    static void set32(std::vector<uint8_t>& v, size_t at, uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
    static uint32_t get16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
    static uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

    static bool writeFile(const std::string& path, const std::vector<uint8_t>& data)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
        return std::fclose(f) == 0 && ok;
    }
};

} // namespace upostest
