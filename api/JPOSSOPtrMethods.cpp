// The printer's exported lifecycle methods and DirectIO. Each returns the
// service's result code; without a printer object, 101.
#include "uposdevice.h"

#include <climits>
#include <vector>

#include "JPOSSOForward.h"
#include "NibbleForm.h"
#include "OposPrinter.h"

namespace {

const long kIllegal = 106;
const long kMaxDirectIOBytes = INT_MAX / 4;

} // namespace

UPOS_EXPORT long CClaimDevice(long timeout)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->ClaimDevice(timeout, r); });
}

UPOS_EXPORT long CReleaseDevice()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->ReleaseDevice(r); });
}

UPOS_EXPORT long CClose()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->Close(r); }, SlotAccess::Exclusive);
}

UPOS_EXPORT long CClearOutput()
{
    return frame::method(m_printer, [](OposPrinter* p, long* r) { p->ClearOutput(r); });
}

UPOS_EXPORT long CDirectIO(long command, long* data, char* bytes)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) {
        // The host's value is the number of bytes it passes; it is left as
        // it is. No bytes (or a count below 0) is an empty text.
        long count = data ? *data : 0;
        if (count < 0 || !bytes)
            count = 0;
        // Four characters a byte must still be counted in an int.
        if (count > kMaxDirectIOBytes) {
            *r = kIllegal;
            return;
        }
        // The nibble form fills the first half.
        std::vector<wchar_t> text = nibbleText(bytes, count, 4);
        long serviceData = count * 4;
        wchar_t* textPtr = text.data();
        NibbleForm<OposPrinter> nibbles(p);
        p->DirectIO(command, &serviceData, &textPtr, r);
    });
}
