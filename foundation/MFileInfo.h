#pragma once

#include <string>

namespace mutil {

// What lstat says about one file, and the folder part of its path.
class MFileInfo {
public:
    MFileInfo() = default;
    explicit MFileInfo(const wchar_t* path) { SetFile(path); }

    // True for a regular file; keeps its path and folder (the text before
    // the last "/"). The path is narrowed in the current locale.
    bool SetFile(const wchar_t* path);

    const std::wstring& GetFullPath() const { return m_fullPath; }
    const std::wstring& GetPath() const { return m_folder; }
    // The path without one trailing backslash.
    std::wstring GetPathNoslash() const;
    bool IsExist() const { return m_exists; }
    bool IsDir() const { return m_isDir; }
    bool IsFile() const { return m_isFile; }

private:
    std::wstring m_fullPath;
    std::wstring m_folder;
    bool m_exists = false;
    bool m_isDir = false;
    bool m_isFile = false;
};

} // namespace mutil
