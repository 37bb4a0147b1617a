#pragma once

#include <string>

#include "MConfigData.h"
#include "OposPrinter.h"
#include "TestHost.h"

namespace upostest {

// A complete, valid configuration of a receipt printer on the network.
inline HostConfig receiptConfig(const std::wstring& model = L"OLM-Orvel", const std::wstring& address = L"127.0.0.100")
{
    return HostConfig{
        {L"Model", model},
        {L"IOType", L"Ethernet"},
        {L"IOPort", L"1"},
        {L"EthIPAddr", address},
        {L"OptionDefaultBitmapPrintTimes", L"one bitmap pixel per printer dot"},
        {L"OptionDefaultRecLetterQuality", L"false"},
        {L"OptionDefaultCharacterSet", L"437"},
        {L"OptionDefaultCutFormat", L"cut according to UPOS Specification"},
        {L"OptionDefaultBmpHalftoneProcMethod", L"1:BayerM3"},
        {L"OptionDefaultBmpHalftoneProcCtrs", L"0"},
        {L"OptionDefaultBmpHalftoneProcBrt", L"0"},
        {L"OptionDefaultBmpHalftoneProcThreshold", L"128"},
        {L"OptionDefaultCode128CodeSet", L"Code A"},
        {L"OptionNotEmpty", L"x"},
        {L"OptionRateOfTally", L"0"},
        {L"OptionLineWidth", L"80"},
        {L"OptionRecLineChars", L"42"},
        {L"OptionRecLineSpacing", L"30"},
        {L"OptionAsyncBlockSize", L"10"},
        {L"OptionLeftMargin", L"0"},
        {L"OptionRightMargin", L"0"},
        {L"OptionBarcodeWidth", L"2"},
    };
}

// The same for a kiosk model, with its required presenter switch.
inline HostConfig kioskConfig(const std::wstring& model = L"WY-Halvo", const std::wstring& address = L"127.0.0.100")
{
    HostConfig c = receiptConfig(model, address);
    c.set(L"OptionPresent", L"enable");
    return c;
}

} // namespace upostest
