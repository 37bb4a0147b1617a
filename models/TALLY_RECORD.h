#pragma once

#include <string>

// One usage counter of a kiosk printer: its name and its value as the
// counter file shows them.
struct TALLY_RECORD {
    std::string name;
    std::string value;
};
