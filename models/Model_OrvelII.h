#pragma once

#include "ModelReceipt.h"

// Receipt printer OLM-OrvelII.
class Model_OrvelII : public ModelReceipt {
public:
    Model_OrvelII();
    ~Model_OrvelII() override;
};
