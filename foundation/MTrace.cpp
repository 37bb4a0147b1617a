/*
 * Writes trace records through a logging module loaded at run time. LoadDll resolves its entry
 * points, Open starts a session with them, and a trace call formats its text and hands it to that
 * session. LoadDll has to come before Open, because without a library Open only stores settings.
 * One lock guards the session pointers and settings, while the level and the running state are
 * mirrored in atomics, so a trace that is off returns without locking or formatting. Formatting
 * runs outside the lock, and emit checks the session again under it.
 */
#include "MTrace.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <list>
#include <mutex>

#include "MByteBuffer.h"
#include "MForcedUnwind.h"
#include "MLocale.h"
#include "MPaths.h"

namespace mutil {

namespace {

const int kOffValue = 2000;
const int kNewLevel = 9999;
const size_t kTextLimit = 2000;
const char kRecordFormat[] = "%D %T %E %N";

// The entry points of the module loaded last, published as one unit so a
// reader never sees a mix of two modules. Tracers call through their own
// copies; these stay process-wide for whoever asks.
struct EntryPoints {
    MTrace::InitFn init;
    MTrace::DebugFn debug;
    MTrace::DestroyFn destroy;
};
std::atomic<const EntryPoints*> g_published{nullptr};
std::mutex g_publishLock;

void publish(MTrace::InitFn i, MTrace::DebugFn d, MTrace::DestroyFn x)
{
    // Every set ever published stays: a reader may still hold an old one.
    static std::list<EntryPoints>* all = new std::list<EntryPoints>;
    std::lock_guard<std::mutex> g(g_publishLock);
    const EntryPoints* cur = g_published.load(std::memory_order_acquire);
    // Loading the same module again adds no further entry to the list, which never shrinks.
    if (cur && cur->init == i && cur->debug == d && cur->destroy == x)
        return;
    // A list does not move its elements when it grows, and the published pointer relies on that.
    all->push_back(EntryPoints{i, d, x});
    g_published.store(&all->back(), std::memory_order_release);
}

// Shared hold of the lock for one scope, released on every way out, an exception included. Do not
// nest two in one thread: the lock prefers writers and is not recursive, so a writer that queues
// between them blocks the second for ever.
class ReadGuard {
public:
    explicit ReadGuard(pthread_rwlock_t& l) : m_l(l) { pthread_rwlock_rdlock(&m_l); }
    ~ReadGuard() { pthread_rwlock_unlock(&m_l); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    pthread_rwlock_t& m_l;
};

class WriteGuard {
public:
    explicit WriteGuard(pthread_rwlock_t& l) : m_l(l) { pthread_rwlock_wrlock(&m_l); }
    ~WriteGuard() { pthread_rwlock_unlock(&m_l); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    pthread_rwlock_t& m_l;
};

int threadNumber()
{
    // Only the low 16 bits of the thread handle, so two threads can show the same number. A handle
    // of 0x7f12a4c06700 gives 0x6700, printed as 26368.
    return static_cast<int>(static_cast<unsigned long>(pthread_self()) & 0xFFFF);
}

} // namespace

MTrace::MTrace(int kind, const wchar_t* folder)
    : m_kind(kind), m_level(kNewLevel, nullptr), m_levelValue(kNewLevel), m_folder(folder ? folder : L"")
{
    TLevel::CreateLevels();
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // Waiting writers go first, so a steady stream of trace calls cannot hold off Open or Close
    // indefinitely.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
    std::memset(&m_settings, 0, sizeof m_settings);
    m_settings.maxFileSize = 20480000;
    m_settings.mode = 3;
    m_settings.maxDays = 1;
}

MTrace::~MTrace()
{
    Close();
    pthread_rwlock_destroy(&m_lock);
}

// Returns 0 when the module is complete, and also when the library cannot be opened, which leaves
// the tracer without a module. Returns -1 when the library opens but lacks one of the three entry
// points.
int MTrace::LoadDll(std::string path)
{
    void* lib = dlopen(path.c_str(), RTLD_LAZY);
    InitFn init = nullptr;
    DebugFn debug = nullptr;
    DestroyFn destroy = nullptr;
    int result = 0;
    if (lib) {
        init = reinterpret_cast<InitFn>(dlsym(lib, "LOG_MODULE_INIT_Ex"));
        debug = reinterpret_cast<DebugFn>(dlsym(lib, "LOG_DEBUG"));
        destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "LOG_MODULE_DESTORY"));
        if (init && debug && destroy) {
            publish(init, debug, destroy);
        } else {
            // Nothing of it was published, so nothing can still point into it.
            dlclose(lib);
            lib = nullptr;
            init = nullptr;
            debug = nullptr;
            destroy = nullptr;
            result = -1;
        }
    }
    WriteGuard g(m_lock);
    // A running session belongs to the module that started it; from here
    // on only the module just configured (or none) is used.
    stopModuleLocked();
    // Replaced only after the stop above, which still needs the old m_destroy for the old session.
    m_library = lib;
    m_init = init;
    m_debug = debug;
    m_destroy = destroy;
    updateRunning();
    return result;
}

int MTrace::Open(const wchar_t* folderGiven, const wchar_t* file)
{
    std::wstring path = folderGiven ? std::wstring() : m_folder;
    path += file ? file : L"trace.log";
    path += m_kind == 1 ? L"Drawer_" : L"Printer_";
    path += L".log";
    return openPath(path);
}

int MTrace::Open(const wchar_t* file)
{
    std::wstring path = file ? file : L"trace.log";
    path += L".log";
    return openPath(path);
}

// Ends the running session and tries to start one on the given path. The result is 1 even when the
// path was refused or no module is loaded; IsWriting tells whether a session really runs.
int MTrace::openPath(const std::wstring& path)
{
    std::string narrow;
    // A path that does not fit or does not convert is refused whole rather
    // than cut: a cut path would name some other file.
    bool fits = MLocale::narrow(path.c_str(), -1, narrow) && narrow.size() < sizeof m_settings.path;

    WriteGuard g(m_lock);
    stopModuleLocked();
    // Zeroed first, so that the copied bytes end in a terminator; the size test above is strict to
    // leave room for it.
    std::memset(m_settings.path, 0, sizeof m_settings.path);
    if (fits)
        std::memcpy(m_settings.path, narrow.data(), narrow.size());
    m_settings.mode = 2;
    // Taken from the level at the time of opening. A later SetLevel does not change this field,
    // but it does take effect at once through IsTracing.
    m_settings.enabled = m_level.Value() != kOffValue ? 1 : 2;
    m_settings.output = 2;
    m_settings.bufferSize = 1024;
    std::memset(m_settings.format, 0, sizeof m_settings.format);
    std::memcpy(m_settings.format, kRecordFormat, sizeof kRecordFormat);
    m_module = nullptr;
    // Success is judged by m_module alone: it was cleared just before, and the session counts as
    // running only if the call filled it.
    if (m_library && m_init && fits)
        m_init(&m_settings, &m_module);
    updateRunning();
    return 1;
}

// The caller holds the write lock, so no emit is inside the module while the session is destroyed.
// The library and entry points stay set, and openPath can start the next session with them.
void MTrace::stopModuleLocked()
{
    if (m_library && m_destroy && m_module)
        m_destroy(&m_module);
    m_module = nullptr;
    updateRunning();
}

// Must follow every change of the three pointers, under the write lock; otherwise IsWriting, which
// reads only this flag and the level, would decide on an old state.
void MTrace::updateRunning()
{
    m_running.store(m_library && m_debug && m_module, std::memory_order_release);
}

int MTrace::Close()
{
    WriteGuard g(m_lock);
    closeLocked();
    return 1;
}

// The caller holds the write lock. Since m_library becomes null, a later Open starts no session
// until LoadDll has run again.
void MTrace::closeLocked()
{
    if (m_library) {
        if (m_destroy)
            m_destroy(&m_module);
        // The library stays loaded: its entry points are process-wide.
        m_library = nullptr;
    }
    m_module = nullptr;
    updateRunning();
}

void MTrace::AddUser()
{
    WriteGuard g(m_lock);
    ++m_users;
}

// Closes with the last user: of two users, the first release returns 0 and the second closes and
// returns 1. A release at zero does not make the count negative; it closes again and returns 1.
int MTrace::ReleaseUser()
{
    WriteGuard g(m_lock);
    if (m_users > 0)
        --m_users;
    if (m_users > 0)
        return 0;
    closeLocked();
    return 1;
}

int MTrace::Users() const
{
    ReadGuard g(m_lock);
    return m_users;
}

TLevel MTrace::SetLevel(const TLevel* level)
{
    WriteGuard g(m_lock);
    TLevel previous = m_level;
    // A null level changes nothing, which makes the call a plain query of the current level.
    if (level) {
        m_level = *level;
        // The copy that IsTracing reads without the lock; it has to change together with m_level.
        m_levelValue.store(level->Value(), std::memory_order_release);
    }
    return previous;
}

TLevel MTrace::GetLevel() const
{
    ReadGuard g(m_lock);
    return m_level;
}

void MTrace::SetMaxFileSize(int n)
{
    WriteGuard g(m_lock);
    m_settings.maxFileSize = n;
}

void MTrace::SetMaxDays(int n)
{
    WriteGuard g(m_lock);
    m_settings.maxDays = n;
    m_settings.mode = 3;
}

// Tracing is all or nothing: the value 2000 switches it off, and every other value, the initial
// 9999 included, lets records through.
bool MTrace::IsTracing(const TLevel*) const
{
    return m_levelValue.load(std::memory_order_acquire) != kOffValue;
}

bool MTrace::IsWriting() const
{
    return IsTracing(nullptr) && m_running.load(std::memory_order_acquire);
}

MTraceSettings MTrace::Settings() const
{
    ReadGuard g(m_lock);
    return m_settings;
}

bool MTrace::IsModuleLoaded() const
{
    ReadGuard g(m_lock);
    return m_library != nullptr;
}

void MTrace::TraceA(const wchar_t* method, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Passed by pointer and only copied further down, so args is still valid for the va_end here.
    zTraceAndDump(method, TLevel::API, nullptr, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::TraceN(const wchar_t* method, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump(method, TLevel::NORMAL, nullptr, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::TraceF(const wchar_t* method, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump(method, TLevel::FINE, nullptr, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::TraceF2(const wchar_t* method, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump(method, TLevel::FINER, nullptr, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::Trace(const wchar_t* method, const TLevel* level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump(method, level, nullptr, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::Trace(const wchar_t* method, const TLevel* level, std::exception* e, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump(method, level, e, nullptr, 0, format, &args);
    va_end(args);
}

void MTrace::TraceAndDump2(const wchar_t* method, const TLevel* level, MByteBuffer& buffer, int length,
                           const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    zTraceAndDump2(method, level, nullptr, buffer, length, format, &args);
    va_end(args);
}

bool MTrace::zTrace(const wchar_t* method, const TLevel* level, const wchar_t* format, va_list* args)
{
    return zTraceAndDump(method, level, nullptr, nullptr, 0, format, args);
}

UPOS_PASSES_FORCED_UNWIND
bool MTrace::zTraceAndDump(const wchar_t* method, const TLevel*, std::exception* e, MByteBuffer* buffer,
                           int length, const wchar_t* format, va_list* args)
{
    try {
        const bool withDump = buffer && length > 0;
        // Tested before any formatting or dumping, which keeps a switched-off trace cheap. A call
        // with no text, no exception and no dump writes no record.
        if ((!format && !e && !withDump) || !IsWriting())
            return false;
        // The buffer is the caller's data: a trace only reads it.
        std::string dump;
        if (withDump)
            dump = buffer->dump();
        return compose(method, e, withDump ? &dump : nullptr, format, args);
    } catch (abi::__forced_unwind&) {
        // This handler has to stand before catch (...), which would swallow the unwind and get the
        // process aborted.
        throw;  // the host ends this thread
    } catch (...) {
        // A failure while tracing, such as lack of memory, loses the record but never reaches the
        // traced code.
        return false;
    }
}

bool MTrace::zTraceAndDump2(const wchar_t* method, const TLevel* level, std::exception* e, MByteBuffer& buffer,
                            int length, const wchar_t* format, va_list* args)
{
    // An empty buffer has nothing to dump.
    return zTraceAndDump(method, level, e, buffer.length() > 0 ? &buffer : nullptr, length, format, args);
}

// Builds one record: method, text, exception, dump. Method and text join without a separator, so
// "MThread.Run" and "*Body ended by an exception" give "MThread.Run*Body ended by an exception",
// followed by "  |Exception| " and the what() text.
bool MTrace::compose(const wchar_t* method, std::exception* e, const std::string* dump, const wchar_t* format,
                     va_list* args)
{
    std::wstring line = method ? method : L"";
    if (format) {
        wchar_t text[kTextLimit + 1];
        int n = -1;
        if (args) {
            va_list copy;
            // Formatting uses up a va_list, so it works on a copy and leaves the caller's list
            // untouched.
            va_copy(copy, *args);
            // The wide version does not report the length it needs: text over 2000 characters
            // gives a negative result, and the record then carries <Error> in its place.
            n = std::vswprintf(text, kTextLimit + 1, format, copy);
            va_end(copy);
        } else {
            // Without arguments the format is plain text; a percent sign in it is copied, not
            // interpreted.
            n = std::swprintf(text, kTextLimit + 1, L"%ls", format);
        }
        if (n < 0)
            line += L"<Error>";
        else
            line.append(text, static_cast<size_t>(n));
    }
    if (e) {
        if (!line.empty())
            line += L"  |Exception| ";
        std::wstring what;
        const char* w = nullptr;
        // what() may be overridden by code that throws; the record is then still written, with an
        // empty exception text.
        try {
            w = e->what();
        } catch (...) {
        }
        MLocale::widen(w ? w : "", -1, what);
        line += what;
    }
    std::string narrow;
    MLocale::narrow(line.c_str(), -1, narrow);
    // The dump is already narrow text, so it joins after the conversion.
    if (dump)
        narrow += *dump;
    emit(narrow);
    return true;
}

void MTrace::emit(const std::string& line)
{
    // Held during the module call, so the session cannot be destroyed under it. Readers share the
    // lock, so several threads may be inside m_debug at once.
    ReadGuard g(m_lock);
    // Checked again because the session may have closed since IsWriting; the record is then
    // dropped silently. The line goes in as an argument, so percent signs in it are not taken as a
    // format.
    if (m_library && m_debug && m_module)
        m_debug(m_module, "\tthread:%d %s\t", threadNumber(), line.c_str());
}

void MTraceDefaults(int, int, int, int, const wchar_t*, const wchar_t*) {}

// Returns the first quoted text after the first "VERSION" in the file, or an empty string when the
// file, the key or a quote is missing or the value is refused. For VERSION="1.2.3" the quotes are
// found at 8 and 14, and the five characters between them are returned.
std::wstring GetSOVersionString()
{
    const std::string path = MPaths::get(MPaths::ManufacturersFile);
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return std::wstring();
    // The file is small; more than this is not a manufacturers file.
    static const size_t kReadLimit = 64 * 1024;
    std::string text;
    char chunk[4096];
    size_t n;
    while (text.size() < kReadLimit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    // Sixteen full chunks of 4096 reach the limit exactly; only a short read in between could
    // carry the text past it.
    if (text.size() > kReadLimit)
        text.resize(kReadLimit);

    size_t key = text.find("VERSION");
    if (key == std::string::npos)
        return std::wstring();
    size_t open = text.find('"', key + 7);
    if (open == std::string::npos)
        return std::wstring();
    size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return std::wstring();
    std::string v = text.substr(open + 1, close - open - 1);
    // It becomes part of the trace file's name.
    if (v.empty() || v.size() > 63 || v.find("..") != std::string::npos)
        return std::wstring();
    // Path separators are not in the accepted set, so the value cannot lead the file name into
    // another folder.
    for (char c : v) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok)
            return std::wstring();
    }
    // Only ASCII is left here, so widening character by character gives the right text without a
    // locale conversion.
    return std::wstring(v.begin(), v.end());
}

} // namespace mutil
