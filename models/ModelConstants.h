#pragma once

// Protocol constants that the printers expect in their settings commands.
// TODO: confirm these against the printer firmware before shipping; a
// printer with other values rejects the settings writes and the usage
// counter request. The simulator accepts any value.

// Four-byte guard of every settings write (ESC s guard value 00 id), of
// the receipt GS 0x99 command and of the usage-counter request.
inline constexpr unsigned char SETTINGS_WRITE_GUARD[4] = {0x10, 0x32, 0x54, 0x76};

// Guard of the kiosk initialisation's CR-command write: the settings guard
// with another last byte.
inline constexpr unsigned char KIOSK_CR_WRITE_GUARD[4] = {0x10, 0x32, 0x54, 0x77};

// The two parameter bytes of the receipt GS 0x99 command (1D 99 guard P1 P2).
inline constexpr unsigned char RECEIPT_GS99_PARAMS[2] = {0x01, 0x00};

// Function bytes of the usage-counter request (1D 99 guard 3E FF).
inline constexpr unsigned char TALLY_REQUEST_FUNCTION[2] = {0x3E, 0xFF};
