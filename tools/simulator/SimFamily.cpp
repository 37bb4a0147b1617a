/*
 * Converts between printer families and their text names; the parser accepts several aliases, and
 * each name produced for a family parses back to it.
 */
#include "SimFamily.h"

#include <algorithm>
#include <cctype>

namespace psim {

bool parseFamily(const std::string& text, Family& out) {
  std::string t = text;
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  // Finding "olm" at position 0 is a prefix test, so "OLM-x" passes once lowered. When nothing
  // matches, out keeps its earlier value.
  if (t == "receipt" || t.rfind("olm", 0) == 0) {
    out = Family::Receipt;
  } else if (t == "kiosk" || t == "kiosk4" || t == "wy-halvo") {
    out = Family::Kiosk4;
  } else if (t == "kiosk8" || t == "wy-vimba") {
    out = Family::Kiosk8;
  } else {
    return false;
  }
  return true;
}

const char* familyName(Family f) {
  switch (f) {
    case Family::Receipt: return "receipt";
    case Family::Kiosk4: return "kiosk4";
    case Family::Kiosk8: return "kiosk8";
  }
  return "?";
}

}  // namespace psim
