#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-Kesta.
class Model_Kesta : public ModelReceipt {
public:
    Model_Kesta();
    ~Model_Kesta() override;
};
