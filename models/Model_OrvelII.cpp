#include "Model_OrvelII.h"

Model_OrvelII::Model_OrvelII()
    : ModelReceipt(L"OrvelII", 1, 203.0 / 180.0, 203, 203, ModelReceipt::s_TableA)
{
}

Model_OrvelII::~Model_OrvelII() {}
