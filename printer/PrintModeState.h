#pragma once

#include <atomic>
#include <mutex>

#include "MBufClassRef.h"
#include "MByteBuffer.h"

class ModelInfo;

// The print-mode and printer-settings state that the parser, the methods
// and the output share: the base and current print-mode words, the line
// metrics in printer dots, the international character set, the rotation
// in force, the printer settings last built and whether they must be built
// again, and the kiosk commands the print-mode command still has to send.
//
// Host threads parse and change it. The output thread reads the line
// metrics when it prints a bitmap and every input of the printer settings
// when it builds them again for a retry, so those are read and written
// under the lock; status processing on the device's threads marks the
// settings for a rebuild, hence the atomic. The mode words, the rotation
// word, the settings buffer and the kiosk commands belong to the host
// threads.
class PrintModeState {
public:
    PrintModeState() = default;
    PrintModeState(const PrintModeState&) = delete;
    PrintModeState& operator=(const PrintModeState&) = delete;

    // The RotatePrint values, and its flags that turn barcodes and bitmaps
    // as well.
    static constexpr int RotateNormal = 1;
    static constexpr int RotateRight90 = 0x101;
    static constexpr int RotateLeft90 = 0x102;
    static constexpr int Rotate180 = 0x103;
    static constexpr int RotateBarcodes = 0x1000;
    static constexpr int RotateBitmaps = 0x2000;

    int basePrintMode() const { return m_basePrintMode; }
    void setBasePrintMode(int mode) { m_basePrintMode = mode; }
    int currentPrintMode() const { return m_currentPrintMode; }
    void setCurrentPrintMode(int mode) { m_currentPrintMode = mode; }

    int fontLineChars() const;
    void setFontLineChars(int chars);
    int lineHeightDots() const;
    void setLineHeightDots(int dots);
    int lineSpacingDots() const;
    void setLineSpacingDots(int dots);
    // The feed after a bitmap line or a barcode: spacing less height.
    int spacingFeedDots() const;
    int charWidthDots() const { return m_charWidthDots; }
    void setCharWidthDots(int dots) { m_charWidthDots = dots; }
    int lineWidthDots() const { return m_lineWidthDots; }
    void setLineWidthDots(int dots) { m_lineWidthDots = dots; }
    int internationalCharSet() const;
    void setInternationalCharSet(int set);

    // Rotation: upside down alone is Rotate180, with sideways Left90,
    // sideways alone Right90.
    int upsideDown() const;
    void setUpsideDown(int on);
    int sideways() const;
    void setSideways(int on);
    // The RotatePrint value in force, with its barcode and bitmap flags.
    int rotation() const { return m_rotation; }
    void setRotation(int value) { m_rotation = value; }
    // Barcodes go into the sideways output.
    int rotateBarcodes() const { return m_rotateBarcodes; }
    void setRotateBarcodes(int on) { m_rotateBarcodes = on; }

    int settingsDirty() const { return m_settingsDirty; }
    void setSettingsDirty(int dirty) { m_settingsDirty = dirty; }
    // When marked dirty, the settings are built again (the base print mode
    // follows the font they chose): 1; otherwise 0.
    int refreshSettings(const ModelInfo& model, int characterSet);
    const mutil::MBufClassRef<mutil::MByteBuffer>& settings() const { return m_settings; }
    // The settings built afresh from the state as it is now, the stored
    // ones and the base print mode left alone.
    mutil::MBufClassRef<mutil::MByteBuffer> buildSettings(const ModelInfo& model, int characterSet) const;
    // The base print-mode command of the font of the line; the base print
    // mode follows the font.
    mutil::MBufClassRef<mutil::MByteBuffer> basePrintModeCommand(const ModelInfo& model);

    mutil::MByteBuffer& kioskCommands() { return m_kioskCommands; }

    // The state an open starts from.
    void resetForOpen();

private:
    mutil::MBufClassRef<mutil::MByteBuffer> build(const ModelInfo& model, int characterSet, int& fontB) const;

    int m_basePrintMode = 0;
    int m_currentPrintMode = 0;
    int m_charWidthDots = 0;
    int m_lineWidthDots = 0;
    int m_rotation = 0;
    int m_rotateBarcodes = 0;
    std::atomic<int> m_settingsDirty{0};
    mutil::MBufClassRef<mutil::MByteBuffer> m_settings;
    mutil::MByteBuffer m_kioskCommands;

    // Guards what the output thread reads.
    mutable std::mutex m_lock;
    int m_fontLineChars = 0;
    int m_lineHeightDots = 0;
    int m_lineSpacingDots = 0;
    int m_internationalCharSet = 0;
    int m_upsideDown = 0;
    int m_sideways = 0;
};
