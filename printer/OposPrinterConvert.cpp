// Print text into the printer's code page.
#include "OposPrinter.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "MCodePage.h"
#include "MCodePageTable.h"
#include "ModelInfo.h"
#include "MTrace.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

MBufClassRef<MByteBuffer> OposPrinter::convertData(const std::wstring& source)
{
    std::wstring substituted;
    if (m_config.escChar() != 0) {
        substituted = source;
        for (wchar_t& c : substituted)
            if (static_cast<unsigned int>(c) == static_cast<unsigned int>(m_config.escChar()))
                c = 0x1B;
    }
    const std::wstring& text = m_config.escChar() != 0 ? substituted : source;
    const int n = static_cast<int>(text.size());
    const int codePage = model() ? model()->getCodePage(m_properties.characterSet(), m_printMode.internationalCharSet()) : m_properties.characterSet();

    if (n > 0) {
        // A character to a byte: the built-in 858 table, or the table of a
        // single-byte code page when it holds every character of the text.
        MBufClassRef<MByteBuffer> r(new MByteBuffer());
        r->setLen(n);
        unsigned char* out = r->getBuffer();
        if (codePage == 858) {
            for (int i = 0; i < n; ++i) {
                const unsigned int c = static_cast<unsigned int>(text[i]);
                out[i] = c < 0x80 ? static_cast<unsigned char>(c) : MCodePage::cp858FromUnicode(c);
            }
            return r;
        }
        const MCodePageTable* table = MCodePageTable::get(codePage);
        if (table && table->convert(text.data(), n, out))
            return r;
    }

    char* converted = nullptr;
    int count = 0;
    // Four bytes a character; beyond that the byte counts would overflow.
    if (n > 0 && n <= (0x7FFFFFFF - 4) / 4) {
        const int workBytes = 4 * n;
        std::vector<char> work(static_cast<size_t>(workBytes), 0);
        int units = FW2UConvert(text.data(), workBytes, work.data(), workBytes);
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
    r->setLen(n);
    unsigned char* out = r->getBuffer();
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(static_cast<unsigned int>(text[i]) & 0xFF);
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
