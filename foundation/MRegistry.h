#pragma once

#include <set>
#include <string>

#include "uposdevice_types.h"

namespace mutil {

class MByteBuffer;
class MConfigData;

// Source of a device's configuration pairs. There is no registry on this
// platform: nothing ever opens a key, so every storage operation reports
// what an unopened registry would and stores or reads nothing.
class MRegistry {
public:
    MRegistry();
    ~MRegistry();
    MRegistry(const MRegistry&) = delete;
    MRegistry& operator=(const MRegistry&) = delete;

    // Keeps the pointer (not owned): the logical device name.
    void setDeviceName(wchar_t* name) { m_deviceName = name; }
    const wchar_t* getDeviceName() const { return m_deviceName; }

    // Loads the host's pairs in array order; a null key or value is
    // skipped and the first pair of a key wins. False for no pairs.
    bool EnumValues(MConfigData& store, _XmlMap* pairs, int count) const;
    void makeMStrings_Map(MConfigData& store, wchar_t* key, wchar_t* value) const;
    // Loads the "JposEntry" of a jpos.xml file whose logicalName is the
    // device name. False when the file, the entry or the name is missing.
    bool EnumValues(MConfigData& store, const char* path) const;

    bool Open(const wchar_t* key);
    bool Create(const wchar_t* key);
    void Close();
    bool IsOpen() const { return m_handle != 0; }

    bool Write(const wchar_t* name, const std::wstring& value);
    bool Write(const wchar_t* name, const MByteBuffer& value);
    bool Write(const wchar_t* name, int value, const wchar_t* format);
    bool WriteValue(const wchar_t* name, const void* data, int size);
    bool Read(const wchar_t* name, MByteBuffer& value);
    bool Read(const wchar_t* name, std::wstring& value);
    bool Read(const wchar_t* name, int& value, int flags);
    bool ReadValue(const wchar_t* name, void* data, int& size);
    bool Delete(const wchar_t* key);
    bool DeleteValue(const wchar_t* name);
    bool EnumSubkeys(std::set<std::wstring>& keys);

private:
    int m_handle;
    wchar_t* m_deviceName;
};

} // namespace mutil
