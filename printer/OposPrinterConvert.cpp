// Print text into the printer's code page.
#include "OposPrinter.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "MCodePage.h"
#include "ModelInfo.h"
#include "MTrace.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

MBufClassRef<MByteBuffer> OposPrinter::convertData(const std::wstring& source)
{
    std::wstring text = source;
    if (EscChar != 0) {
        for (wchar_t& c : text)
            if (static_cast<unsigned int>(c) == static_cast<unsigned int>(EscChar))
                c = 0x1B;
    }
    const int n = static_cast<int>(text.size());
    const int codePage = model ? model->getCodePage(CharacterSet, internationalCharSet) : CharacterSet;

    char* converted = nullptr;
    int count = 0;
    // Four bytes a character; beyond that the byte counts would overflow.
    if (n > 0 && n <= (0x7FFFFFFF - 4) / 4) {
        const int workBytes = 4 * n;
        std::vector<char> work(static_cast<size_t>(workBytes), 0);
        int units = workBytes;
        if (codePage == 858)
            std::memcpy(work.data(), text.data(), static_cast<size_t>(workBytes));
        else
            units = FW2UConvert(text.data(), workBytes, work.data(), workBytes);
        if (units >= 0)
            count = EncodingConversion(codePage, work.data(), units, &converted);
    }
    if (count > 0) {
        MBufClassRef<MByteBuffer> r(new MByteBuffer(reinterpret_cast<unsigned char*>(converted), count));
        delete[] converted;
        return r;
    }

    const int error = errno;
    delete[] converted;
    if (mutil::MTrace* t = getTracer())
        t->TraceF(L"Printer.convertData", L"*Failed conversion; using original data - GLE %d", error);
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    for (wchar_t c : text)
        r->append(static_cast<unsigned char>(static_cast<unsigned int>(c) & 0xFF));
    return r;
}

int OposPrinter::FW2UConvert(const wchar_t* input, int inputBytes, char* output, int outputBytes)
{
    return MCodePage::toUtf16(input, inputBytes, output, outputBytes);
}

int OposPrinter::EncodingConversion(int codePage, char* input, int inputBytes, char** result)
{
    return MCodePage::encode(codePage, input, inputBytes, result);
}
