// The frame of the exported interface and the printer's frame functions.
// The frame owns no thread of the services; it guards their objects (see
// ServiceSlot) and relays their callbacks. No C++ exception may reach the
// host: every export runs through frame::shielded or frame::forward.
#include "uposdevice.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "CallbackScope.h"
#include "JPOSSOForward.h"
#include "JPOSSOFrame.h"
#include "OposDrawer.h"
#include "OposPrinter.h"

ServiceSlot<OposPrinter> m_printer;
ServiceSlot<OposDrawer> m_drawer;

SueCallback mSue = nullptr;
OceCallback mOce = nullptr;
EeCallback mEe = nullptr;
SueCallback nSue = nullptr;
OceCallback nOce = nullptr;
EeCallback nEe = nullptr;

HostCallbacks printerCallbacks;
HostCallbacks drawerCallbacks;

namespace {

// The frame's callbacks of one device. The scope lets a release made
// inside the host's callback wait until the callback has returned; events
// of an object the host has released already reach nobody.
template <class T, ServiceSlot<T>* Slot, HostCallbacks* Host>
struct Relay {
    static void status(long value)
    {
        CallbackScope scope;
        if (!Slot->present())
            return;
        if (SueCallback cb = Host->status())
            cb(value);
    }
    static void outputComplete(long outputId)
    {
        CallbackScope scope;
        if (!Slot->present())
            return;
        if (OceCallback cb = Host->outputComplete())
            cb(outputId);
    }
    static void error(long resultCode, long resultCodeExtended, long errorLocus, long* errorResponse)
    {
        CallbackScope scope;
        if (!Slot->present())
            return;
        if (EeCallback cb = Host->error())
            cb(resultCode, resultCodeExtended, errorLocus, errorResponse);
    }
};

typedef Relay<OposPrinter, &m_printer, &printerCallbacks> PrinterRelay;
typedef Relay<OposDrawer, &m_drawer, &drawerCallbacks> DrawerRelay;

} // namespace

__EventStruct eventStructPrinter = {PrinterRelay::status, PrinterRelay::outputComplete, PrinterRelay::error};
__EventStruct eventStructDrawer = {DrawerRelay::status, DrawerRelay::outputComplete, DrawerRelay::error};

char cText[cTextSize];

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
    return frame::shielded(frame::kFailed, [&] {
        // The earlier object goes first: it would stay attached to its
        // device with its threads and claim lock.
        m_printer.releaseForOpen();
        printerCallbacks.take(mSue, mOce, mEe);
        static wchar_t deviceClass[] = L"POSPrinter";
        long result = 0;
        m_printer.install(new OposPrinter(), [&](OposPrinter* p) {
            p->OpenService(deviceClass, logicalName, &eventStructPrinter, &result, pairs, count);
        });
        return result;
    });
}

UPOS_EXPORT long CGetOpenResult()
{
    return frame::forward(m_printer, 0L, 0L, [](OposPrinter* p) {
        long openResult = 0;
        p->GetOpenResult(&openResult);
        return openResult;
    });
}

UPOS_EXPORT void CReleaseResource()
{
    frame::shielded(0, [] {
        m_printer.release();
        return 0;
    });
}
