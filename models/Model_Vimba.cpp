#include "Model_Vimba.h"

Model_Vimba::Model_Vimba() : KioskModel(L"WY-Vimba", 8) {}

Model_Vimba::~Model_Vimba() {}
