// Barcode commands: sizes from MapMode units into dots, then the model.
#include "OposPrinter.h"

#include "ModelInfo.h"
#include "MTrace.h"
#include "TLevel.h"

using mutil::MByteBuffer;
using mutil::MException;
using mutil::MOposException;

int OposPrinter::parseBarCode(int symbology, int& height, int& width, int alignment, int textPosition,
                              const MByteBuffer& data, MByteBuffer& output)
{
    mutil::MTrace* t = getTracer();
    const bool built = reporting(L"Printer.parseBarCode", [&] {
        // A sideways barcode is turned by 90 degrees, so the axes swap.
        if (!m_printMode.sideways()) {
            height = m_properties.mmConvert(height, model()->unitsToDotsV);
            width = m_properties.mmConvert(width, model()->unitsToDotsH);
        } else {
            height = m_properties.mmConvert(height, model()->unitsToDotsH);
            width = m_properties.mmConvert(width, model()->unitsToDotsV);
        }
        if (t)
            t->TraceF(L"Printer.parseBarCode", L"   Barcode dots: %d high, %d wide", height, width);
        model()->addBarCodeData(&output, symbology, height, width, alignment, textPosition, width, data);
        if (!m_printMode.sideways())
            model()->addPrintData(&output, PDO_FEED_DOTS, m_printMode.spacingFeedDots(), nullptr);
    });
    return built ? 1 : 0;
}
