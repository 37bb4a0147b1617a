// The printer's exported bitmap methods. CSetBitmap and CPrintBitmap
// return the service's result code (101 without a printer object);
// CPrintMemoryBitmap returns 0 and leaves its outcome in ResultCode.
#include "uposdevice.h"

#include <climits>
#include <memory>

#include "JPOSSOForward.h"
#include "NibbleForm.h"
#include "MForcedUnwind.h"
#include "MException.h"
#include "OposPrinter.h"

namespace {

const long kFailure = 104;
const long kIllegal = 106;
// Two characters a byte must still be counted in an int.
const long kMaxMemoryBitmapBytes = INT_MAX / 2;


// The host's bytes handed to the service in the nibble form; the print's
// outcome is left in ResultCode.
void printMemoryBitmap(OposPrinter* p, long station, char* bytes, long type, long width, long alignment,
                       long byteCount)
{
    long result = 0;
    if (!bytes) {
        p->PrintMemoryBitmap(station, nullptr, type, width, alignment, byteCount, &result);
        return;
    }
    // A negative count is no bytes; one too large for the nibble form
    // is refused before anything is allocated.
    const long count = byteCount < 0 ? 0 : byteCount;
    if (count > kMaxMemoryBitmapBytes) {
        p->SetResultCode(kIllegal, 0);
        return;
    }
    // Every character is written by the conversion: no need to clear
    // megabytes first. The service reads by count; the 0 is for safety.
    const size_t size = static_cast<size_t>(count) * 2;
    std::unique_ptr<wchar_t[]> text(new wchar_t[size + 1]);
    binaryConversion(bytes, static_cast<int>(count), text.get(), static_cast<int>(size));
    text[size] = L'\0';

    long code = 0;
    long extended = 0;
    {
        NibbleForm<OposPrinter> nibbles(p);
        p->PrintMemoryBitmap(station, text.get(), type, width, alignment, count * 2, &result);
        p->GetPropertyNumber(mutil::MOposBaseSO::PIDX_ResultCode, &code);
        p->GetPropertyNumber(mutil::MOposBaseSO::PIDX_ResultCodeExtended, &extended);
    }
    // The host reads the print's outcome, not the restoring setter's.
    p->SetResultCode(code, extended);
}

} // namespace

UPOS_EXPORT long CSetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment)
{
    return frame::method(
        m_printer, [&](OposPrinter* p, long* r) { p->SetBitmap(bitmapNumber, station, fileName, width, alignment, r); });
}

UPOS_EXPORT long CPrintBitmap(long station, wchar_t* fileName, long width, long alignment)
{
    return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->PrintBitmap(station, fileName, width, alignment, r); });
}

UPOS_EXPORT long CPrintMemoryBitmap(long station, char* bytes, long type, long width, long alignment, long byteCount)
{
    return frame::forward(m_printer, 0L, 0L, [&](OposPrinter* p) {
        try {
            printMemoryBitmap(p, station, bytes, type, width, alignment, byteCount);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (mutil::MException* e) {
            delete e;
            p->SetResultCode(kFailure, 0);
        } catch (...) {
            p->SetResultCode(kFailure, 0);
        }
        return 0L;
    });
}
