#include "MException.h"
#include "MClassRef.h"
#include "MOposException.h"
#include "MOposSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace mutil;

TEST(MException, TextsOfTheFamily)
{
    struct Case {
        MException e;
        const char* text;
        const char* message;
    } cases[] = {
        {MCriticalException("MEvent", "Failed destroy", 77),
         "[MEvent(77)] Critical Runtime Error: Failed destroy", "Critical Runtime Error: Failed destroy"},
        {MArgumentException("MByteBuffer.get1", nullptr, 70),
         "[MByteBuffer.get1(70)] Argument Error: Exception", "Argument Error: Exception"},
        {MArgumentException(nullptr, nullptr, 0), "[:Unknown:(0)] Argument Error: Exception",
         "Argument Error: Exception"},
        {MAssertException("src", "x > 0", 5), "[src(5)] Failed Assertion: x > 0", "Failed Assertion: x > 0"},
        {MException("src", "plain", 9), "[src(9)] plain", "plain"},
        {MException("src", "Type", nullptr, -1), "[src(-1)] Type: Exception", "Type: Exception"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, c.e.what());
        EXPECT_EQ(c.message, c.e.GetMessage());
    }
    EXPECT_EQ(L"[MEvent(77)] Critical Runtime Error: Failed destroy", cases[0].e.ToString());
}

TEST(MException, ThrowAssertionRaisesPointer)
{
    try {
        MThrowAssertion("cond", "where", 12);
        FAIL();
    } catch (MAssertException* e) {
        MClassRef<MException> guard(e);
        EXPECT_STREQ("[where(12)] Failed Assertion: cond", e->what());
    }
}

TEST(MOposException, Texts)
{
    MArgumentException inner("MByteBuffer.get1", nullptr, 70);
    struct Case {
        MOposException e;
        int rc, ext;
        const char* text;
    } cases[] = {
        {MOposException(107), 107, 0, "[JPOS_E_NOHARDWARE (107/0)] MOposException"},
        {MOposException(114, 203), 114, 203, "[JPOS_E_EXTENDED (114/203)] MOposException"},
        {MOposException(104, 0), 104, 0, "[JPOS_E_NOSERVICE (104/0)] MOposException"},
        {MOposException(104, "Missing OPOS configuration entry: %s", "Model"), 104, 0,
         "[JPOS_E_NOSERVICE (104/0)] Missing OPOS configuration entry: Model"},
        {MOposException(111, 0, "Failed %s.", "write"), 111, 0, "[JPOS_E_FAILURE (111/0)] Failed write."},
        {MOposException(111, 0, inner, "Failed I/O write."), 111, 0,
         "[JPOS_E_FAILURE (111/0)] Failed I/O write.\r\n - [MByteBuffer.get1(70)] Argument Error: Exception"},
        {MOposException(111, 5, inner, "%s", ""), 111, 5,
         "[JPOS_E_FAILURE (111/5)] MOposException\r\n - [MByteBuffer.get1(70)] Argument Error: Exception"},
        {MOposException(106, "%s", ""), 106, 0, "[JPOS_E_ILLEGAL (106/0)] MOposException"},
        {MOposException(200), 200, 0, "[Unknown error value (200/0)] MOposException"},
        {MOposException(0), 0, 0, "[JPOS_SUCCESS (0/0)] MOposException"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, c.e.what());
        EXPECT_EQ(c.rc, c.e.GetErrorCode());
        EXPECT_EQ(c.ext, c.e.GetErrorCodeExt());
    }
    EXPECT_EQ("Missing OPOS configuration entry: Model", cases[3].e.GetMessage());
}

TEST(MOposException, OutsideTextStaysDataAndLongMessagesAreCut)
{
    // A percent sign in an argument is never read as a format.
    MOposException e(111, "Port %s", "%n%s%x");
    EXPECT_STREQ("[JPOS_E_FAILURE (111/0)] Port %n%s%x", e.what());

    std::string big(2500, 'x');
    MOposException l(111, "%s", big.c_str());
    EXPECT_EQ(std::string(2000, 'x'), l.GetMessage());
}

TEST(MOposSupport, ResultCodeNames)
{
    const struct {
        long rc;
        const wchar_t* name;
    } names[] = {
        {0, L"JPOS_SUCCESS"},           {101, L"JPOS_E_CLOSED"},     {102, L"JPOS_E_CLAIMED"},
        {103, L"JPOS_E_NOTCLAIMED"},    {104, L"JPOS_E_NOSERVICE"},  {105, L"JPOS_E_DISABLED"},
        {106, L"JPOS_E_ILLEGAL"},       {107, L"JPOS_E_NOHARDWARE"}, {108, L"JPOS_E_OFFLINE"},
        {109, L"JPOS_E_NOEXIST"},       {110, L"JPOS_E_EXISTS"},     {111, L"JPOS_E_FAILURE"},
        {112, L"JPOS_E_TIMEOUT"},       {113, L"JPOS_E_BUSY"},       {114, L"JPOS_E_EXTENDED"},
        {115, L"JPOS_E_DEPRECATED"},    {100, L"Unknown error value"}, {-1, L"Unknown error value"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(std::wstring(n.name) + L" (" + std::to_wstring(n.rc) + L"/7)",
                  MOposSupport::getECString(nullptr, n.rc, 7));
        EXPECT_EQ(std::wstring(n.name) + L" (" + std::to_wstring(n.rc) + L")", MOposSupport::getECString(n.rc));
    }
    EXPECT_EQ(L"Unknown error value (200)", MOposSupport::getECString(nullptr, 200, -9999));
    EXPECT_EQ(L"JPOS_E_EXTENDED (114/203)", MOposSupport::getECString(114, 203));
    EXPECT_EQ(L"MyName (5/0)", MOposSupport::getECString(L"MyName", 5, 0));
    // A name is data: its percent signs come out as they are, and the text is capped.
    EXPECT_EQ(L"a%ls%n (1/2)", MOposSupport::getECString(L"a%ls%n", 1, 2));
    EXPECT_EQ(1023u, MOposSupport::getECString(std::wstring(3000, L'n').c_str(), 1, 2).size());
}

TEST(MOposSupport, StatusAndPowerTexts)
{
    EXPECT_EQ(L"SUE PTR_SUE_COVER_OPEN (11)", MOposSupport::getSUEString(L"PTR_SUE_COVER_OPEN", 11));
    EXPECT_EQ(L"SUE OPOS_SUE_POWER_OFF_OFFLINE (2004)", MOposSupport::getSUEString(nullptr, 2004));
    EXPECT_EQ(L"SUE OPOS_SUE_POWER_ONLINE (2001)", MOposSupport::getSUEString(nullptr, 2001));
    EXPECT_EQ(L"SUE Unknown SUE (24)", MOposSupport::getSUEString(nullptr, 24));
    EXPECT_EQ(L"JPOS_PS_ONLINE", MOposSupport::getPowerString(2001));
    EXPECT_EQ(L"JPOS_PS_OFF_OFFLINE", MOposSupport::getPowerString(2004));
    EXPECT_EQ(L"JPOS_PS_UNKNOWN", MOposSupport::getPowerString(2000));
    EXPECT_EQ(L"Unknown value", MOposSupport::getPowerString(2002));
}
