#pragma once

// Texts that trace lines put in place of flags and results.
const wchar_t* StrTrueFalse(int value);     // "True" for non-zero, else "False"
const wchar_t* StrSuccessFailed(int value); // "Success" for non-zero, else "Failed"
