/*
 * Builds one request between begin() and end(), creating it on demand if something is added
 * without begin().
 */
#include "TransactionCollector.h"

void TransactionCollector::begin(int changed, const mutil::MBufClassRef<mutil::MByteBuffer>& settings)
{
    m_active = 1;
    m_request = new PrintData();
    m_request->settingsChanged = changed;
    m_request->settings = settings;
}

PrintData& TransactionCollector::request()
{
    if (m_request.NotSet())
        m_request = new PrintData();
    return m_request.ref();
}

void TransactionCollector::addSettings(const mutil::MBufClassRef<mutil::MByteBuffer>& settings)
{
    request().data.push_back(settings);
}

void TransactionCollector::add(const PrintData& from)
{
    // Only buffers and bitmaps are taken over; the settings and changed flag of the collected
    // request stay as begin() set them.
    PrintData& into = request();
    for (const mutil::MBufClassRef<mutil::MByteBuffer>& buffer : from.data)
        into.data.push_back(buffer);
    for (const mutil::MClassRef<MPrinterBitmap>& bitmap : from.bitmaps)
        into.bitmaps.push_back(bitmap);
}

mutil::MClassRef<PrintData> TransactionCollector::end()
{
    m_active = 0;
    // A second reference keeps the request alive past the release, so the next transaction starts
    // without it.
    mutil::MClassRef<PrintData> collected = m_request;
    m_request.Release();
    return collected;
}

void TransactionCollector::reset()
{
    m_active = 0;
    m_request.Release();
}
