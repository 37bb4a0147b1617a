#pragma once

#include "uposdevice_types.h"

class OposPrinter;
class OposDrawer;

// Process-wide state of the exported interface, shared by the printer and
// the drawer functions. Written only by the callback registrations and the
// open and release functions, on the host's threads.
extern OposPrinter* m_printer;
extern OposDrawer* m_drawer;

extern SueCallback mSue;
extern OceCallback mOce;
extern EeCallback mEe;
extern SueCallback nSue;
extern OceCallback nOce;
extern EeCallback nEe;

// The callback records the services keep the address of.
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
