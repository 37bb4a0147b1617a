#pragma once

#include <string>

namespace fuzz {

// Reports the broken property and aborts, which the fuzzer records as a
// crash together with the input.
[[noreturn]] void fail(const char* what, const char* file, int line);

// A fresh folder under the system's temporary folder; aborts when none can
// be made, since the target would otherwise write into the product paths.
std::string makeTempFolder(const char* prefix);

// Removes a folder made by makeTempFolder and everything in it.
void removeTree(const std::string& folder);

} // namespace fuzz

#define FUZZ_CHECK(cond, what)                          \
    do {                                                \
        if (!(cond))                                    \
            ::fuzz::fail((what), __FILE__, __LINE__);   \
    } while (0)
