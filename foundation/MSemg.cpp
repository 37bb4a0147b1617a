#include "MSemg.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <ctime>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MCriticalException.h"
#include "MPaths.h"
#include "MSynchDeadline.h"

namespace mutil {

namespace {

const int kLine = 77;
// Only the owner (the service's user) may operate the set.
const int kSetMode = 0600;
const mode_t kFileMode = 0644;
// Pause between tries while the semaphore cannot be operated on at all.
const long kRetryNs = 50 * 1000000L;

bool allowed(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '#' || c == '-';
}

[[noreturn]] void failCreation()
{
    throw new MCriticalException("MSemg", "Failed creation", kLine);
}

int openKeyFile(const std::string& path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != ENOENT)
            return -1;
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd >= 0) {
            // The process umask must not narrow the mode other processes
            // rely on to find the key.
            fchmod(fd, kFileMode);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Another process created it between the two opens: open it again.
    }
    return -1;
}

} // namespace

std::string MSemg::FileName(const wchar_t* name)
{
    std::string out;
    if (!name)
        return out;
    mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t* p = name; *p; ++p) {
        size_t n = wcrtomb(bytes, *p, &state);
        if (n == static_cast<size_t>(-1)) {
            out += '_';
            state = mbstate_t{};
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            out += allowed(c) ? static_cast<char>(c) : '_';
        }
    }
    return out;
}

MSemg::MSemg(const wchar_t* name, _SECURITY_ATTRIBUTES* sa)
{
    if (sa == reinterpret_cast<_SECURITY_ATTRIBUTES*>(~static_cast<uintptr_t>(0)))
        MGetNullDacl();
    m_name = FileName(name);
    // "." and ".." are made of allowed characters but name folders.
    if (m_name.empty() || m_name == "." || m_name == "..")
        failCreation();
    m_path = MPaths::get(MPaths::SystemFolder) + m_name;

    m_fd = openKeyFile(m_path);
    if (m_fd < 0)
        failCreation();
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m_fd);
        m_fd = -1;
        failCreation();
    }
    m_key = ftok(m_path.c_str(), 'a');
    if (m_key == static_cast<key_t>(-1) || !reopenSet()) {
        close(m_fd);
        m_fd = -1;
        failCreation();
    }
}

bool MSemg::reopenSet()
{
    // A new set starts at 0, free.
    int id = semget(m_key, 1, IPC_CREAT | kSetMode);
    if (id < 0)
        id = semget(m_key, 1, 0);
    if (id < 0)
        return false;
    m_semId.store(id);
    return true;
}

MSemg::~MSemg()
{
    if (m_fd >= 0)
        close(m_fd);
}

int MSemg::Lock(unsigned long ms)
{
    MSynchDeadline deadline(ms);
    const bool once = static_cast<uint32_t>(ms) == 0;
    for (;;) {
        // Wait for 0 and raise to 1 as one operation; the undo releases the
        // claim of a process that dies holding it.
        sembuf ops[2] = {{0, 0, 0}, {0, 1, SEM_UNDO}};
        int rc;
        if (once) {
            ops[0].sem_flg = IPC_NOWAIT;
            rc = semop(m_semId.load(), ops, 2);
        } else if (deadline.Infinite()) {
            rc = semop(m_semId.load(), ops, 2);
        } else {
            timespec left = deadline.Remaining();
            if (left.tv_sec == 0 && left.tv_nsec == 0)
                ops[0].sem_flg = IPC_NOWAIT;
            rc = semtimedop(m_semId.load(), ops, 2, &left);
        }
        if (rc == 0)
            return 2;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (once || deadline.Passed())
            return 0;
        if (err == EAGAIN)
            continue;
        // The set is unusable (removed by someone, or no access): counts as
        // held until the deadline. Try to meet the set again after a pause.
        if (err == EIDRM || err == EINVAL)
            reopenSet();
        int64_t pause = deadline.RemainingNs();
        if (pause > kRetryNs)
            pause = kRetryNs;
        timespec ts{static_cast<time_t>(pause / 1000000000LL), static_cast<long>(pause % 1000000000LL)};
        nanosleep(&ts, nullptr);
    }
}

int MSemg::Unlock()
{
    // Setting the value also drops every process's pending undo.
    semctl(m_semId.load(), 0, SETVAL, 0);
    return 1;
}

} // namespace mutil
