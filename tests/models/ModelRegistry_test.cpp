#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Model2ST.h"
#include "ModelRegistry.h"

namespace {

const wchar_t* const kRegistered[] = {L"WY-Vimba",  L"WY-Halvo",  L"OLM-Sarik", L"OLM-Tevan",
                                      L"OLM-Kesta", L"OLM-Orvel", L"OLM-LumoII"};

TEST(ModelRegistry, ConcurrentInitialisationFillsOnce)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] { ModelInitialization(); });
    for (std::thread& t : threads)
        t.join();

    ASSERT_EQ(7u, g_Models.size());
    std::map<std::wstring, ModelInfo*> first(g_Models.begin(), g_Models.end());
    ModelInitialization();
    ASSERT_EQ(7u, g_Models.size());
    for (const auto& e : g_Models)
        EXPECT_EQ(first[e.first], e.second);
    std::set<ModelInfo*> distinct;
    for (const auto& e : g_Models)
        distinct.insert(e.second);
    EXPECT_EQ(7u, distinct.size());
}

TEST(ModelRegistry, LookupIgnoresLetterCase)
{
    ModelInitialization();
    for (const wchar_t* name : kRegistered) {
        auto it = g_Models.find(name);
        ASSERT_NE(g_Models.end(), it) << name;
        EXPECT_EQ(std::wstring(name), it->second->modelName);
        std::wstring lower, upper;
        for (const wchar_t* p = name; *p; ++p) {
            lower += static_cast<wchar_t>(towlower(*p));
            upper += static_cast<wchar_t>(towupper(*p));
        }
        EXPECT_EQ(it->second, g_Models.find(lower)->second) << lower;
        EXPECT_EQ(it->second, g_Models.find(upper)->second) << upper;
        EXPECT_EQ(std::wstring(name) + L" Printer", it->second->deviceName);
    }
    const wchar_t* const missing[] = {L"OLM-Lumo", L"OLM-OrvelII", L"", L"WY-Vimba ", L"Vimba"};
    for (const wchar_t* name : missing)
        EXPECT_EQ(g_Models.end(), g_Models.find(name)) << name;
}

TEST(ModelRegistry, OnlyKioskModelsCarryTheTwoSTSide)
{
    ModelInitialization();
    for (const auto& e : g_Models) {
        const bool kiosk = e.first == L"WY-Vimba" || e.first == L"WY-Halvo";
        EXPECT_EQ(kiosk, dynamic_cast<Model2ST*>(e.second) != nullptr) << e.first;
    }
}

} // namespace
