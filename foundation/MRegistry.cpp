#include "MRegistry.h"

#include <mxml.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "CWString.h"
#include "MConfigData.h"
#include "MString.h"

namespace mutil {

namespace {

// A configuration file is small; anything larger is not one.
const long kMaxXmlBytes = 1024 * 1024;

mxml_type_t type_cb(mxml_node_t* node)
{
    const char* type = mxmlElementGetAttr(node, "type");
    if (!type)
        type = mxmlGetElement(node);
    if (!type)
        return MXML_TEXT;
    if (!std::strcmp(type, "integer"))
        return MXML_INTEGER;
    if (!std::strcmp(type, "opaque") || !std::strcmp(type, "pre"))
        return MXML_OPAQUE;
    if (!std::strcmp(type, "real"))
        return MXML_REAL;
    return MXML_TEXT;
}

void quietErrors(const char*) {}

bool readFile(const char* path, std::string& text)
{
    FILE* f = std::fopen(path, "rbe");
    if (!f)
        return false;
    char buf[8192];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (static_cast<long>(text.size() + n) > kMaxXmlBytes) {
            ok = false;
            break;
        }
        text.append(buf, n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    return ok;
}

std::wstring widen(const char* s)
{
    std::wstring w;
    MLocale::widen(s, -1, w);
    return w;
}

// "COM2" -> RS232/2, "LPT1" -> Parallel/1, "USB..." -> USB, an address
// (starting with a digit) -> Ethernet; the port is what follows the type.
void mapPortName(const std::wstring& v, std::wstring& type, std::wstring& port)
{
    size_t i = 0;
    while (i < v.size() && !(v[i] >= L'0' && v[i] <= L'9'))
        ++i;
    std::wstring prefix = v.substr(0, i);
    port = v.substr(i);
    if (prefix.empty()) {
        type = L"Ethernet";
        port = v;
    } else if (EqualNoCase(prefix, L"COM")) {
        type = L"RS232";
    } else if (EqualNoCase(prefix, L"LPT")) {
        type = L"Parallel";
    } else {
        type = prefix;
    }
}

} // namespace

MRegistry::MRegistry() : m_handle(0), m_deviceName(nullptr) {}

MRegistry::~MRegistry()
{
    m_handle = 0;
}

bool MRegistry::EnumValues(MConfigData& store, _XmlMap* pairs, int count) const
{
    if (!pairs || count < 1)
        return false;
    for (int i = 0; i < count; ++i)
        makeMStrings_Map(store, pairs[i].key, pairs[i].value);
    return true;
}

void MRegistry::makeMStrings_Map(MConfigData& store, wchar_t* key, wchar_t* value) const
{
    if (!key || !value)
        return;
    store.add(key, value, 0);
}

bool MRegistry::EnumValues(MConfigData& store, const char* path) const
{
    if (!path || !m_deviceName)
        return false;
    std::string text;
    if (!readFile(path, text))
        return false;
    mxmlSetErrorCallback(quietErrors);
    mxml_node_t* tree = mxmlLoadString(nullptr, text.c_str(), type_cb);
    if (!tree)
        return false;
    bool found = false;
    const std::wstring wanted = m_deviceName;
    for (mxml_node_t* entry = mxmlFindElement(tree, tree, "JposEntry", nullptr, nullptr, MXML_DESCEND);
         entry && !found; entry = mxmlFindElement(entry, tree, "JposEntry", nullptr, nullptr, MXML_DESCEND)) {
        const char* name = mxmlElementGetAttr(entry, "logicalName");
        if (!name || !EqualNoCase(widen(name), wanted))
            continue;
        found = true;
        for (mxml_node_t* node = mxmlWalkNext(entry, entry, MXML_DESCEND); node;
             node = mxmlWalkNext(node, entry, MXML_DESCEND)) {
            if (mxmlGetType(node) != MXML_ELEMENT)
                continue;
            const char* element = mxmlGetElement(node);
            if (!element || std::strcmp(element, "prop"))
                continue;
            const char* pname = mxmlElementGetAttr(node, "name");
            const char* pvalue = mxmlElementGetAttr(node, "value");
            if (!pname || !pvalue)
                continue;
            std::wstring key = widen(pname);
            std::wstring value = widen(pvalue);
            if (key == L"portName") {
                std::wstring type, port;
                mapPortName(value, type, port);
                store.add(L"IOType", type, 0);
                store.add(L"IOPort", port, 0);
            } else if (key == L"portSettings") {
                // "9600,8,N,1": baud rate, then data bits.
                size_t comma = value.find(L',');
                store.add(L"BaudRate", value.substr(0, comma), 0);
                if (comma != std::wstring::npos) {
                    size_t next = value.find(L',', comma + 1);
                    store.add(L"DataBits", value.substr(comma + 1, next == std::wstring::npos ? next : next - comma - 1), 0);
                }
            } else if (key == L"deviceClassName") {
                store.add(L"Model", value, 0);
            } else {
                store.add(key, value, 0);
            }
        }
    }
    mxmlDelete(tree);
    return found;
}

bool MRegistry::Open(const wchar_t*)
{
    return false;
}

bool MRegistry::Create(const wchar_t*)
{
    return false;
}

void MRegistry::Close()
{
    m_handle = 0;
}

bool MRegistry::Write(const wchar_t*, const std::wstring&)
{
    return IsOpen();
}

bool MRegistry::Write(const wchar_t*, const MByteBuffer&)
{
    return IsOpen();
}

bool MRegistry::Write(const wchar_t* name, int value, const wchar_t* format)
{
    std::wstring text;
    MFormat(text, format ? format : L"%d", value);
    return Write(name, text);
}

bool MRegistry::WriteValue(const wchar_t*, const void*, int)
{
    return IsOpen();
}

bool MRegistry::Read(const wchar_t*, MByteBuffer&)
{
    return false;
}

bool MRegistry::Read(const wchar_t*, std::wstring&)
{
    return false;
}

bool MRegistry::Read(const wchar_t*, int&, int)
{
    return false;
}

bool MRegistry::ReadValue(const wchar_t*, void*, int& size)
{
    size = 0;
    return false;
}

bool MRegistry::Delete(const wchar_t*)
{
    return true;
}

bool MRegistry::DeleteValue(const wchar_t*)
{
    return true;
}

bool MRegistry::EnumSubkeys(std::set<std::wstring>& keys)
{
    keys.clear();
    return true;
}

} // namespace mutil
