#include "ModelRegistry.h"

#include "Model_Halvo.h"
#include "Model_Kesta.h"
#include "Model_LumoII.h"
#include "Model_Orvel.h"
#include "Model_Sarik.h"
#include "Model_Tevan.h"
#include "Model_Vimba.h"

// Never destroyed: a worker thread may still look a model up while the
// process exits, and the descriptions remain reachable.
ModelInfoMap& g_Models = *new ModelInfoMap;

namespace {

bool fillRegistry()
{
    g_Models[L"WY-Vimba"] = new Model_Vimba();
    g_Models[L"WY-Halvo"] = new Model_Halvo();
    g_Models[L"OLM-Sarik"] = new Model_Sarik();
    g_Models[L"OLM-Tevan"] = new Model_Tevan();
    g_Models[L"OLM-Kesta"] = new Model_Kesta();
    g_Models[L"OLM-Orvel"] = new Model_Orvel();
    g_Models[L"OLM-LumoII"] = new Model_LumoII();
    return true;
}

} // namespace

void ModelInitialization()
{
    static const bool filled = fillRegistry();
    (void)filled;
}
