#include "DevCond.h"

const DevCond DevCond::OK(0);
const DevCond DevCond::ErrorOffline(1);
const DevCond DevCond::Busy(2);
const DevCond DevCond::Offline(3);
