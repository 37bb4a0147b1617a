#include "SimpleRegex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const SimpleRegexElement kCode39[] = {{"*", 1, 1}, {" $%+`-./0-9A-Z", 1, 253}, {"*", 1, 1}, {nullptr, 0, 0}};

bool whole(const SimpleRegexElement* table, const std::string& s)
{
    return SimpleRegex(table).Match(s.data(), static_cast<int>(s.size()));
}

// Which of the 256 bytes a one-element pattern with this set accepts.
std::vector<int> members(const char* set)
{
    const SimpleRegexElement t[] = {{set, 1, 1}, {nullptr, 0, 0}};
    std::vector<int> out;
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        if (SimpleRegex(t).Match(&c, 1))
            out.push_back(b);
    }
    return out;
}

std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(SimpleRegex, Code39Table)
{
    const struct {
        std::string data;
        bool ok;
    } cases[] = {
        {"*ABC-12*", true},
        {"* $%+-./09AZ*", true},
        {"*abc-12*", false},
        {"**", false},
        {"*" + std::string(253, 'A') + "*", true},
        {"*" + std::string(254, 'A') + "*", false},
        {"*ABC", false},
        {"ABC*", false},
        {"*AB#C*", false},
        {"*A*B", false},  // matches a prefix only
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, whole(kCode39, c.data)) << c.data;

    int matched = -1;
    EXPECT_TRUE(SimpleRegex(kCode39).Match("*A*B", 4, matched));
    EXPECT_EQ(3, matched);
    EXPECT_FALSE(SimpleRegex(kCode39).Match("*A", 2, matched));
}

TEST(SimpleRegex, SetSyntax)
{
    const struct {
        const char* set;
        std::vector<int> expected;
    } cases[] = {
        {"`x41-`x43", {'A', 'B', 'C'}},
        {"`x41-C", {'A', 'B', 'C'}},
        {"a`-z", {'-', 'a', 'z'}},
        {"``", {0x60}},
        {"`x6a", {0x6A}},
        {"z-a", {}},                       // reversed range adds nothing
        {"ab-", {'a'}},                    // a trailing minus drops its byte
        {"-a", {'-', 'a'}},
        {"`x80-`xFF", range(0x80, 0xFF)},  // unsigned comparison
        {"`x00-`xFF", range(0, 255)},
        {"`x4", {'4', 'x'}},               // too short for a hex byte: read no further
        {"`x", {'x'}},
        {"a`", {0x60, 'a'}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, members(c.set)) << c.set;

    std::vector<int> notDigits = members("^0-9");
    EXPECT_EQ(246u, notDigits.size());
    EXPECT_EQ(0, notDigits.front());
    EXPECT_EQ(255, notDigits.back());
    EXPECT_EQ(256u, members("^").size());
    std::vector<int> high = members("^`x80");
    EXPECT_EQ(255u, high.size());
    EXPECT_EQ(0xFF, high.back());
}

TEST(SimpleRegex, RunsAreGreedyAndCounted)
{
    const SimpleRegexElement notDigits[] = {{"^0-9", 1, 3}, {nullptr, 0, 0}};
    EXPECT_TRUE(whole(notDigits, "A"));
    EXPECT_FALSE(whole(notDigits, "5"));
    EXPECT_FALSE(whole(notDigits, "ABCD"));

    const SimpleRegexElement greedy[] = {{"0-9", 1, 5}, {"0-9", 1, 1}, {nullptr, 0, 0}};
    EXPECT_FALSE(whole(greedy, "123"));

    const SimpleRegexElement optional[] = {{"A", 0, 2}, {"0-9", 0, 3}, {nullptr, 0, 0}};
    EXPECT_TRUE(whole(optional, ""));
    EXPECT_TRUE(whole(optional, "AA12"));
    EXPECT_FALSE(whole(optional, "AAA"));
    int matched = -1;
    EXPECT_TRUE(SimpleRegex(optional).Match(nullptr, 0, matched));
    EXPECT_EQ(0, matched);

    const SimpleRegexElement needsOne[] = {{"A", 0, 1}, {"B", 1, 1}, {nullptr, 0, 0}};
    EXPECT_FALSE(whole(needsOne, ""));

    const SimpleRegexElement empty[] = {{nullptr, 5, 5}};
    EXPECT_TRUE(whole(empty, ""));
    EXPECT_FALSE(whole(empty, "x"));

    // A max below 1 ends the table as well.
    const SimpleRegexElement stop[] = {{"A", 1, 1}, {"B", 1, 0}, {"C", 1, 1}, {nullptr, 0, 0}};
    EXPECT_TRUE(whole(stop, "A"));

    // Only len bytes are read: the rest of the buffer is not looked at.
    const char data[] = {'1', '2', '3', 'x'};
    const SimpleRegexElement digits[] = {{"0-9", 1, 10}, {nullptr, 0, 0}};
    EXPECT_TRUE(SimpleRegex(digits).Match(data, 3));
    EXPECT_FALSE(SimpleRegex(digits).Match(data, 4));
}

TEST(HexAsciiToNibble, Digits)
{
    const char* digits = "0123456789ABCDEF";
    const char* lower = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(i, HexAsciiToNibble(digits[i]));
        EXPECT_EQ(i, HexAsciiToNibble(lower[i]));
    }
}
