#pragma once

#include <string>

// Texts of the six 2ST message positions. Each text is kept at exactly
// TextLength characters, padded with zero characters, so its visible part
// ends at the first zero.
struct DPMODE_ESC_2_4_X_Y_TEXT {
    static const std::size_t TextLength = 100;

    int x[3];
    int y[2];
    std::wstring text[3][2];

    DPMODE_ESC_2_4_X_Y_TEXT() { SetDataInit(); }

    void SetDataInit()
    {
        for (int& v : x)
            v = -1;
        for (int& v : y)
            v = -1;
        for (auto& row : text)
            for (std::wstring& t : row)
                t.resize(TextLength, L'\0');
    }
};
