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
        if (!config.read(&registry, pairs, count)) {
            OpenResult = 403;
            throw new MOposException(104, "Xml access error");
        }

        std::wstring traceName;
        ReadTraceConfig(config, traceName);
        mutil::MTrace* t = tracer.ptr();

        modelName = config.data(L"Model", kRequired);
        if (t)
            t->TraceN(M, L" Model <%ls>", modelName.c_str());
        ModelInfoMap::const_iterator found = g_Models.find(modelName);
        if (found == g_Models.end() || !found->second) {
            OpenResult = 403;
            throw new MOposException(104, "Model <%s> is invalid", narrowText(modelName).c_str());
        }
        model = found->second;
        // Every device of this model shares the description: one open's
        // options go in whole, and the last open wins.
        std::unique_lock<std::mutex> options(model->optionsLock());
        model->logicalDeviceName = logicalDeviceName;

        optBitmapPrintTimes = config.data(L"OptionDefaultBitmapPrintTimes", kRequired);
        optRecLetterQuality = config.data(L"OptionDefaultRecLetterQuality", kRequired);
        optCharacterSet = config.data(L"OptionDefaultCharacterSet", kRequired);
        optCutFormat = config.data(L"OptionDefaultCutFormat", kRequired);
        optHalftoneMethod = config.data(L"OptionDefaultBmpHalftoneProcMethod", kRequired);
        optHalftoneContrast = config.data(L"OptionDefaultBmpHalftoneProcCtrs", kRequired);
        optHalftoneBrightness = config.data(L"OptionDefaultBmpHalftoneProcBrt", kRequired);
        optHalftoneThreshold = config.data(L"OptionDefaultBmpHalftoneProcThreshold", kRequired);
        optCode128CodeSet = config.data(L"OptionDefaultCode128CodeSet", kRequired);
        optNotEmpty = config.data(L"OptionNotEmpty", kRequired);
        optCrCommand = config.data(L"OptionCrCommand", L"Disable");
        optRateOfTally = config.data(L"OptionRateOfTally", kRequired);
        optLineWidth = config.data(L"OptionLineWidth", kRequired);
        optRecLineChars = config.data(L"OptionRecLineChars", kRequired);
        optRecLineSpacing = config.data(L"OptionRecLineSpacing", kRequired);
        optAsyncBlockSize = config.data(L"OptionAsyncBlockSize", kRequired);
        optLeftMargin = config.data(L"OptionLeftMargin", kRequired);
        optRightMargin = config.data(L"OptionRightMargin", kRequired);
        optBarcodeWidth = config.data(L"OptionBarcodeWidth", kRequired);

        // Option numbers are read leniently; what had to be made of a value
        // is traced, so a typing slip in the configuration can be found.
        auto option = [t](const wchar_t* key, const std::wstring& text, int lo, int hi) {
            const int read = decimal(text);
            const int value = limit(read, lo, hi);
            if (t && !plainNumberWithin(text, read, lo, hi))
                t->TraceA(M, L" Invalid '%ls' value %ls; set %d", key, text.c_str(), value);
            return value;
        };
        const int lineWidth = option(L"OptionLineWidth", optLineWidth, 58, 80);
        const int leftMargin = option(L"OptionLeftMargin", optLeftMargin, 0, 7);
        const int rightMargin = option(L"OptionRightMargin", optRightMargin, 0, 9);
        int lineChars = option(L"OptionRecLineChars", optRecLineChars, INT_MIN, INT_MAX);
        const int lineSpacing = option(L"OptionRecLineSpacing", optRecLineSpacing, INT_MIN, INT_MAX);
        const int blockSize = option(L"OptionAsyncBlockSize", optAsyncBlockSize, INT_MIN, INT_MAX);
        const int barcodeWidth = option(L"OptionBarcodeWidth", optBarcodeWidth, INT_MIN, INT_MAX);
        model->calLineWidth(lineWidth, leftMargin, rightMargin);
        if (lineChars < 1) {
            // No line can hold fewer than one character; the padding and
            // wrapping arithmetic of every print would run away.
            if (t)
                t->TraceA(M, L" Invalid 'OptionRecLineChars' value %d; set default of %d", lineChars,
                          model->fontACharsPerLine.load());
            lineChars = model->fontACharsPerLine;
        }
        model->lineWidth = lineWidth;
        model->leftMargin = leftMargin;
        model->rightMargin = rightMargin;
        model->recLineChars = lineChars;
        model->recLineSpacing = lineSpacing;
        model->asyncBlockSize = blockSize;
        model->barcodeWidth = barcodeWidth;

        model->crCommand = optCrCommand == L"Enable" ? 1 : 0;

        if (isKioskModel(model)) {
            const std::wstring present = config.data(L"OptionPresent", kRequired);
            if (present == L"disable")
                model->presenterEnable = 0;
            else if (present == L"enable")
                model->presenterEnable = 1;
            const std::wstring startLength = config.data(L"OptionPresentStartLength", L"");
            model->presentStartLength = startLength.empty() ? 0 : decimal(startLength);
            const std::wstring waitTime = config.data(L"OptionPresenterWaitTime", L"");
            if (!waitTime.empty())
                model->presenterWaitTime = decimal(waitTime);
            const std::wstring mode = config.data(L"OptionPresenterModeSet", L"");
            if (mode == L"Retraction mode")
                model->presenterMode = 0;
            else if (mode == L"Ejection mode")
                model->presenterMode = 1;
            else if (mode == L"Holding waiting mode")
                model->presenterMode = 2;
            else if (mode == L"Spit out mode")
                model->presenterMode = 3;
        }

        model->tallyIntervalHours = option(L"OptionRateOfTally", optRateOfTally, INT_MIN, INT_MAX);

        InitProperties();

        if (optBitmapPrintTimes == L"one bitmap pixel per printer dot")
            bitmapPrintTimes = 1;
        else if (optBitmapPrintTimes == L"two bitmap pixel per printer dot")
            bitmapPrintTimes = 2;
        else
            bitmapPrintTimes = 1;
        RecLetterQuality = optRecLetterQuality == L"true" ? 1 : 0;
        bitmapHighDensity = 1;
        if (optCutFormat == L"all in partial cut")
            cutFormat = 1;
        else if (optCutFormat == L"all in full cut")
            cutFormat = 3;
        else
            cutFormat = 2;
        code128CodeSet = optCode128CodeSet == L"Code C" ? 'C' : 'A';
        model->code128CodeSet = static_cast<char>(code128CodeSet);
        options.unlock();
        CharacterSet = mutil::EqualNoCase(optCharacterSet, L"katakana") ? 932 : decimal(optCharacterSet);
        if (optHalftoneMethod == L"0:Threshold")
            halftoneMethod = 0;
        else if (optHalftoneMethod == L"2:Bayer M4 Algo")
            halftoneMethod = 2;
        else if (optHalftoneMethod == L"3:Error diffuse")
            halftoneMethod = 3;
        else
            halftoneMethod = 1;
        halftoneContrast = option(L"OptionDefaultBmpHalftoneProcCtrs", optHalftoneContrast, INT_MIN, INT_MAX);
        halftoneBrightness = option(L"OptionDefaultBmpHalftoneProcBrt", optHalftoneBrightness, INT_MIN, INT_MAX);
        halftoneThreshold = option(L"OptionDefaultBmpHalftoneProcThreshold", optHalftoneThreshold, INT_MIN, INT_MAX);

        for (int i = 0; i < TSTImageCount; ++i) {
            std::wstring key = L"TSTPreDefinedImage" + std::to_wstring(i + 1);
            TSTPreDefinedImage[i] = config.data(key.c_str(), L"");
        }
        for (int& id : tstImageIds)
            id = -1;

        m_printMode.resetForOpen();
        sidewaysBuffer.Release();
        sidewaysBitmaps.clear();
        inTransaction = 0;
        lastBitmapCookie = -1;
        extendedErrorCode = 0;
        enabling = 0;
        unackedBytes = 0;
        m_output.resetForOpen();
        syncPrintCount = 0;
        eventStruct = events;

        {
            mutil::MMutexLocker devices(MDevice::getDevicesLock());

            device = MDevice::createInstance(this, logicalDeviceName, &config, tracer.ptr());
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

            const std::wstring fast = config.data(L"FastSynch", L"True");
            const wchar_t fastChar = firstUpper(fast);
            if (fastChar == L'F') {
                FastSynch = 0;
            } else {
                FastSynch = 1;
                if (fastChar != L'T' && t)
                    t->TraceA(M, L" Invalid 'FastSynch' value %lc; set default of True",
                              static_cast<wint_t>(fast.empty() ? L' ' : fast[0]));
            }

            const int esc = config.data(L"EscChar", 0, mutil::MCONVERT_HEX);
            if (esc >= 0x21 && esc <= 0xFF) {
                EscChar = esc;
            } else {
                if (t)
                    t->TraceA(M, L" Invalid 'EscChar' value 0x%02X; disabled", static_cast<unsigned int>(esc));
                EscChar = 0;
            }

            const int block = config.data(L"AsyncBlock", kDefaultAsyncBlock, mutil::MCONVERT_HEXPREFIX);
            if (block == 0) {
                if (t)
                    t->TraceA(M, L" Invalid 'AsyncBlock' value %d; set default of %d", block, kDefaultAsyncBlock);
                AsyncBlock = kDefaultAsyncBlock;
            } else {
                AsyncBlock = block;
            }

            const std::wstring markFeed = config.data(L"MarkFeed", L"False");
            const wchar_t markChar = firstUpper(markFeed);
            if (markChar == L'T') {
                markFeedEnabled = 1;
            } else {
                markFeedEnabled = 0;
                if (markChar != L'F' && t)
                    t->TraceA(M, L" Invalid 'MarkFeed' value %lc; set default of False",
                              static_cast<wint_t>(markFeed.empty() ? L' ' : markFeed[0]));
            }

            if (t) {
                const wchar_t escText[2] = {static_cast<wchar_t>(EscChar), L'\0'};
                t->TraceA(M, L" Configuration values: FastSynch %ls, EscChar '%ls' (0x%02X), AsyncBlock %d",
                          FastSynch ? L"True" : L"False", escText, static_cast<unsigned int>(EscChar), AsyncBlock);
            }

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
