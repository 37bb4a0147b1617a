#pragma once

#include <string>

#include "MClassRef.h"
#include "MPrinterBitmap.h"

namespace mutil {
class MConfigData;
}

// What the service keeps for later prints: the twenty stored bitmaps, the
// top and bottom logos, and the kiosk printers' predefined images (the
// files the configuration names and the numbers the printer stores them
// under). Host threads only; a request holds the bitmaps it prints.
class StoredImages {
public:
    static const int BitmapCount = 20;
    static const int PredefinedImageCount = 25;

    StoredImages();
    StoredImages(const StoredImages&) = delete;
    StoredImages& operator=(const StoredImages&) = delete;

    // Slots 0 to 19 hold bitmap numbers 1 to 20.
    const mutil::MClassRef<MPrinterBitmap>& bitmap(int slot) const { return m_bitmaps[slot]; }
    // Requests that hold the old bitmap keep it until they are done.
    void storeBitmap(int slot, const mutil::MClassRef<MPrinterBitmap>& bitmap) { m_bitmaps[slot] = bitmap; }

    const std::wstring& topLogo() const { return m_topLogo; }
    void setTopLogo(const std::wstring& text) { m_topLogo = text; }
    const std::wstring& bottomLogo() const { return m_bottomLogo; }
    void setBottomLogo(const std::wstring& text) { m_bottomLogo = text; }

    // The configured files, numbers 1 to 25 in slots 0 to 24; no number
    // known for any of them yet.
    void readPredefinedImages(const mutil::MConfigData& config);
    const std::wstring& predefinedImage(int slot) const { return m_predefined[slot]; }
    void setPredefinedImage(int slot, const std::wstring& file) { m_predefined[slot] = file; }
    // Whether the configuration names the file; an empty name never is.
    bool isPredefinedImage(const std::wstring& file) const;
    // The number the printer stores image i under (0 the file of the last
    // 2ST command, 1 to 25 the configured ones); -1 for none.
    int imageId(int i) const { return m_imageIds[i]; }
    void setImageId(int i, int id) { m_imageIds[i] = id; }
    void forgetImageIds();

private:
    mutil::MClassRef<MPrinterBitmap> m_bitmaps[BitmapCount];
    std::wstring m_topLogo;
    std::wstring m_bottomLogo;
    std::wstring m_predefined[PredefinedImageCount];
    int m_imageIds[PredefinedImageCount + 1];
};
