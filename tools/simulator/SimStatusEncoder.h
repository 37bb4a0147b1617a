#pragma once
// Builds the printer's status bytes from its state. No I/O.
#include "SimState.h"
#include "SimBytes.h"
#include "SimFamily.h"

namespace psim {

class SimStatusEncoder {
 public:
  // Receipt automatic status: 4 bytes, framing 0x10 in byte 0.
  static Bytes receiptAutomatic(const SimState& s);
  // Receipt reply to 10 04 01: framing 0x12, drawer pin 0x04, offline 0x08.
  static Bytes receiptRealTime(const SimState& s);
  // Receipt reply to 1D 72 01: near end 0x03, paper end 0x0C.
  static Bytes receiptPaperStatus(const SimState& s);
  // Kiosk automatic status: 4 bytes, or 8 when eight is set.
  static Bytes kioskAutomatic(const SimState& s, bool eight);
  // Kiosk one-byte replies carry bit 6, which no kiosk status message starts with.
  static Bytes kioskReply();
  static Bytes automatic(Family f, const SimState& s);
};

}  // namespace psim
