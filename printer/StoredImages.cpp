/*
 * Fills the predefined image slots from the configuration and resets the printer's numbers to -1,
 * at construction and after each reading, since a slot may then name another file.
 */
#include "StoredImages.h"

#include "MConfigData.h"

StoredImages::StoredImages()
{
    forgetImageIds();
}

void StoredImages::readPredefinedImages(const mutil::MConfigData& config)
{
    for (int i = 0; i < PredefinedImageCount; ++i) {
        // Keys count from 1: slot 0 reads TSTPreDefinedImage1, slot 24 TSTPreDefinedImage25.
        std::wstring key = L"TSTPreDefinedImage" + std::to_wstring(i + 1);
        m_predefined[i] = config.data(key.c_str(), L"");
    }
    forgetImageIds();
}

bool StoredImages::isPredefinedImage(const std::wstring& file) const
{
    for (const std::wstring& configured : m_predefined)
        if (!configured.empty() && configured == file)
            return true;
    return false;
}

void StoredImages::forgetImageIds()
{
    for (int& id : m_imageIds)
        id = -1;
}
