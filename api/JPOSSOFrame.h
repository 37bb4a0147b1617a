#pragma once

#include "HostCallbacks.h"
#include "ServiceSlot.h"
#include "uposdevice_types.h"

class OposPrinter;
class OposDrawer;

// Process-wide state of the exported interface, shared by the printer and
// the drawer functions.

// The process's one service object of each device. Every export reaches
// it through frame::forward (JPOSSOForward.h).
extern ServiceSlot<OposPrinter> m_printer;
extern ServiceSlot<OposDrawer> m_drawer;

// The host's registered callbacks, written only by the registrations.
extern SueCallback mSue;
extern OceCallback mOce;
extern EeCallback mEe;
extern SueCallback nSue;
extern OceCallback nOce;
extern EeCallback nEe;

// The callbacks each device took at its last open.
extern HostCallbacks printerCallbacks;
extern HostCallbacks drawerCallbacks;

// The callback records the services keep the address of. They hold the
// frame's own callbacks, which mark the event thread as inside a host
// callback, pass nothing on for a released object and call the host's
// callbacks taken at open.
extern __EventStruct eventStructPrinter;
extern __EventStruct eventStructDrawer;

// The one result buffer of every string getter of both devices.
const int cTextSize = 4096;
extern char cText[cTextSize];

// The string getters' last steps: cText cleared, the locale set from the
// environment, text converted into cText (at most cTextSize - 1 bytes, cut
// at a whole character) and released with free. text may be null.
char* stringResult(wchar_t* text);

// Host bytes in the nibble form: 0x30 + high nibble, 0x30 + low nibble per
// byte. Writes no terminator and never more than size characters.
void binaryConversion(const char* bytes, int count, wchar_t* out, int size);
