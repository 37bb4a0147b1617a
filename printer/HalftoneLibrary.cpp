#include "HalftoneLibrary.h"

#include <dlfcn.h>

namespace {

std::string lastLoaderError()
{
    const char* e = dlerror();
    return e ? e : "";
}

} // namespace

HalftoneLibrary::HalftoneLibrary(const std::string& path) : m_handle(nullptr)
{
    // Never a search of the current folder: the name goes to the loader as it is.
    if (path.empty())
        return;
    dlerror();
    m_handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle)
        m_error = lastLoaderError();
}

HalftoneLibrary::~HalftoneLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

void* HalftoneLibrary::entry(const char* name)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* f = dlsym(m_handle, name);
    if (!f)
        m_error = lastLoaderError();
    return f;
}
