// The printer's exported bitmap methods. CSetBitmap and CPrintBitmap
// return the service's result code (101 without a printer object);
// CPrintMemoryBitmap returns 0 and leaves its outcome in ResultCode.
#include "api/uposdevice.h"

#include <climits>
#include <vector>

#include "JPOSSOFrame.h"
#include "MException.h"
#include "OposPrinter.h"

namespace {

const long kClosed = 101;
const long kFailure = 104;
const long kIllegal = 106;
// Two characters a byte must still be counted in an int.
const long kMaxMemoryBitmapBytes = INT_MAX / 2;

template <typename Call>
long forwardBitmap(Call call)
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

UPOS_EXPORT long CSetBitmap(long bitmapNumber, long station, wchar_t* fileName, long width, long alignment)
{
    return forwardBitmap(
        [&](OposPrinter* p, long* r) { p->SetBitmap(bitmapNumber, station, fileName, width, alignment, r); });
}

UPOS_EXPORT long CPrintBitmap(long station, wchar_t* fileName, long width, long alignment)
{
    return forwardBitmap([&](OposPrinter* p, long* r) { p->PrintBitmap(station, fileName, width, alignment, r); });
}

UPOS_EXPORT long CPrintMemoryBitmap(long station, char* bytes, long type, long width, long alignment, long byteCount)
{
    OposPrinter* p = m_printer;
    if (!p)
        return 0;
    try {
        long result = 0;
        if (!bytes) {
            p->PrintMemoryBitmap(station, nullptr, type, width, alignment, byteCount, &result);
            return 0;
        }
        // A negative count is no bytes; one too large for the nibble form
        // is refused before anything is allocated.
        const long count = byteCount < 0 ? 0 : byteCount;
        if (count > kMaxMemoryBitmapBytes) {
            p->SetResultCode(kIllegal, 0);
            return 0;
        }
        std::vector<wchar_t> text(static_cast<size_t>(count) * 2 + 1, L'\0');
        binaryConversion(bytes, static_cast<int>(count), text.data(), static_cast<int>(text.size()));

        long saved = 0;
        p->GetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, &saved);
        if (saved != 1)
            p->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, 1);
        p->PrintMemoryBitmap(station, text.data(), type, width, alignment, count * 2, &result);
        long code = 0;
        long extended = 0;
        p->GetPropertyNumber(mutil::MOposBaseSO::PIDX_ResultCode, &code);
        p->GetPropertyNumber(mutil::MOposBaseSO::PIDX_ResultCodeExtended, &extended);
        p->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, saved);
        // The host reads the print's outcome, not the restoring setter's.
        p->SetResultCode(code, extended);
    } catch (mutil::MException* e) {
        delete e;
        p->SetResultCode(kFailure, 0);
    } catch (...) {
        p->SetResultCode(kFailure, 0);
    }
    return 0;
}
