#pragma once

#include "S_2ST_TEXT.h"

// Position and text of one 2ST message; 9999 = not given.
struct S_2ST_THREE_MSG_STRING {
    int n[2] = {9999, 9999};
    S_2ST_TEXT<100> text;
};
