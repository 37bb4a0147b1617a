#include "StrTrueFalse.h"

const wchar_t* StrTrueFalse(int value)
{
    return value ? L"True" : L"False";
}

const wchar_t* StrSuccessFailed(int value)
{
    return value ? L"Success" : L"Failed";
}
