#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <exception>
#include <string>

#include "MClassBase.h"
#include "MTraceSettings.h"
#include "TLevel.h"

namespace mutil {

class MByteBuffer;

// Trace writer of one service. It composes each record and hands it to the
// optional logging module, which owns the files; without the module every
// call still composes its record and nothing is written. A trace call never
// fails and never throws.
//
// Any level other than TLevel::OFF turns every record on, whatever level
// the record itself is written at.
//
// Several services may write through one tracer (a printer and a drawer on
// one device). Each service that starts its event queue on a tracer counts
// as one of its users (AddUser); ReleaseUser by the last user stops the
// module. Close stops it at once. Records racing a close are either
// written whole or dropped, never sent to a stopped module.
class MTrace : public MClassBase {
public:
    // kind 0 printer, 1 drawer; folder is relative and ends with "/".
    MTrace(int kind, const wchar_t* folder);
    ~MTrace();
    MTrace(const MTrace&) = delete;
    MTrace& operator=(const MTrace&) = delete;

    // Loads the logging module from path (narrow file name). 0 when it was
    // loaded or could not be opened at all; -1 when it lacks an entry point.
    int LoadDll(std::string path);
    // Fills the settings block and starts the module when one is loaded.
    // With folderGiven the file name already holds its folder; otherwise
    // the tracer's own folder goes first. A null file gives "trace.log".
    int Open(const wchar_t* folderGiven, const wchar_t* file);
    // Path = file (or "trace.log") + ".log".
    int Open(const wchar_t* file);
    // Stops the module; the module stays loaded. Returns 1.
    int Close();
    int Flush() { return 1; }

    // Shared use by several services, see above.
    void AddUser();
    // Returns 1 when this call stopped the module.
    int ReleaseUser();
    int Users() const;

    // Returns the previous level and takes the new one (null is ignored).
    TLevel SetLevel(const TLevel* level);
    TLevel GetLevel() const;
    void SetMaxFileSize(int n);
    void SetMaxDays(int n);
    // Whether the tracer is on; the argument is not consulted.
    bool IsTracing(const TLevel* level) const;
    // Whether a record traced now would be written: the tracer is on and a
    // module is running. Callers that build costly arguments (hex dumps)
    // ask this first; the record writers ask it themselves, so a record
    // nobody will see is never composed.
    bool IsWriting() const;

    int Kind() const { return m_kind; }
    const std::wstring& Folder() const { return m_folder; }
    // A copy of the settings block as the module last got it (or would).
    MTraceSettings Settings() const;
    bool IsModuleLoaded() const;

    // Record writers. method names the operation ("EventManager.AddEvent");
    // format is a printf-style wide literal: outside text always goes in as
    // an argument (%ls for wide, %s for narrow text).
    void TraceA(const wchar_t* method, const wchar_t* format, ...);
    void TraceN(const wchar_t* method, const wchar_t* format, ...);
    void TraceF(const wchar_t* method, const wchar_t* format, ...);
    void TraceF2(const wchar_t* method, const wchar_t* format, ...);
    void Trace(const wchar_t* method, const TLevel* level, const wchar_t* format, ...);
    void Trace(const wchar_t* method, const TLevel* level, std::exception* e, const wchar_t* format, ...);
    // Appends a hex dump of the whole buffer; length only enables it.
    void TraceAndDump2(const wchar_t* method, const TLevel* level, MByteBuffer& buffer, int length,
                       const wchar_t* format, ...);

    // The composers behind the writers; true when a record was composed
    // (which it is only when it will be written).
    bool zTrace(const wchar_t* method, const TLevel* level, const wchar_t* format, va_list* args);
    bool zTraceAndDump(const wchar_t* method, const TLevel* level, std::exception* e, MByteBuffer* buffer,
                       int length, const wchar_t* format, va_list* args);
    bool zTraceAndDump2(const wchar_t* method, const TLevel* level, std::exception* e, MByteBuffer& buffer,
                        int length, const wchar_t* format, va_list* args);
    int zFlushFailure() { return 0; }

    // Entry points of the logging module, by the names it exports.
    typedef int (*InitFn)(void* settings, void** handle);
    typedef int (*DebugFn)(void* handle, const char* format, ...);
    typedef int (*DestroyFn)(void** handle);

private:
    bool compose(const wchar_t* method, std::exception* e, const std::string* dump, const wchar_t* format,
                 va_list* args);
    void emit(const std::string& line);
    int openPath(const std::wstring& path);
    void stopModuleLocked();
    void closeLocked();

    const int m_kind;
    // Guarded by m_lock; m_levelValue mirrors the value for the record path.
    TLevel m_level;
    std::atomic<int> m_levelValue;
    const std::wstring m_folder;
    MTraceSettings m_settings;
    void* m_library = nullptr;
    void* m_module = nullptr;
    // The entry points this tracer's module exported, all or none.
    InitFn m_init = nullptr;
    DebugFn m_debug = nullptr;
    DestroyFn m_destroy = nullptr;
    int m_users = 0;
    // Mirrors whether a module is running, for IsWriting; changed with the
    // fields above.
    std::atomic<bool> m_running{false};
    void updateRunning();
    // Shared by record output, exclusive for every change of the fields
    // above, so a record never meets a module that is being stopped.
    // Writers go first, so a busy tracer cannot hold off a close.
    mutable pthread_rwlock_t m_lock;
};

// Trace defaults of an older interface; they have no effect.
void MTraceDefaults(int, int, int, int, const wchar_t*, const wchar_t*);

// The service version text from the manufacturers file: the VERSION value,
// accepted only when it is 1 to 63 characters of [A-Za-z0-9._-] without
// "..", since it becomes part of a file name. Empty otherwise.
std::wstring GetSOVersionString();

} // namespace mutil
