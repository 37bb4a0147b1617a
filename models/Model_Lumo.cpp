#include "Model_Lumo.h"

Model_Lumo::Model_Lumo()
    : ModelReceipt(L"Lumo", 0, 1.0, 180, 180, ModelReceipt::s_TableB)
{
}

Model_Lumo::~Model_Lumo() {}
