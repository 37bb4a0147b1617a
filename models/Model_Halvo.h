#pragma once

#include "KioskModel.h"

// Kiosk printer "WY-Halvo": four-byte automatic status message.
class Model_Halvo : public KioskModel {
public:
    Model_Halvo();
    ~Model_Halvo() override;
};
