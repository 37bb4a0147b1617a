#pragma once

#include <string>

// The 40-line receipt the end-to-end benchmarks print: a header in double
// size and bold, 36 item lines with right-aligned prices, a total, a feed
// and a cut.
inline std::wstring receipt40()
{
    std::wstring t = L"\x1b|cA\x1b|4C\x1b|bCCORNER SHOP\n\x1b|N\x1b|cA12 Market Street\n";
    for (int i = 0; i < 36; ++i)
        t += L"Item " + std::to_wstring(i) + L"\x1b|rA" + std::to_wstring(1 + i) + L".50\n";
    t += L"\x1b|bCTOTAL\x1b|rA684.00\n\x1b|uCThank you!\n\x1b|3lF\x1b|fP";
    return t;
}
