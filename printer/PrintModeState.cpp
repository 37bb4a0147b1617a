/*
 * Keeps the line metrics, character set and rotation switches behind one lock, and turns them into
 * printer settings through the model. Both ways of building go through build, which copies the
 * inputs under the lock first. refreshSettings stores the result and moves the base print mode
 * along with it, while buildSettings hands out a separate buffer and changes nothing, so the
 * output thread can use it.
 */
#include "PrintModeState.h"

#include "ModelInfo.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

int PrintModeState::fontLineChars() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fontLineChars;
}

void PrintModeState::setFontLineChars(int chars)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_fontLineChars = chars;
}

int PrintModeState::lineHeightDots() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lineHeightDots;
}

void PrintModeState::setLineHeightDots(int dots)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lineHeightDots = dots;
}

int PrintModeState::lineSpacingDots() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lineSpacingDots;
}

void PrintModeState::setLineSpacingDots(int dots)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lineSpacingDots = dots;
}

int PrintModeState::spacingFeedDots() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Both values are read under one lock, so the difference never mixes an old spacing with a new
    // height. Spacing 30 and height 24 give 6; a spacing below the height gives a negative result.
    return m_lineSpacingDots - m_lineHeightDots;
}

int PrintModeState::internationalCharSet() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_internationalCharSet;
}

void PrintModeState::setInternationalCharSet(int set)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_internationalCharSet = set;
}

int PrintModeState::upsideDown() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_upsideDown;
}

void PrintModeState::setUpsideDown(int on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_upsideDown = on;
}

int PrintModeState::sideways() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sideways;
}

void PrintModeState::setSideways(int on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sideways = on;
}

MBufClassRef<MByteBuffer> PrintModeState::build(const ModelInfo& model, int characterSet, int& fontB) const
{
    // One consistent reading of the inputs; the model builds without the lock.
    int international, lineChars, spacing, upsideDown, sideways;
    {
        // The fields are read directly because the public getters take this same lock, which is
        // not recursive.
        std::lock_guard<std::mutex> lock(m_lock);
        international = m_internationalCharSet;
        lineChars = m_fontLineChars;
        spacing = m_lineSpacingDots;
        upsideDown = m_upsideDown;
        sideways = m_sideways;
    }
    return model.getPrinterSettings(characterSet, international, lineChars, spacing, upsideDown, sideways, fontB);
}

int PrintModeState::refreshSettings(const ModelInfo& model, int characterSet)
{
    // Reading and clearing the mark is one step, done before the inputs are read. A mark set by
    // another thread during the build therefore survives and causes another build at the next
    // call.
    if (!m_settingsDirty.exchange(0))
        return 0;
    int fontB = 0;
    // A new buffer: requests still holding the old one keep its bytes.
    m_settings = build(model, characterSet, fontB);
    m_basePrintMode = fontB;
    return 1;
}

MBufClassRef<MByteBuffer> PrintModeState::buildSettings(const ModelInfo& model, int characterSet) const
{
    int fontB = 0;
    return build(model, characterSet, fontB);
}

MBufClassRef<MByteBuffer> PrintModeState::basePrintModeCommand(const ModelInfo& model)
{
    int fontB = 0;
    // The getter has released the lock again by the time the model runs.
    MBufClassRef<MByteBuffer> bytes = model.getBasePrintMode(fontLineChars(), fontB);
    m_basePrintMode = fontB;
    return bytes;
}

void PrintModeState::resetForOpen()
{
    // The first refreshSettings after an open thus builds, whatever buffer is still stored. Line
    // metrics, mode words and kiosk commands are not touched here.
    m_settingsDirty = 1;
    m_rotateBarcodes = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_upsideDown = 0;
    m_sideways = 0;
    m_internationalCharSet = -1;
}
