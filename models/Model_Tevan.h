#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-Tevan.
class Model_Tevan : public ModelReceipt {
public:
    Model_Tevan();
    ~Model_Tevan() override;
};
