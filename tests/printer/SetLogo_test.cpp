// SetLogo through the method frame, on a printer in the state that open,
// claim and enable leave.
#include <gtest/gtest.h>

#include <string>

#include "PrintDataTestSupport.h"

using namespace printdata_test;

namespace {

// Open, claimed and enabled as far as the entry check looks.
std::unique_ptr<OposPrinter> readyPrinter()
{
    auto p = printerOn();
    p->opened = 1;
    p->Claimed = 1;
    p->DeviceEnabled = 1;
    return p;
}

// Gives the object back as made, so its release has nothing to close.
void notOpen(OposPrinter& p)
{
    p.DeviceEnabled = 0;
    p.Claimed = 0;
    p.opened = 0;
}

TEST(SetLogo, StoresTheTextOfEitherLocation)
{
    auto p = readyPrinter();
    struct {
        long location;
        std::wstring data;
        long length;
        long conversion;
        long result;
        std::wstring top;
        std::wstring bottom;
    } rows[] = {
        {1, L"TOP\x1b|bC", 7, 0, 0, L"TOP\x1b|bC", L""},
        {2, L"BOTTOMxx", 6, 0, 0, L"TOP\x1b|bC", L"BOTTOM"},
        {3, L"other", 5, 0, 106, L"TOP\x1b|bC", L"BOTTOM"},
        {0, L"other", 5, 0, 106, L"TOP\x1b|bC", L"BOTTOM"},
        // Nibble form: "4142" is "AB".
        {1, L"4142", 4, 1, 0, L"AB", L"BOTTOM"},
        {2, L"", 0, 0, 0, L"AB", L""},
        // A negative count is refused before the data is read.
        {1, L"zz", -1, 0, 106, L"AB", L""},
    };
    for (const auto& row : rows) {
        p->BinaryConversion = static_cast<int>(row.conversion);
        long result = -1;
        std::wstring data = row.data;
        EXPECT_EQ(p->SetLogo(row.location, &data[0], row.length, &result), 0);
        EXPECT_EQ(result, row.result) << row.location;
        EXPECT_EQ(p->ResultCode.load(), row.result);
        EXPECT_EQ(p->images().topLogo(), row.top) << row.location;
        EXPECT_EQ(p->images().bottomLogo(), row.bottom) << row.location;
    }
    notOpen(*p);
}

TEST(SetLogo, EntryCheckAndNullResult)
{
    auto p = printerOn();
    std::wstring data = L"logo";
    long result = -1;
    p->SetLogo(1, &data[0], 4, &result);
    EXPECT_EQ(result, 101);
    EXPECT_TRUE(p->images().topLogo().empty());

    p->opened = 1;
    p->Claimed = 1;
    result = -1;
    p->SetLogo(1, &data[0], 4, &result);
    EXPECT_EQ(result, 105);
    EXPECT_TRUE(p->images().topLogo().empty());

    p->DeviceEnabled = 1;
    EXPECT_EQ(p->SetLogo(1, &data[0], 4, nullptr), 0);
    EXPECT_EQ(p->ResultCode.load(), 106);
    EXPECT_TRUE(p->images().topLogo().empty());
    notOpen(*p);
}

} // namespace
