#pragma once

// Attribute codes of the six 2ST message positions (three columns, two
// rows); -1 = not set.
struct DPMODE_ESC_2_3_X_Y_Z {
    int x[3];
    int y[2];
    int z[3][2];

    DPMODE_ESC_2_3_X_Y_Z() { SetDataInit(); }

    void SetDataInit()
    {
        for (int& v : x)
            v = -1;
        for (int& v : y)
            v = -1;
        for (auto& row : z)
            for (int& v : row)
                v = -1;
    }
};
