#pragma once

// Printers set up the way an open leaves them, on the registered model
// descriptions, for the print-data tests; bytes shown as hex text.
#include <cstdio>
#include <memory>
#include <string>

#include "MByteBuffer.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"
#include "OposPrinter.h"
#include "PrintData.h"
#include "SyncedModels.h"

namespace printdata_test {

using upostest::modelNamed;

// The printer state the parser reads, as the open leaves it.
inline std::unique_ptr<OposPrinter> printerOn(const wchar_t* name = L"OLM-Orvel", int lineChars = 42)
{
    std::unique_ptr<OposPrinter> p(new OposPrinter());
    p->config().setModel(modelNamed(name));
    p->model()->recLineChars = lineChars;
    p->model()->recLineSpacing = 30;
    p->InitProperties();
    p->properties().setCharacterSet(437);
    p->printMode().setInternationalCharSet(-1);
    p->config().setCutFormat(2);
    p->config().setEscChar(0);
    return p;
}

inline std::string hex(const unsigned char* b, int n)
{
    std::string s;
    char cell[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", b[i]);
        if (!s.empty())
            s += ' ';
        s += cell;
    }
    return s;
}

inline std::string hex(const mutil::MByteBuffer& b)
{
    return hex(b.getConstBuffer(), b.length());
}

inline std::string hex(const std::string& bytes)
{
    return hex(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// n copies of one byte, as hex.
inline std::string times(int n, const char* cell)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (!s.empty())
            s += ' ';
        s += cell;
    }
    return s;
}

// Joins hex texts with single blanks, skipping empty ones.
inline std::string cat(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string& p : parts) {
        if (p.empty())
            continue;
        if (!s.empty())
            s += ' ';
        s += p;
    }
    return s;
}

inline mutil::MByteBuffer bytesOf(const std::string& s)
{
    return mutil::MByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

} // namespace printdata_test
