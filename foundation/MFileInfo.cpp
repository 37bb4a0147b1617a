#include "MFileInfo.h"

#include <sys/stat.h>

#include "CWString.h"

namespace mutil {

bool MFileInfo::SetFile(const wchar_t* path)
{
    m_fullPath.clear();
    m_folder.clear();
    m_exists = m_isDir = m_isFile = false;
    if (!path)
        return false;
    _CW cw(path);
    const char* narrow = cw.GetStrNarrow();
    struct stat st;
    if (!narrow || lstat(narrow, &st) != 0)
        return false;
    m_exists = true;
    m_isDir = S_ISDIR(st.st_mode);
    m_isFile = S_ISREG(st.st_mode);
    if (!m_isFile)
        return false;
    m_fullPath = path;
    size_t slash = m_fullPath.rfind(L'/');
    if (slash != std::wstring::npos)
        m_folder = m_fullPath.substr(0, slash);
    return true;
}

std::wstring MFileInfo::GetPathNoslash() const
{
    std::wstring p = m_fullPath;
    if (!p.empty() && p.back() == L'\\')
        p.pop_back();
    return p;
}

} // namespace mutil
