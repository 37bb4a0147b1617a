// The printer's exported print methods. Each returns the service's result
// code; without a printer object, 101.
#include "uposdevice.h"

#include "JPOSSOFrame.h"
#include "MException.h"
#include "OposPrinter.h"

namespace {

const long kClosed = 101;
const long kFailure = 104;

template <typename Call>
long forwardPrint(Call call)
{
    try {
        if (!m_printer)
            return kClosed;
        long result = 0;
        call(m_printer, &result);
        return result;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return kFailure;
}

} // namespace

UPOS_EXPORT long CPrintNormal(long station, wchar_t* data, long length)
{
    return forwardPrint([&](OposPrinter* p, long* r) { p->PrintNormal(station, data, length, r); });
}

UPOS_EXPORT long CPrintImmediate(long station, wchar_t* data, long length)
{
    return forwardPrint([&](OposPrinter* p, long* r) { p->PrintImmediate(station, data, length, r); });
}

UPOS_EXPORT long CSetLogo(long location, wchar_t* data, long length)
{
    return forwardPrint([&](OposPrinter* p, long* r) { p->SetLogo(location, data, length, r); });
}
