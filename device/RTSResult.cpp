#include "RTSResult.h"

const RTSResult RTSResult::OK(0, L"OK");
const RTSResult RTSResult::WriteError(1, L"Write Error");
const RTSResult RTSResult::NoDataError(2, L"No Data Error");
const RTSResult RTSResult::BadDataError(3, L"Bad Data Error");
