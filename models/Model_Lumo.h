#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-Lumo.
class Model_Lumo : public ModelReceipt {
public:
    Model_Lumo();
    ~Model_Lumo() override;
};
