#pragma once
#include <string>

namespace psim {

// What the simulated printer speaks. The kiosk printers differ only in the
// length of their automatic status message (4 or 8 bytes).
enum class Family { Receipt, Kiosk4, Kiosk8 };

inline bool isKiosk(Family f) { return f != Family::Receipt; }

// "receipt" (or any "OLM-..." model), "kiosk"/"kiosk4"/"WY-Halvo",
// "kiosk8"/"WY-Vimba", in any letter case; false for anything else.
bool parseFamily(const std::string& text, Family& out);
const char* familyName(Family f);

}  // namespace psim
