/*
 * Packs the printer's condition into status bytes by setting bits over a fixed starting value.
 * Nothing is kept between calls, so equal states give equal bytes. The family decides which
 * automatic layout is used, and the one-byte receipt replies repeat some bits of the automatic
 * message.
 */
#include "SimStatusEncoder.h"

namespace psim {

Bytes SimStatusEncoder::receiptAutomatic(const SimState& s) {
  // A default state gives 14 00 00 00, because a shut drawer with default wiring reads as pin
  // high.
  std::uint8_t b0 = 0x10;
  if (s.asbBit0) b0 |= 0x01;
  if (s.drawerPinHigh()) b0 |= 0x04;
  if (s.offline) b0 |= 0x08;
  if (s.coverOpen) b0 |= 0x20;
  if (s.feedButton) b0 |= 0x40;
  std::uint8_t b1 = 0;
  if (s.cutterError) b1 |= 0x08;
  if (s.unrecoverableError) b1 |= 0x20;
  if (s.autoRecoverableError) b1 |= 0x40;
  std::uint8_t b2 = 0;
  // The two paper flags are independent; with both set this byte is 0x0F.
  if (s.paperNearEnd) b2 |= 0x03;
  if (s.paperEmpty) b2 |= 0x0C;
  return Bytes{b0, b1, b2, 0x00};
}

Bytes SimStatusEncoder::receiptRealTime(const SimState& s) {
  std::uint8_t b = 0x12;
  if (s.drawerPinHigh()) b |= 0x04;
  if (s.offline) b |= 0x08;
  return Bytes{b};
}

Bytes SimStatusEncoder::receiptPaperStatus(const SimState& s) {
  std::uint8_t b = 0;
  if (s.paperNearEnd) b |= 0x03;
  if (s.paperEmpty) b |= 0x0C;
  return Bytes{b};
}

Bytes SimStatusEncoder::kioskAutomatic(const SimState& s, bool eight) {
  std::uint8_t b0 = 0;
  if (s.paperNearEnd) b0 |= 0x01;
  if (s.coverOpen) b0 |= 0x02;
  if (s.paperEmpty) b0 |= 0x04;
  if (s.cutterError) b0 |= 0x10;
  if (s.paperJam) b0 |= 0x20;
  if (s.voltageError) b0 |= 0x80;
  std::uint8_t b1 = 0;
  if (s.paperStationJam) b1 |= 0x02;
  if (s.presenterJam) b1 |= 0x04;
  if (s.autoPaperLoading) b1 |= 0x10;
  // The longer form begins with these same four bytes, so only the last four differ between the
  // kiosk families.
  if (!eight) return Bytes{b0, b1, 0x00, 0xF0};
  std::uint8_t b5 = s.paperMatch ? 0x08 : 0x00;
  return Bytes{b0, b1, 0x00, 0xF0, 0x00, b5, 0x00, 0xF4};
}

Bytes SimStatusEncoder::kioskReply() { return Bytes{0x40}; }

Bytes SimStatusEncoder::automatic(Family f, const SimState& s) {
  if (f == Family::Receipt) return receiptAutomatic(s);
  return kioskAutomatic(s, f == Family::Kiosk8);
}

}  // namespace psim
