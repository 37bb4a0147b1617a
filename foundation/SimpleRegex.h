#pragma once

#include "SimpleRegexElement.h"

// Greedy, non-backtracking matcher over a table of runs. Set syntax: a
// leading "^" negates; "`" (0x60) escapes the next character, "`xHH" is a
// byte in hexadecimal; "a-z" is an inclusive range of unsigned bytes; a
// trailing "-" drops the byte before it. Never reads past a set's end.
class SimpleRegex {
public:
    explicit SimpleRegex(const SimpleRegexElement* table) : m_table(table) {}

    // Runs the table over the first len bytes of s (need not be
    // terminated); true when every run found its minimum. matched gets the
    // bytes consumed.
    bool Match(const char* s, int len, int& matched) const;
    // True only when the whole of s is consumed.
    bool Match(const char* s, int len) const;

private:
    const SimpleRegexElement* m_table;
};

// '0'-'9' give 0-9, 'A'-'F' and 'a'-'f' give 10-15.
int HexAsciiToNibble(char c);
