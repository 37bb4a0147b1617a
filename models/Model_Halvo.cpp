#include "Model_Halvo.h"

Model_Halvo::Model_Halvo() : KioskModel(L"WY-Halvo", 4) {}

Model_Halvo::~Model_Halvo() {}
