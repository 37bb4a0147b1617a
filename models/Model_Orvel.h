#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-Orvel.
class Model_Orvel : public ModelReceipt {
public:
    Model_Orvel();
    ~Model_Orvel() override;
};
