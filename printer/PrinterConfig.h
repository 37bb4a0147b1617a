#pragma once

#include <functional>
#include <string>

class ModelInfo;

namespace mutil {
class MConfigData;
class MTrace;
}

// The printer's configuration as the open read it: the model description
// its entry names and the values of the option and transfer keys. The
// open writes it on a host thread before the device and the output thread
// know the service; every thread only reads it after.
class PrinterConfig {
public:
    PrinterConfig() = default;
    PrinterConfig(const PrinterConfig&) = delete;
    PrinterConfig& operator=(const PrinterConfig&) = delete;

    // Shared description, not owned.
    ModelInfo* model() const { return m_model; }
    void setModel(ModelInfo* model) { m_model = model; }

    // The option keys: those the shared model description takes are written
    // into it under its options lock, which initProperties also runs under,
    // where the open sets the property values from the model.
    void readOptions(const mutil::MConfigData& data, mutil::MTrace* t, const wchar_t* method,
                     const std::wstring& logicalDeviceName, const std::function<void()>& initProperties);
    // FastSynch, EscChar, AsyncBlock and MarkFeed.
    void readTransferKeys(const mutil::MConfigData& data, mutil::MTrace* t, const wchar_t* method);

    // The configured defaults of RecLetterQuality and CharacterSet.
    int recLetterQualityOption() const { return m_recLetterQuality; }
    int characterSetOption() const { return m_characterSet; }

    int bitmapPrintTimes() const { return m_bitmapPrintTimes; }
    int cutFormat() const { return m_cutFormat; }
    void setCutFormat(int format) { m_cutFormat = format; }
    int code128CodeSet() const { return m_code128CodeSet; }
    int bitmapHighDensity() const { return m_bitmapHighDensity; }
    void setBitmapHighDensity(int on) { m_bitmapHighDensity = on; }
    int halftoneMethod() const { return m_halftoneMethod; }
    void setHalftoneMethod(int method) { m_halftoneMethod = method; }
    int halftoneContrast() const { return m_halftoneContrast; }
    void setHalftoneContrast(int contrast) { m_halftoneContrast = contrast; }
    int halftoneBrightness() const { return m_halftoneBrightness; }
    void setHalftoneBrightness(int brightness) { m_halftoneBrightness = brightness; }
    int halftoneThreshold() const { return m_halftoneThreshold; }
    void setHalftoneThreshold(int threshold) { m_halftoneThreshold = threshold; }

    int fastSynch() const { return m_fastSynch; }
    // 0 for none; otherwise the character that stands for ESC in print text.
    int escChar() const { return m_escChar; }
    void setEscChar(int c) { m_escChar = c; }
    int asyncBlock() const { return m_asyncBlock; }
    int markFeedEnabled() const { return m_markFeedEnabled; }

private:
    ModelInfo* m_model = nullptr;
    int m_recLetterQuality = 0;
    int m_characterSet = 0;
    int m_bitmapPrintTimes = 0;
    int m_cutFormat = 0;
    int m_code128CodeSet = 0;
    int m_bitmapHighDensity = 0;
    int m_halftoneMethod = 0;
    int m_halftoneContrast = 0;
    int m_halftoneBrightness = 0;
    int m_halftoneThreshold = 0;
    int m_fastSynch = 0;
    int m_escChar = 0;
    int m_asyncBlock = 0;
    int m_markFeedEnabled = 0;
};
