#pragma once

#include <string>

#include "TestHost.h"

namespace upostest {

// The sample configuration of the configuration reference (docs/jpos.xml),
// the one upos-demo reads.
extern const char* const kSampleConfigPath;
extern const wchar_t* const kSamplePrinterEntry;

// The pairs of one entry of the sample, read with the library's own
// jpos.xml reader (deviceClassName comes as Model). Throws
// std::runtime_error when the file or the entry is missing.
HostConfig sampleConfig(const std::wstring& entry = kSamplePrinterEntry);

} // namespace upostest
