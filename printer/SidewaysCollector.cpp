/*
 * Gathers print data in one buffer and bitmap requests in a first-in, first-out list. After
 * begin() the buffer exists but is empty; after clear() data() is null until something is
 * appended.
 */
#include "SidewaysCollector.h"

using mutil::MByteBuffer;

void SidewaysCollector::begin()
{
    mutil::MBufClassRef<MByteBuffer> fresh(new MByteBuffer());
    m_bitmaps.clear();
    m_data = fresh;
}

void SidewaysCollector::appendText(const MByteBuffer& text)
{
    // This goes first because it creates the buffer if none is set, which the direct writes below
    // rely on.
    append(text);
    m_data->append(0x1B);
    m_data->append(static_cast<unsigned char>('|'));
    m_data->append(static_cast<unsigned char>('N'));
}

void SidewaysCollector::append(const MByteBuffer& data)
{
    if (m_data.NotSet())
        m_data = new MByteBuffer();
    m_data->append(data);
}

void SidewaysCollector::addBitmap(const mutil::MClassRef<PrintData>& request)
{
    m_bitmaps.push_back(request);
}

void SidewaysCollector::clear()
{
    if (m_data.IsSet())
        m_data->clear();
    m_data.Release();
    m_bitmaps.clear();
}

bool SidewaysCollector::takeBitmap(mutil::MClassRef<PrintData>& request)
{
    if (m_bitmaps.empty())
        return false;
    request = m_bitmaps.front();
    m_bitmaps.pop_front();
    return true;
}
