#pragma once

#include "S_2ST_TEXT.h"

// Predefined back image of a 2ST escape: number and file name; 9999 = not given.
struct S_2ST_BACK_IMAGE {
    int n = 9999;
    S_2ST_TEXT<260> fileName;
};
