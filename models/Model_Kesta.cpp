#include "Model_Kesta.h"

Model_Kesta::Model_Kesta()
    : ModelReceipt(L"Kesta", 1, 203.0 / 180.0, 203, 203, ModelReceipt::s_TableA)
{
}

Model_Kesta::~Model_Kesta() {}
