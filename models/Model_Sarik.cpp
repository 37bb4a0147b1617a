#include "Model_Sarik.h"

Model_Sarik::Model_Sarik()
    : ModelReceipt(L"Sarik", 1, 1.0, 203, 203, ModelReceipt::s_TableA)
{
}

Model_Sarik::~Model_Sarik() {}
