// Opening the printer: configuration keys, option values written into the
// shared model description, the shared device, the claim lock and event
// delivery; and leaving the shared device again.
#include "OposPrinter.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "MDevice.h"
#include "MIO.h"
#include "MLocale.h"
#include "MMutexLocker.h"
#include "MRegistry.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "TLevel.h"

using mutil::MException;
using mutil::MOposException;

namespace {

const wchar_t* const kRequired = L"~";
const int kDefaultAsyncBlock = 10;

// Option numbers: leading blanks, an optional sign and decimal digits; no
// digits give 0 and what follows the digits is ignored. Beyond the int
// range the value stops at its end.
int decimal(const std::wstring& text)
{
    long v = std::wcstol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

int limit(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// An option number the lenient reading had to make something of: no digits,
// text after them, or a value outside the range the option is held to.
bool plainNumberWithin(const std::wstring& text, int value, int lo, int hi)
{
    size_t at = text.find_first_not_of(L" \t");
    if (at != std::wstring::npos && (text[at] == L'+' || text[at] == L'-'))
        ++at;
    const bool digitsOnly = at != std::wstring::npos && at < text.size() &&
                            text.find_first_not_of(L"0123456789", at) == std::wstring::npos;
    return digitsOnly && value >= lo && value <= hi;
}

std::string narrowText(const std::wstring& text)
{
    std::string out;
    if (!mutil::MLocale::narrow(text.c_str(), static_cast<long>(text.size()), out))
        out.clear();
    return out;
}

bool isKioskModel(const ModelInfo* m)
{
    return mutil::EqualNoCase(m->deviceName, L"WY-Halvo Printer") ||
           mutil::EqualNoCase(m->deviceName, L"WY-Vimba Printer");
}

wchar_t firstUpper(const std::wstring& text)
{
    return text.empty() ? L'\0' : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0])));
}

} // namespace

long OposPrinter::OpenService(wchar_t* deviceClassArg, wchar_t* logicalDeviceNameArg, __EventStruct* events,
                              long* result, _XmlMap* pairs, int count)
{
    static const wchar_t* const M = L"Printer.OpenService";
    OpenResult = 306;
    bool eventsStarted = false;

    try {
        if (!deviceClassArg || !logicalDeviceNameArg || !events || !result)
            throw new MOposException(106, "App passed NULL pointer");

        // Checked before anything is copied, so an open service keeps its
        // names.
        if (opened) {
            setRC(result, 106);
            return 0;
        }
        deviceClass = deviceClassArg;
        logicalDeviceName = logicalDeviceNameArg;
        if (deviceClass != L"POSPrinter") {
            setRC(result, 106);
            return 0;
        }

        mutil::MRegistry registry;
        registry.setDeviceName(logicalDeviceNameArg);
        if (!configData.read(&registry, pairs, count)) {
            OpenResult = 403;
            throw new MOposException(104, "Xml access error");
        }

        std::wstring traceName;
        ReadTraceConfig(configData, traceName);
        mutil::MTrace* t = tracer.ptr();

        modelName = configData.data(L"Model", kRequired);
        if (t)
            t->TraceN(M, L" Model <%ls>", modelName.c_str());
        ModelInfoMap::const_iterator found = g_Models.find(modelName);
        if (found == g_Models.end() || !found->second) {
            OpenResult = 403;
            throw new MOposException(104, "Model <%s> is invalid", narrowText(modelName).c_str());
        }
        m_config.setModel(found->second);
        m_config.readOptions(configData, t, M, logicalDeviceName, [this] { InitProperties(); });
        m_properties.setRecLetterQuality(m_config.recLetterQualityOption());
        m_properties.setCharacterSet(m_config.characterSetOption());

        m_images.readPredefinedImages(configData);

        m_printMode.resetForOpen();
        m_sideways.clear();
        m_transaction.reset();
        m_status.resetForOpen();
        m_output.resetForOpen();
        m_writer.resetForOpen();
        eventStruct = events;

        {
            mutil::MMutexLocker devices(MDevice::getDevicesLock());

            device = MDevice::createInstance(this, logicalDeviceName, &configData, tracer.ptr());
            if (device->printer.load())
                throw new MOposException(104, "Device name's printer already in use");
            device->setPrinter(this);

            if (mutil::MTrace* shared = device->getTracer())
                tracer = shared;
            t = tracer.ptr();

            delete claimLock;
            claimLock = nullptr;
            std::wstring lockName;
            MIO* io = device->getIO();
            mutil::MFormat(lockName, L"QALVJavaPOSSO_PtrClaim_%ls#%ls", io ? io->getIOType().c_str() : L"",
                    io ? io->getIOPort().c_str() : L"");
            claimLock = new mutil::MSemg(lockName.c_str());

            eventManager.Start(this);
            eventsStarted = true;

            m_config.readTransferKeys(configData, t, M);

            opened = 1;
            OpenResult = 0;
            State = 2;
            ResultCode = 0;
        }
    } catch (MException* e) {
        processAPIException(M, e);
    } catch (std::exception* e) {
        const bool library = dynamic_cast<MException*>(e) != nullptr;
        processAPIException(M, e);
        if (!library)
            delete e;
    } catch (std::exception& e) {
        processAPIException(M, &e);
    } catch (...) {
        processAPIException(M, nullptr);
    }

    if (!opened) {
        try {
            if (eventsStarted)
                eventManager.Stop();
            shutdown();
        } catch (MException* e) {
            delete e;
        } catch (...) {
        }
    }
    return leaveMethod(M, result);
}

void OposPrinter::shutdown()
{
    static const wchar_t* const M = L"Printer.shutDown";
    mutil::MTrace* t = tracer.ptr();
    if (t)
        t->TraceN(M, L"+");
    if (device) {
        // The last service to leave disposes of the device, which can take
        // seconds against a printer gone quiet; no devices lock is held.
        MDevice* leaving = device;
        device = nullptr;
        if (t)
            t->TraceF(M, L"Detaching from device instance");
        leaving->detach(this);
    }
    if (t)
        t->TraceN(M, L"-");
}
