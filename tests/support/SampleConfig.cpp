#include "SampleConfig.h"

#include <stdexcept>

#include "MConfigData.h"
#include "MRegistry.h"

namespace upostest {

const char* const kSampleConfigPath = UPOS_SAMPLE_CONFIG_PATH;
const wchar_t* const kSamplePrinterEntry = L"DemoPrinter";

HostConfig sampleConfig(const std::wstring& entry)
{
    std::wstring name = entry;
    mutil::MRegistry reg;
    reg.setDeviceName(&name[0]);
    mutil::MConfigData data;
    if (!data.read(&reg, kSampleConfigPath))
        throw std::runtime_error(std::string("no entry ") + std::string(name.begin(), name.end()) + " in " +
                                 kSampleConfigPath);
    HostConfig config;
    for (const auto& pair : data.pairs())
        config.set(pair.first, pair.second);
    return config;
}

} // namespace upostest
