#pragma once

#include "MStringCmp.h"

namespace mutil {

// The order of every wide-keyed map and set: keys that differ only in
// letter case are one key.
class MStringCmpNoCase : public MStringCmp {
public:
    MStringCmpNoCase() : MStringCmp(1) {}
};

} // namespace mutil
