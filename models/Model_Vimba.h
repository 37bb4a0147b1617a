#pragma once

#include "KioskModel.h"

// Kiosk printer "WY-Vimba": eight-byte automatic status message with the
// paper-match bit; the transport reads its usage counters at open.
class Model_Vimba : public KioskModel {
public:
    Model_Vimba();
    ~Model_Vimba() override;
};
