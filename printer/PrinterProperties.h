#pragma once

#include <atomic>
#include <string>

class ModelInfo;
class PrinterConfig;
class PrintModeState;

namespace mutil {
class MOposBaseSO;
}

// The POSPrinter property values and their checks: the capabilities, the
// values the host reads and sets by index, and the line metrics in MapMode
// units with their conversion from and to printer dots (kept in the
// print-mode state). The properties other parts own (the output's error
// state and Idle flag, the printer's paper and cover state, the common
// ones of the base) are answered by their owners.
//
// Host threads read and set them. The output thread reads CharacterSet
// when it builds the printer settings for a retry, hence the atomic.
class PrinterProperties {
public:
    PrinterProperties(mutil::MOposBaseSO& service, PrinterConfig& config, PrintModeState& printMode);
    PrinterProperties(const PrinterProperties&) = delete;
    PrinterProperties& operator=(const PrinterProperties&) = delete;

    // The values at open, from the model.
    void init();

    // A number property by index: 1 with the value, bad set for an index
    // the printer does not know. Throws mutil::MOposException* where the
    // property needs an enabled printer or a model.
    int getNumber(long index, long& value, bool& bad);
    // Sets a number property after its checks; throws
    // mutil::MOposException* when they fail, or for an index it does not
    // know.
    void setNumber(long index, long value);
    // A string property by index: 1 with the text, 0 for an index it does
    // not know.
    int getString(long index, std::wstring& text);

    // One of the capabilities every model reports alike; 0 before the open.
    int capability(long index) const;

    int asyncMode() const { return m_asyncMode; }
    void setAsyncMode(int on) { m_asyncMode = on; }
    int characterSet() const { return m_characterSet; }
    void setCharacterSet(int set) { m_characterSet = set; }
    int mapMode() const { return m_mapMode; }
    void setMapMode(int mode) { m_mapMode = mode; }
    int rotateSpecial() const { return m_rotateSpecial; }
    void setRotateSpecial(int value) { m_rotateSpecial = value; }
    int recLetterQuality() const { return m_recLetterQuality; }
    void setRecLetterQuality(int on) { m_recLetterQuality = on; }
    int recCartridgeState() const { return m_recCartridgeState; }
    int recCurrentCartridge() const { return m_recCurrentCartridge; }
    int recLineChars() const { return m_recLineChars; }
    int recLineHeight() const { return m_recLineHeight; }
    void setRecLineHeight(int height) { m_recLineHeight = height; }
    int recLineSpacing() const { return m_recLineSpacing; }
    void setRecLineSpacing(int spacing) { m_recLineSpacing = spacing; }
    int recLineWidth() const { return m_recLineWidth; }
    int recLinesToPaperCut() const { return m_recLinesToPaperCut; }
    int recSidewaysMaxLines() const { return m_recSidewaysMaxLines; }

    // Line metrics: RecLineChars chooses the font, whose cell height sets
    // the line height and the least spacing; a spacing in dots is held to
    // the model's range; each change converts to MapMode units.
    void doRecLineChars(int lineChars);
    void doRecLineHeightDots();
    void doRecLineSpacingDots(int spacingDots);
    // toUnits: the dots into the MapMode properties; otherwise RecLineHeight
    // and RecLineSpacing into dots.
    void mapModeConvert(int toUnits);
    // value through the MapMode row of a conversion table of the model.
    int mmConvert(int value, const int* table) const;
    // The line is the model's whole line (a claim sets it).
    void useWholeLine();

private:
    ModelInfo* model() const;

    mutil::MOposBaseSO& m_service;
    PrinterConfig& m_config;
    PrintModeState& m_printMode;

    bool m_capabilitiesSet = false;
    int m_asyncMode = 0;
    int m_cartridgeNotify = 0;
    std::atomic<int> m_characterSet{0};
    std::wstring m_fontTypefaceList;
    int m_mapCharacterSet = 0;
    int m_mapMode = 0;
    int m_rotateSpecial = 0;
    int m_recCartridgeState = 0;
    int m_recCurrentCartridge = 0;
    int m_recLetterQuality = 0;
    int m_recLineChars = 0;
    int m_recLineHeight = 0;
    int m_recLineSpacing = 0;
    int m_recLineWidth = 0;
    int m_recLinesToPaperCut = 0;
    int m_recSidewaysMaxLines = 0;
};
