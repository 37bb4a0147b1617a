#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-Sarik.
class Model_Sarik : public ModelReceipt {
public:
    Model_Sarik();
    ~Model_Sarik() override;
};
