#include "Model_Orvel.h"

Model_Orvel::Model_Orvel()
    : ModelReceipt(L"Orvel", 1, 203.0 / 180.0, 203, 203, ModelReceipt::s_TableA)
{
}

Model_Orvel::~Model_Orvel() {}
