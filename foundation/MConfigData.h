#pragma once

#include <map>
#include <string>

#include "MStringCmpNoCase.h"
#include "uposdevice_types.h"

namespace mutil {

class MRegistry;

// One device's configuration: wide keys compared without case, mapped to
// wide values. A key with an empty value counts as missing. Lookups never
// change the store. No lock: it belongs to one owner.
class MConfigData {
public:
    typedef std::map<std::wstring, std::wstring, MStringCmpNoCase> Map;

    MConfigData() = default;
    MConfigData(const MConfigData& other) = default;
    explicit MConfigData(const MConfigData* other);
    MConfigData& operator=(const MConfigData& other) = default;

    // Empties the store and loads the host's pairs through reg (the first
    // pair of a key wins). True when the store then holds a pair.
    bool read(MRegistry* reg, _XmlMap* pairs, int count);
    // The same from a "jpos.xml" file: the entry named by reg's device name.
    bool read(MRegistry* reg, const char* path);

    // The value; def when the key is missing or empty. A def of "~" makes
    // the key required: then 104 "Missing OPOS configuration entry: <key>".
    std::wstring data(const wchar_t* key, const wchar_t* def) const;
    // The value parsed by MConvert under flags; def when missing or empty.
    // A def of -999999999 makes the key required. A value that does not
    // parse fails with 104 "Missing or invalid OPOS configuration entry: <key>".
    int data(const wchar_t* key, int def, int flags) const;

    bool find(const std::wstring& key, std::wstring& value) const;
    bool add(const std::wstring& key, const std::wstring& value, int replace);
    bool remove(const std::wstring& key);
    void clear() { m_map.clear(); }
    size_t size() const { return m_map.size(); }
    const Map& pairs() const { return m_map; }

    // Writes every pair through reg (which stores nothing on this platform).
    bool write(MRegistry* reg) const;
    // Adds the other store's pairs; present keys are overwritten only when
    // replace is set. Returns whether this store changed.
    bool merge(const MConfigData& other, int replace);
    bool merge(MRegistry* reg, _XmlMap* pairs, int count, int replace);

    static const int REQUIRED = -999999999;

private:
    Map m_map;
};

} // namespace mutil
