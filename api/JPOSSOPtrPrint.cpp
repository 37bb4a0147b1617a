// The printer's exported print methods. Each returns the service's result
// code; without a printer object, 101.
#include "uposdevice.h"

#include "JPOSSOForward.h"
#include "OposPrinter.h"

UPOS_EXPORT long CPrintNormal(long station, wchar_t* data, long length)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->PrintNormal(station, data, length, r); });
}

UPOS_EXPORT long CPrintImmediate(long station, wchar_t* data, long length)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->PrintImmediate(station, data, length, r); });
}

UPOS_EXPORT long CSetLogo(long location, wchar_t* data, long length)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->SetLogo(location, data, length, r); });
}
