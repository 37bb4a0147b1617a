#pragma once

// Layout parameters of a three-message 2ST escape; 9999 = not given.
struct S_2ST_THREE_MSG_FORMAT {
    int n[3] = {9999, 9999, 9999};
};
