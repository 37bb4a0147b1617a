#pragma once

#include <map>
#include <string>

#include "MStringCmpNoCase.h"
#include "ModelInfo.h"

// Model name (letter case ignored) to the one description of that model in
// the process.
typedef std::map<std::wstring, ModelInfo*, mutil::MStringCmpNoCase> ModelInfoMap;

// Filled by ModelInitialization and only read afterwards. The map and the
// descriptions live until the process ends and are never destroyed, so
// they stay valid for every thread that is still running at exit.
extern ModelInfoMap& g_Models;

// Creates and registers one description per supported model, once per
// process; safe to call from several threads at once.
void ModelInitialization();
