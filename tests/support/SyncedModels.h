#pragma once

// Registered model descriptions for the shared-device tests, set to the
// margins and width the printer simulator already stores, so that the
// synchronisation at open writes nothing but its fixed commands. The
// descriptions are shared by the process: each call sets them again.
#include "ModelInfo.h"
#include "ModelRegistry.h"

namespace upostest {

// The registered description of the model; null for an unknown name.
inline ModelInfo* modelNamed(const wchar_t* name)
{
    ModelInitialization();
    auto it = g_Models.find(name);
    return it == g_Models.end() ? nullptr : it->second;
}

inline ModelInfo* receiptModel(const wchar_t* name = L"OLM-Orvel")
{
    ModelInfo* m = modelNamed(name);
    m->leftMargin = 2;
    m->rightMargin = 2;
    m->lineWidth = 80;
    m->tallyIntervalHours = 0;
    return m;
}

// A kiosk model, its presenter off.
inline ModelInfo* kioskModel(const wchar_t* name = L"WY-Halvo")
{
    ModelInfo* m = receiptModel(name);
    m->presenterEnable = 0;
    m->presentStartLength = 10;
    m->presenterWaitTime = 3;
    m->presenterMode = 1;
    return m;
}

} // namespace upostest
