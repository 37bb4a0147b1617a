#include "MConfigData.h"

#include "CWString.h"
#include "MOposException.h"
#include "MRegistry.h"
#include "MString.h"

namespace mutil {

namespace {

std::string narrowKey(const wchar_t* key)
{
    _CW cw(key ? key : L"");
    const char* s = cw.GetStrNarrow();
    return s ? s : "";
}

} // namespace

MConfigData::MConfigData(const MConfigData* other)
{
    if (other)
        m_map = other->m_map;
}

bool MConfigData::read(MRegistry* reg, _XmlMap* pairs, int count)
{
    m_map.clear();
    if (reg && !reg->EnumValues(*this, pairs, count))
        m_map.clear();
    return !m_map.empty();
}

bool MConfigData::read(MRegistry* reg, const char* path)
{
    m_map.clear();
    if (reg && !reg->EnumValues(*this, path))
        m_map.clear();
    return !m_map.empty();
}

std::wstring MConfigData::data(const wchar_t* key, const wchar_t* def) const
{
    const std::wstring k = key ? key : L"";
    auto it = m_map.find(k);
    if (it != m_map.end() && !it->second.empty())
        return it->second;
    if (def && def[0] == L'~' && def[1] == L'\0')
        throw new MOposException(104, "Missing OPOS configuration entry: %s", narrowKey(key).c_str());
    return def ? def : L"";
}

int MConfigData::data(const wchar_t* key, int def, int flags) const
{
    std::wstring text = data(key, def == REQUIRED ? L"~" : L"");
    if (text.empty())
        return def;
    int value = 0;
    if (!MConvert(text, value, flags))
        throw new MOposException(104, "Missing or invalid OPOS configuration entry: %s", narrowKey(key).c_str());
    return value;
}

bool MConfigData::find(const std::wstring& key, std::wstring& value) const
{
    auto it = m_map.find(key);
    if (it == m_map.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

bool MConfigData::add(const std::wstring& key, const std::wstring& value, int replace)
{
    auto it = m_map.find(key);
    if (it == m_map.end()) {
        m_map.emplace(key, value);
        return true;
    }
    if (!replace || it->second == value)
        return false;
    it->second = value;
    return true;
}

bool MConfigData::remove(const std::wstring& key)
{
    return m_map.erase(key) != 0;
}

bool MConfigData::write(MRegistry* reg) const
{
    if (!reg)
        return false;
    bool ok = true;
    for (const auto& p : m_map)
        ok = reg->Write(p.first.c_str(), p.second) && ok;
    return ok;
}

bool MConfigData::merge(const MConfigData& other, int replace)
{
    bool changed = false;
    for (const auto& p : other.m_map)
        changed = add(p.first, p.second, replace) || changed;
    return changed;
}

bool MConfigData::merge(MRegistry* reg, _XmlMap* pairs, int count, int replace)
{
    MConfigData incoming;
    if (!incoming.read(reg, pairs, count))
        return false;
    return merge(incoming, replace);
}

} // namespace mutil
