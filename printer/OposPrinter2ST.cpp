// The service's side of the kiosk printers' 2ST command family: what the
// print-mode command carries on a kiosk model, and the predefined images.
#include "OposPrinter.h"

#include <cstdio>
#include <memory>
#include <new>

#include "CWString.h"
#include "MData.h"
#include "MOposException.h"
#include "MTrace.h"
#include "Model2ST.h"
#include "ModelInfo.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;
using mutil::MOposException;

namespace {

const wchar_t kBuildMethod[] = L"Printer.buildBinFile";

// 1F 68: the kiosk's image command frame, opened and closed around a print.
const unsigned char kImageFrame[2] = {0x1F, 0x68};

} // namespace

void OposPrinter::appendKioskPrintMode(MByteBuffer& out)
{
    Model2ST* kiosk = dynamic_cast<Model2ST*>(model());
    if (!kiosk)
        return;
    MBufClassRef<MByteBuffer> pending = kiosk->get2STPrintMode(1, &m_printMode.kioskCommands());
    if (pending.IsSet())
        out.append(*pending);

    const int image = kiosk->imageNumber;
    if (image >= 1 && image <= StoredImages::PredefinedImageCount) {
        out.append(*printBinFile(model()->use2ST, m_images.imageId(image)));
    } else if (image == 0) {
        if (!kiosk->imageFile.empty()) {
            std::wstring name = kiosk->imageFile;
            int id = m_images.imageId(0);
            MBufClassRef<MByteBuffer> file = buildBinFile(model()->use2ST, name, id);
            m_images.setImageId(0, id);
            out.append(*file);
            out.append(*printBinFile(model()->use2ST, id));
        } else {
            out.append(kImageFrame, 2);
            out.append(kImageFrame, 2);
        }
    }
    kiosk->imageNumber = -1;
}

MBufClassRef<MByteBuffer> OposPrinter::printBinFile(int, int imageNumber)
{
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    if (imageNumber == -1)
        return r;
    const unsigned char command[12] = {0x1F, 0x68, 0x1F, 0x67, static_cast<unsigned char>(imageNumber & 0xFF),
                                       0x1D, 0x5E, 0x01, 0x00, 0x00, 0x1F, 0x68};
    r->append(command, 12);
    return r;
}

MBufClassRef<MByteBuffer> OposPrinter::buildBinFile(int, std::wstring& fileName, int& imageNumber)
{
    MBufClassRef<MByteBuffer> r(new MByteBuffer());
    mutil::MTrace* t = tracer.ptr();
    if (fileName.empty()) {
        imageNumber = -1;
        return r;
    }
    // Print data can name an image file; only the files the configuration
    // names are ever read and sent to the printer.
    if (!m_images.isPredefinedImage(fileName)) {
        if (t)
            t->TraceF(kBuildMethod, L"*File %ls is not a configured predefined image; ignored", fileName.c_str());
        imageNumber = -1;
        return r;
    }
    if (t)
        t->TraceF(kBuildMethod, L"+File %ls", fileName.c_str());

    _CW narrow(fileName.c_str());
    const char* path = narrow.GetStrNarrow();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(path ? std::fopen(path, "rbe") : nullptr, &std::fclose);
    if (!file)
        throw new MOposException(106, "fopn fail");

    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[MaxBinFileBytes]());
    if (!block)
        throw new MOposException(106, "Heap malloc fail");
    const size_t n = std::fread(block.get(), 1, MaxBinFileBytes, file.get());
    if (t)
        t->TraceF(kBuildMethod, L"fread length is:%d", static_cast<int>(n));
    r->append(block.get(), static_cast<int>(n));
    // The printer stores the image under the number in its third byte.
    imageNumber = static_cast<signed char>(block[2]);
    if (t)
        t->TraceF(kBuildMethod, L"the first three char is %x %x %x", block[0], block[1], block[2]);
    return r;
}
