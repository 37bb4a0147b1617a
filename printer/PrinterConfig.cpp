/*
 * Turns the text of the configuration into numbers and switches, for the shared model description
 * and for this object's own fields. readOptions fills the model under its options lock, calls back
 * to set up the properties while that lock is held, and then finishes the fields that belong to
 * this object alone. readTransferKeys handles a second group of keys without touching the model.
 * Unusable values do not stop either of them: they are replaced or limited, and numbers and
 * True/False keys also leave a trace when there is one.
 */
#include "PrinterConfig.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "MConfigData.h"
#include "MString.h"
#include "MTrace.h"
#include "ModelInfo.h"

namespace {

// Passed in the place of a default for the keys that have no fallback; optional keys pass a real
// default or an empty string instead.
const wchar_t* const kRequired = L"~";
const int kDefaultAsyncBlock = 10;

// Option numbers: leading blanks, an optional sign and decimal digits; no
// digits give 0 and what follows the digits is ignored. Beyond the int
// range the value stops at its end.
int decimal(const std::wstring& text)
{
    // "42mm" gives 42 and "mm" gives 0. Where long is no wider than int, wcstol itself stops at
    // the ends of the range; where it is wider, the two tests below do it, so 99999999999 ends as
    // INT_MAX on either.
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
    // The value must be the reading before it was limited, or the range test could never fail.
    // Within 0 to 7, "+5" passes, while "5 " fails for the trailing blank and "9" for the range.
    size_t at = text.find_first_not_of(L" \t");
    if (at != std::wstring::npos && (text[at] == L'+' || text[at] == L'-'))
        ++at;
    // The size test catches a sign with nothing after it, where the search for a non-digit would
    // find none and pass it.
    const bool digitsOnly = at != std::wstring::npos && at < text.size() &&
                            text.find_first_not_of(L"0123456789", at) == std::wstring::npos;
    return digitsOnly && value >= lo && value <= hi;
}

bool isKioskModel(const ModelInfo* m)
{
    return mutil::EqualNoCase(m->deviceName, L"WY-Halvo Printer") ||
           mutil::EqualNoCase(m->deviceName, L"WY-Vimba Printer");
}

wchar_t firstUpper(const std::wstring& text)
{
    // Empty text gives a null character, which matches neither T nor F and so leads to the default
    // in flagValue.
    return text.empty() ? L'\0' : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0])));
}

// The text of a True/False key, told by its first letter; any other value
// is traced and gives the default.
int flagValue(const std::wstring& text, const wchar_t* key, bool fallback, mutil::MTrace* t, const wchar_t* method)
{
    const wchar_t* const name = fallback ? L"True" : L"False";
    const wchar_t first = firstUpper(text);
    // Only the letter opposite to the default can change the result. With a default of True,
    // "false" gives 0, "true" gives 1 silently, and "no" gives 1 with a trace.
    if (first == (fallback ? L'F' : L'T'))
        return fallback ? 0 : 1;
    if (first != name[0] && t)
        t->TraceA(method, L" Invalid '%ls' value %lc; set default of %ls", key,
                  static_cast<wint_t>(text.empty() ? L' ' : text[0]), name);
    return fallback ? 1 : 0;
}

} // namespace

// The lock is held from the first write to the model to the last, and is also released if a read
// or the callback throws. initProperties runs inside it and must not take the options lock again;
// by then the model holds its numbers, but the fields of this object set further down still have
// their earlier values.
void PrinterConfig::readOptions(const mutil::MConfigData& data, mutil::MTrace* t, const wchar_t* method,
                                const std::wstring& logicalDeviceName, const std::function<void()>& initProperties)
{
    // Every device of this model shares the description: one open's
    // options go in whole, and the last open wins.
    std::unique_lock<std::mutex> options(m_model->optionsLock());
    m_model->logicalDeviceName = logicalDeviceName;

    // This block of keys is read into local text before any of it is stored, so a read that throws
    // here leaves the model's previous option values in place.
    const std::wstring optBitmapPrintTimes = data.data(L"OptionDefaultBitmapPrintTimes", kRequired);
    const std::wstring optRecLetterQuality = data.data(L"OptionDefaultRecLetterQuality", kRequired);
    const std::wstring optCharacterSet = data.data(L"OptionDefaultCharacterSet", kRequired);
    const std::wstring optCutFormat = data.data(L"OptionDefaultCutFormat", kRequired);
    const std::wstring optHalftoneMethod = data.data(L"OptionDefaultBmpHalftoneProcMethod", kRequired);
    const std::wstring optHalftoneContrast = data.data(L"OptionDefaultBmpHalftoneProcCtrs", kRequired);
    const std::wstring optHalftoneBrightness = data.data(L"OptionDefaultBmpHalftoneProcBrt", kRequired);
    const std::wstring optHalftoneThreshold = data.data(L"OptionDefaultBmpHalftoneProcThreshold", kRequired);
    const std::wstring optCode128CodeSet = data.data(L"OptionDefaultCode128CodeSet", kRequired);
    // Required, though nothing reads it.
    data.data(L"OptionNotEmpty", kRequired);
    const std::wstring optCrCommand = data.data(L"OptionCrCommand", L"Disable");
    const std::wstring optRateOfTally = data.data(L"OptionRateOfTally", kRequired);
    const std::wstring optLineWidth = data.data(L"OptionLineWidth", kRequired);
    const std::wstring optRecLineChars = data.data(L"OptionRecLineChars", kRequired);
    const std::wstring optRecLineSpacing = data.data(L"OptionRecLineSpacing", kRequired);
    const std::wstring optAsyncBlockSize = data.data(L"OptionAsyncBlockSize", kRequired);
    const std::wstring optLeftMargin = data.data(L"OptionLeftMargin", kRequired);
    const std::wstring optRightMargin = data.data(L"OptionRightMargin", kRequired);
    const std::wstring optBarcodeWidth = data.data(L"OptionBarcodeWidth", kRequired);

    // Option numbers are read leniently; what had to be made of a value
    // is traced, so a typing slip in the configuration can be found.
    auto option = [t, method](const wchar_t* key, const std::wstring& text, int lo, int hi) {
        // The unlimited reading goes to the check and the limited one to the caller. A left margin
        // of "9" is traced and becomes 7; "5mm" is traced as well, though its value of 5 is kept.
        const int read = decimal(text);
        const int value = limit(read, lo, hi);
        if (t && !plainNumberWithin(text, read, lo, hi))
            t->TraceA(method, L" Invalid '%ls' value %ls; set %d", key, text.c_str(), value);
        return value;
    };
    const int lineWidth = option(L"OptionLineWidth", optLineWidth, 58, 80);
    const int leftMargin = option(L"OptionLeftMargin", optLeftMargin, 0, 7);
    const int rightMargin = option(L"OptionRightMargin", optRightMargin, 0, 9);
    // Below one character a line is replaced by the font's full line, with
    // a trace of its own.
    int lineChars = decimal(optRecLineChars);
    if (lineChars >= 1)
        lineChars = option(L"OptionRecLineChars", optRecLineChars, INT_MIN, INT_MAX);
    // The full int range means no limit: here the helper only reports text that is not a plain
    // number.
    const int lineSpacing = option(L"OptionRecLineSpacing", optRecLineSpacing, INT_MIN, INT_MAX);
    const int blockSize = option(L"OptionAsyncBlockSize", optAsyncBlockSize, INT_MIN, INT_MAX);
    const int barcodeWidth = option(L"OptionBarcodeWidth", optBarcodeWidth, INT_MIN, INT_MAX);
    m_model->calLineWidth(lineWidth, leftMargin, rightMargin);
    if (lineChars < 1) {
        // No line can hold fewer than one character; the padding and
        // wrapping arithmetic of every print would run away.
        if (t)
            t->TraceA(method, L" Invalid 'OptionRecLineChars' value %d; set default of %d", lineChars,
                      m_model->fontACharsPerLine.load());
        lineChars = m_model->fontACharsPerLine;
    }
    m_model->lineWidth = lineWidth;
    m_model->leftMargin = leftMargin;
    m_model->rightMargin = rightMargin;
    m_model->recLineChars = lineChars;
    m_model->recLineSpacing = lineSpacing;
    m_model->asyncBlockSize = blockSize;
    m_model->barcodeWidth = barcodeWidth;

    // The comparison is exact, so "enable" in lower case leaves this at 0.
    m_model->crCommand = optCrCommand == L"Enable" ? 1 : 0;

    // Presenter keys are read for the kiosk models alone. An unknown OptionPresent or mode text,
    // or an empty wait time, leaves the model's present value standing, whereas an empty start
    // length sets 0.
    if (isKioskModel(m_model)) {
        const std::wstring present = data.data(L"OptionPresent", kRequired);
        if (present == L"disable")
            m_model->presenterEnable = 0;
        else if (present == L"enable")
            m_model->presenterEnable = 1;
        const std::wstring startLength = data.data(L"OptionPresentStartLength", L"");
        m_model->presentStartLength =
            startLength.empty() ? 0 : option(L"OptionPresentStartLength", startLength, INT_MIN, INT_MAX);
        const std::wstring waitTime = data.data(L"OptionPresenterWaitTime", L"");
        if (!waitTime.empty())
            m_model->presenterWaitTime = option(L"OptionPresenterWaitTime", waitTime, INT_MIN, INT_MAX);
        const std::wstring mode = data.data(L"OptionPresenterModeSet", L"");
        if (mode == L"Retraction mode")
            m_model->presenterMode = 0;
        else if (mode == L"Ejection mode")
            m_model->presenterMode = 1;
        else if (mode == L"Holding waiting mode")
            m_model->presenterMode = 2;
        else if (mode == L"Spit out mode")
            m_model->presenterMode = 3;
    }

    m_model->tallyIntervalHours = option(L"OptionRateOfTally", optRateOfTally, INT_MIN, INT_MAX);

    // Called after the model's line values are stored, so that the callback can read them.
    initProperties();

    if (optBitmapPrintTimes == L"one bitmap pixel per printer dot")
        m_bitmapPrintTimes = 1;
    else if (optBitmapPrintTimes == L"two bitmap pixel per printer dot")
        m_bitmapPrintTimes = 2;
    else
        m_bitmapPrintTimes = 1;
    m_recLetterQuality = optRecLetterQuality == L"true" ? 1 : 0;
    m_bitmapHighDensity = 1;
    if (optCutFormat == L"all in partial cut")
        m_cutFormat = 1;
    else if (optCutFormat == L"all in full cut")
        m_cutFormat = 3;
    else
        m_cutFormat = 2;
    m_code128CodeSet = optCode128CodeSet == L"Code C" ? 'C' : 'A';
    // The last write to the shared model; it has to stay ahead of the unlock.
    m_model->code128CodeSet = static_cast<char>(m_code128CodeSet);
    // What follows goes only into fields of this object, so other devices of the model need not
    // wait for it.
    options.unlock();
    // The name is accepted in any case and stands for code page 932; anything else is read as a
    // number, so "437" gives 437.
    m_characterSet = mutil::EqualNoCase(optCharacterSet, L"katakana")
                         ? 932
                         : option(L"OptionDefaultCharacterSet", optCharacterSet, INT_MIN, INT_MAX);
    // The whole text has to match, number and name together: "2" alone ends in the last branch and
    // gives 1.
    if (optHalftoneMethod == L"0:Threshold")
        m_halftoneMethod = 0;
    else if (optHalftoneMethod == L"2:Bayer M4 Algo")
        m_halftoneMethod = 2;
    else if (optHalftoneMethod == L"3:Error diffuse")
        m_halftoneMethod = 3;
    else
        m_halftoneMethod = 1;
    m_halftoneContrast = option(L"OptionDefaultBmpHalftoneProcCtrs", optHalftoneContrast, INT_MIN, INT_MAX);
    m_halftoneBrightness = option(L"OptionDefaultBmpHalftoneProcBrt", optHalftoneBrightness, INT_MIN, INT_MAX);
    m_halftoneThreshold = option(L"OptionDefaultBmpHalftoneProcThreshold", optHalftoneThreshold, INT_MIN, INT_MAX);
}

void PrinterConfig::readTransferKeys(const mutil::MConfigData& data, mutil::MTrace* t, const wchar_t* method)
{
    m_fastSynch = flagValue(data.data(L"FastSynch", L"True"), L"FastSynch", true, t, method);

    const int esc = data.data(L"EscChar", 0, mutil::MCONVERT_HEX);
    // Blank and the control characters below it are turned down, so 0x20 disables the escape
    // character and 0x21 is the lowest that works. The default of 0 takes the same path, trace
    // included.
    if (esc >= 0x21 && esc <= 0xFF) {
        m_escChar = esc;
    } else {
        if (t)
            t->TraceA(method, L" Invalid 'EscChar' value 0x%02X; disabled", static_cast<unsigned int>(esc));
        m_escChar = 0;
    }

    const int block = data.data(L"AsyncBlock", kDefaultAsyncBlock, mutil::MCONVERT_HEXPREFIX);
    // Only 0 is replaced, by 10; other values are kept as read.
    if (block == 0) {
        if (t)
            t->TraceA(method, L" Invalid 'AsyncBlock' value %d; set default of %d", block, kDefaultAsyncBlock);
        m_asyncBlock = kDefaultAsyncBlock;
    } else {
        m_asyncBlock = block;
    }

    m_markFeedEnabled = flagValue(data.data(L"MarkFeed", L"False"), L"MarkFeed", false, t, method);

    if (t) {
        // With the escape character disabled both elements are null, and the trace shows an empty
        // pair of quotes beside 0x00.
        const wchar_t escText[2] = {static_cast<wchar_t>(m_escChar), L'\0'};
        t->TraceA(method, L" Configuration values: FastSynch %ls, EscChar '%ls' (0x%02X), AsyncBlock %d",
                  m_fastSynch ? L"True" : L"False", escText, static_cast<unsigned int>(m_escChar), m_asyncBlock);
    }
}
