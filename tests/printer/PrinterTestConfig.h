#pragma once

#include <string>

#include "TestHost.h"

namespace upostest {

// The sample configuration's printer as that receipt model on the network.
inline HostConfig receiptConfig(const std::wstring& model = L"OLM-Orvel", const std::wstring& address = L"127.0.0.100")
{
    return ethernetPrinterConfig(model, address);
}

// The same for a kiosk model, with its required presenter switch.
inline HostConfig kioskConfig(const std::wstring& model = L"WY-Halvo", const std::wstring& address = L"127.0.0.100")
{
    return ethernetPrinterConfig(model, address);
}

} // namespace upostest
