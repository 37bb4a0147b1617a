#include "MCodePageTable.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "MCodePage.h"

namespace {

// Code pages whose tables are kept; more than a process ever uses.
const int kSlots = 64;

struct Slot {
    std::atomic<int> codePage{0};
    std::atomic<const MCodePageTable*> table{nullptr};
};

Slot g_slots[kSlots];
// Slots filled so far; a slot is complete before it is counted.
std::atomic<int> g_used{0};

std::mutex& buildLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

} // namespace

const MCodePageTable* MCodePageTable::get(int codePage)
{
    int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
        if (g_slots[i].codePage.load(std::memory_order_relaxed) == codePage)
            return g_slots[i].table.load(std::memory_order_relaxed);

    // First use of this code page: taken once, never on later conversions.
    std::lock_guard<std::mutex> hold(buildLock());
    used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
        if (g_slots[i].codePage.load(std::memory_order_relaxed) == codePage)
            return g_slots[i].table.load(std::memory_order_relaxed);
    MCodePageTable* table = new MCodePageTable(codePage);
    if (!table->m_singleByte) {
        delete table;
        table = nullptr;
    }
    if (used < kSlots) {
        g_slots[used].codePage.store(codePage, std::memory_order_relaxed);
        g_slots[used].table.store(table, std::memory_order_relaxed);
        g_used.store(used + 1, std::memory_order_release);
    } else if (table) {
        // No room to keep it: the full conversion serves this code page.
        delete table;
        table = nullptr;
    }
    return table;
}

MCodePageTable::MCodePageTable(int codePage) : m_singleByte(false)
{
    std::fill(m_ascii, m_ascii + 0x80, static_cast<int16_t>(-1));
    char name[64];
    std::snprintf(name, sizeof name, "CP%d", codePage);
    iconv_t decoder = iconv_open("UCS-4LE", name);
    if (decoder == reinterpret_cast<iconv_t>(-1))
        return;

    // What each byte stands for. A byte that only begins a character makes
    // the code page a multi-byte one, which gets no table.
    std::vector<uint32_t> characters;
    for (int b = 0; b < 256; ++b) {
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {static_cast<char>(b)};
        unsigned char out[8];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        if (iconv(decoder, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
            if (errno == EINVAL) {
                iconv_close(decoder);
                return;
            }
            continue; // a byte the code page leaves unassigned
        }
        if (sizeof out - ol != 4)
            continue;
        characters.push_back(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24));
    }
    iconv_close(decoder);

    // Each character's byte is what the full conversion itself makes of it,
    // so the table can never disagree with it.
    for (uint32_t c : characters) {
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF)
            continue;
        const wchar_t w = static_cast<wchar_t>(c);
        char units[4];
        const int k = MCodePage::toUtf16(&w, static_cast<int>(sizeof w), units, sizeof units);
        if (k <= 0)
            continue;
        char* result = nullptr;
        const int count = MCodePage::encode(codePage, units, k, &result);
        if (count == 1) {
            const unsigned char byte = static_cast<unsigned char>(result[0]);
            if (c < 0x80)
                m_ascii[c] = byte;
            else
                m_others.emplace_back(c, byte);
        }
        delete[] result;
    }
    std::sort(m_others.begin(), m_others.end());
    m_others.erase(std::unique(m_others.begin(), m_others.end(),
                               [](const std::pair<uint32_t, unsigned char>& a,
                                  const std::pair<uint32_t, unsigned char>& b) { return a.first == b.first; }),
                   m_others.end());
    m_singleByte = true;
}

int MCodePageTable::lookup(uint32_t c) const
{
    if (c < 0x80)
        return -1;
    auto it = std::lower_bound(m_others.begin(), m_others.end(), std::make_pair(c, static_cast<unsigned char>(0)));
    if (it != m_others.end() && it->first == c)
        return it->second;
    return -1;
}

bool MCodePageTable::convert(const wchar_t* text, int n, unsigned char* out) const
{
    for (int i = 0; i < n; ++i) {
        const int b = byteOf(static_cast<uint32_t>(text[i]));
        if (b < 0)
            return false;
        out[i] = static_cast<unsigned char>(b);
    }
    return true;
}
