// The frame of the exported interface and the printer's frame functions.
// Nothing here holds a lock or a thread; every check is the service's.
// No C++ exception may reach the host: each export catches everything.
#include "uposdevice.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "JPOSSOFrame.h"
#include "MException.h"
#include "OposPrinter.h"

OposPrinter* m_printer = nullptr;
OposDrawer* m_drawer = nullptr;

SueCallback mSue = nullptr;
OceCallback mOce = nullptr;
EeCallback mEe = nullptr;
SueCallback nSue = nullptr;
OceCallback nOce = nullptr;
EeCallback nEe = nullptr;

__EventStruct eventStructPrinter = {nullptr, nullptr, nullptr};
__EventStruct eventStructDrawer = {nullptr, nullptr, nullptr};

char cText[cTextSize];

namespace {

const long kFailure = 104;

// Destroys the printer object; its destructor closes a service still open.
void releasePrinter()
{
    OposPrinter* p = m_printer;
    m_printer = nullptr;
    delete p;
}

} // namespace

char* stringResult(wchar_t* text)
{
    std::memset(cText, 0, sizeof cText);
    std::setlocale(LC_ALL, "");
    if (text) {
        // A character the locale cannot show ends the text there; the bytes
        // before it stay, and the zero fill terminates them.
        std::wcstombs(cText, text, sizeof cText - 1);
        cText[sizeof cText - 1] = '\0';
        std::free(text);
    }
    return cText;
}

void binaryConversion(const char* bytes, int count, wchar_t* out, int size)
{
    if (!bytes || !out || count <= 0 || size <= 0)
        return;
    int w = 0;
    for (int i = 0; i < count && w < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out[w++] = static_cast<wchar_t>(0x30 + (b >> 4));
        if (w < size)
            out[w++] = static_cast<wchar_t>(0x30 + (b & 0x0F));
    }
}

// --- callback registration --------------------------------------------------

UPOS_EXPORT void CSueWithCallback(SueCallback callback)
{
    mSue = callback;
}

UPOS_EXPORT void COceWithCallback(OceCallback callback)
{
    mOce = callback;
}

UPOS_EXPORT void CEeWithCallback(EeCallback callback)
{
    mEe = callback;
}

UPOS_EXPORT void DSueWithCallback(SueCallback callback)
{
    nSue = callback;
}

UPOS_EXPORT void DOceWithCallback(OceCallback callback)
{
    nOce = callback;
}

UPOS_EXPORT void DEeWithCallback(EeCallback callback)
{
    nEe = callback;
}

// --- printer frame ------------------------------------------------------------

UPOS_EXPORT long COpen(wchar_t* logicalName, _XmlMap* pairs, int count)
{
    try {
        // A second open without a release: the earlier object would stay
        // attached to its device with its threads and claim lock.
        if (m_printer)
            releasePrinter();
        OposPrinter* p = new OposPrinter();
        m_printer = p;
        eventStructPrinter.Sue = mSue;
        eventStructPrinter.Oce = mOce;
        eventStructPrinter.Ee = mEe;
        long result = 0;
        static wchar_t deviceClass[] = L"POSPrinter";
        p->OpenService(deviceClass, logicalName, &eventStructPrinter, &result, pairs, count);
        return result;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return kFailure;
}

UPOS_EXPORT long CGetOpenResult()
{
    try {
        if (!m_printer)
            return 0;
        long openResult = 0;
        m_printer->GetOpenResult(&openResult);
        return openResult;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return 0;
}

UPOS_EXPORT void CReleaseResource()
{
    try {
        releasePrinter();
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
}
