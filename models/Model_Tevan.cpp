#include "Model_Tevan.h"

Model_Tevan::Model_Tevan()
    : ModelReceipt(L"Tevan", 1, 203.0 / 180.0, 180, 203, ModelReceipt::s_TableA)
{
}

Model_Tevan::~Model_Tevan() {}
