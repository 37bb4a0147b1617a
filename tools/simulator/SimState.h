#pragma once

namespace psim {

// The simulated printer's condition; status replies and automatic status
// messages are built from it. Not every flag exists in every family.
struct SimState {
  bool coverOpen = false;
  bool paperNearEnd = false;
  bool paperEmpty = false;
  bool drawerOpen = false;
  // Drawer switch wiring: by default the pin reads high while the drawer is shut.
  bool drawerPinHighWhenOpen = false;
  bool offline = false;            // receipt only
  bool feedButton = false;         // receipt only
  bool cutterError = false;
  bool unrecoverableError = false;  // receipt only
  bool autoRecoverableError = false;  // receipt only
  bool asbBit0 = false;            // receipt only: copied as it comes
  bool paperJam = false;           // kiosk only
  bool voltageError = false;       // kiosk only
  bool paperStationJam = false;    // kiosk only
  bool presenterJam = false;       // kiosk only
  bool autoPaperLoading = false;   // kiosk only
  bool paperMatch = false;         // 8-byte kiosk message only

  bool drawerPinHigh() const { return drawerOpen == drawerPinHighWhenOpen; }
};

}  // namespace psim
