#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>

#include "MSynch.h"

namespace mutil {

// Claim lock shared between processes: one System V semaphore (0 free,
// 1 held) keyed on a file of that name in the system folder. A process
// that dies holding it releases it. The key file and the semaphore set
// outlive the process, so every process using the name meets the same
// lock.
class MSemg : public MSynch {
public:
    // Raises MCriticalException "Failed creation" when the key file, the
    // key or the semaphore set cannot be had.
    explicit MSemg(const wchar_t* name, _SECURITY_ATTRIBUTES* sa = nullptr);
    ~MSemg() override;

    // 2 taken, 0 time-out (also while the semaphore cannot be operated on).
    int Lock(unsigned long ms);
    // Frees the lock, whichever process took it. Always 1.
    int Unlock();

    // The file name in use (the name with unsafe characters replaced).
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }
    int SemId() const { return m_semId.load(); }
    key_t Key() const { return m_key; }

    // The file name for a claim-lock name: the name narrowed in the current
    // locale, every byte outside [A-Za-z0-9._#-] turned into '_'.
    static std::string FileName(const wchar_t* name);

private:
    bool reopenSet();

    std::string m_name;
    std::string m_path;
    std::atomic<int> m_semId{-1};
    key_t m_key = -1;
    int m_fd = -1;
};

} // namespace mutil
