#pragma once

#include "S_2ST_BACK_IMAGE.h"
#include "S_2ST_MACRO_STRING.h"
#include "S_2ST_THREE_MSG_FORMAT.h"
#include "S_2ST_THREE_MSG_STRING.h"

// Parameters of one 2ST escape sequence as the print-data parser reads
// them; every int is 9999 until the sequence gives it.
struct S_2ST_ESC {
    int n[3] = {9999, 9999, 9999};
    S_2ST_THREE_MSG_FORMAT threeMsgFormat;
    S_2ST_THREE_MSG_STRING threeMsgString;
    S_2ST_BACK_IMAGE backImage;
    S_2ST_MACRO_STRING macroString;
    int param1 = 9999;
    int param2 = 9999;
};
