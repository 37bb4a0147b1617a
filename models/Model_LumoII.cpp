#include "Model_LumoII.h"

#include <cstring>
#include <mutex>

#include "TallyCounters.h"

Model_LumoII::Model_LumoII()
    : ModelReceipt(L"LumoII", 0, 1.0, 180, 180, ModelReceipt::s_TableB)
{
}

Model_LumoII::~Model_LumoII() {}

void Model_LumoII::InitTallyInfo()
{
    std::lock_guard<std::mutex> lock(TallyCounters::mutex());
    tallyRecords.clear();
    for (int i = 0; i < TallyCounters::CounterCount; ++i) {
        if (std::strcmp(TallyCounters::Names[i], "Receipt Lines Back") == 0)
            continue;
        TALLY_RECORD r;
        r.name = TallyCounters::Names[i];
        r.value = "0";
        tallyRecords.push_back(r);
    }
}

void Model_LumoII::parseTally(mutil::MByteBuffer& report, bool minutes)
{
    // The 14-line layout maps its first seven lines onto these seven
    // counters the same way as on the kiosk models, less the back side.
    TallyCounters::takeReport(tallyRecords, tallyFilePath, report, minutes, false);
}

void Model_LumoII::GetTallyInfo(mutil::MByteBuffer& report) { parseTally(report, true); }

void Model_LumoII::UpdateTallyInfo(mutil::MByteBuffer* report)
{
    if (report)
        parseTally(*report, false);
}
