#pragma once

// The host's three callbacks of one service, in the order the host glue lays
// them out. Any of them may be null: the host never registered it.
extern "C" {

typedef void (*SueCallback)(long status);
typedef void (*OceCallback)(long outputId);
typedef void (*EeCallback)(long resultCode, long resultCodeExtended, long errorLocus, long* errorResponse);

struct __EventStruct {
    SueCallback Sue;  // status update
    OceCallback Oce;  // output complete
    EeCallback Ee;    // error; the host may change *errorResponse
};

}
