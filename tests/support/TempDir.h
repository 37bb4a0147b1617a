#pragma once

#include <string>
#include <vector>

namespace upostest {

// A fresh folder under /tmp (mkdtemp), removed with everything in it when
// the object goes away.
class TempDir {
public:
    explicit TempDir(const char* prefix = "upos");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

    // Whole content of a file; empty when it cannot be read.
    static std::string readFile(const std::string& path);
    // Names in a folder, without "." and "..".
    static std::vector<std::string> entries(const std::string& dir);

private:
    std::string m_path;
};

} // namespace upostest
