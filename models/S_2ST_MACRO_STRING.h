#pragma once

#include "S_2ST_TEXT.h"

// Macro number and text of a 2ST escape; 9999 = not given.
struct S_2ST_MACRO_STRING {
    int n = 9999;
    S_2ST_TEXT<100> text;
};
