#pragma once

// One run of a pattern: a set of allowed bytes and how many of them. A null
// set, or a max below 1, ends a table.
struct SimpleRegexElement {
    char const* set;
    int min;
    int max;
};
