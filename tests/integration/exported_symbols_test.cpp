// The shared library shows the host exactly the functions and data listed in
// exported-symbols.txt: nothing internal leaks out, nothing listed is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> readList(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        names.insert(line);
    }
    return names;
}

std::set<std::string> exportedSymbols(const std::string& lib) {
    std::set<std::string> names;
    std::string cmd = "nm -D --defined-only '" + lib + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) {
        // "<address> <type> <name>"
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos)
            continue;
        names.insert(line.substr(sp + 1));
    }
    EXPECT_EQ(0, pclose(p)) << cmd;
    return names;
}

} // namespace

TEST(ExportedSymbols, ExactlyTheHostInterface) {
    const std::string lib = std::string(UPOS_TEST_LIB_DIR) + "/libuposdevice.so";
    std::set<std::string> expected = readList(UPOS_EXPORT_LIST);
    std::set<std::string> actual = exportedSymbols(lib);

    for (const std::string& name : actual)
        EXPECT_TRUE(expected.count(name)) << "exported but not part of the host interface: " << name;
    for (const std::string& name : expected)
        EXPECT_TRUE(actual.count(name)) << "part of the host interface but not exported: " << name;
}
