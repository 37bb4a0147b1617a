/*
 * Defines the level scale as constant objects and points the public static pointers at them.
 * Equality looks at the number alone, so a level built elsewhere with value 800 equals INFO
 * whatever its name says.
 */
#include "TLevel.h"

#include <cwchar>

namespace mutil {

namespace {

std::wstring levelName(int value, const wchar_t* name)
{
    if (name)
        return name;
    // The longest text, "Level -2147483648", needs 18 wide characters with its terminator, so the
    // buffer cannot be too short.
    wchar_t buf[32];
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"Level %d", value);
    return buf;
}

// Static objects: the pointers below are constant-initialised, so no two
// first tracers can race to create the scale.
const TLevel kOff(2000, L"OFF (2000)");
const TLevel kSevere(1000, L"SEVERE (1000)");
const TLevel kWarning(900, L"WARNING (900)");
const TLevel kInfo(800, L"INFO (800)");
const TLevel kConfig(700, L"CONFIG (700)");
const TLevel kApi(600, L"API (600)");
const TLevel kNormal(500, L"NORMAL (500)");
const TLevel kFine(400, L"FINE (400)");
const TLevel kFiner(300, L"FINER (300)");
const TLevel kFinest(200, L"FINEST (200)");
const TLevel kDebugging(100, L"DEBUGGING (100)");
const TLevel kAll(0, L"ALL (0)");

} // namespace

TLevel::TLevel(int value, const wchar_t* name) : m_value(value), m_name(levelName(value, name)) {}

const TLevel* TLevel::OFF = &kOff;
const TLevel* TLevel::SEVERE = &kSevere;
const TLevel* TLevel::WARNING = &kWarning;
const TLevel* TLevel::INFO = &kInfo;
const TLevel* TLevel::CONFIG = &kConfig;
const TLevel* TLevel::API = &kApi;
const TLevel* TLevel::NORMAL = &kNormal;
const TLevel* TLevel::FINE = &kFine;
const TLevel* TLevel::FINER = &kFiner;
const TLevel* TLevel::FINEST = &kFinest;
const TLevel* TLevel::DEBUGGING = &kDebugging;
const TLevel* TLevel::ALL = &kAll;

// Has nothing left to do, since the definitions above already set up the objects and pointers.
void TLevel::CreateLevels() {}

} // namespace mutil
