/*
 * Aborts the process on a broken check or when no temporary folder can be made, and deletes folder
 * trees.
 */
#include "FuzzSupport.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace fuzz {

void fail(const char* what, const char* file, int line)
{
    fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    abort();
}

std::string makeTempFolder(const char* prefix)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        perror("mkdtemp");
        abort();
    }
    return std::string(buf.data());
}

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

} // namespace

void removeTree(const std::string& folder)
{
    // Depth first empties folders before removing them; FTW_PHYS keeps the walk from following
    // symbolic links.
    if (!folder.empty())
        nftw(folder.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

} // namespace fuzz
