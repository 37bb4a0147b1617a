#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-LumoII.
class Model_LumoII : public ModelReceipt {
public:
    Model_LumoII();
    ~Model_LumoII() override;

    // Seven counters (no back-side lines); no report layout of 16 lines.
    void GetTallyInfo(mutil::MByteBuffer& report) override;
    void InitTallyInfo() override;
    void UpdateTallyInfo(mutil::MByteBuffer* report) override;

private:
    void parseTally(mutil::MByteBuffer& report, bool minutes);
};
