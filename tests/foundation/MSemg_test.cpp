#include "MSynch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MException.h"
#include "MPaths.h"
#include "MTimer.h"
#include "TempDir.h"

extern char** environ;

using mutil::MPaths;
using mutil::MSemg;
using mutil::MTimer;

namespace {

const wchar_t* const kName = L"QALVJavaPOSSO_PtrClaim_RS232#1";
const char* const kNarrow = "QALVJavaPOSSO_PtrClaim_RS232#1";

// Catches a library exception pointer and gives its text.
template <class F>
std::string failureText(F f)
{
    try {
        f();
    } catch (mutil::MException* e) {
        std::string text = e->what();
        delete e;
        return text;
    }
    return "no exception";
}

int semValue(const MSemg& s)
{
    return semctl(s.SemId(), 0, GETVAL);
}

class Helper {
public:
    Helper(const std::string& folder, const char* name, const char* mode, const char* lockMs = "10000",
           const char* releaseMs = nullptr)
        : m_state(folder + name + ".state")
    {
        std::string exe = std::string(UPOS_TEST_BIN_DIR) + "/foundation_MSemg_helper";
        std::string f = folder;
        const char* argv[] = {exe.c_str(), f.c_str(), name, mode, lockMs, releaseMs, nullptr};
        int rc = posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
        if (rc != 0)
            m_pid = -1;
    }
    ~Helper() { kill(); }

    bool started() const { return m_pid > 0; }

    // Waits (generously) for the helper to report text.
    bool waitFor(const std::string& text, int ms = 20000)
    {
        MTimer t;
        t.Start();
        while (t.ElapsedTime() < static_cast<unsigned long>(ms)) {
            std::ifstream in(m_state);
            std::string line;
            if (std::getline(in, line) && line + "\n" == text)
                return true;
            MTimer::Sleep(10);
        }
        return false;
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    int waitExit()
    {
        int status = -1;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_state;
};

class MSemgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.reset(new upostest::TempDir("msemg"));
        m_folder = m_dir->path() + "/";
        MPaths::set(MPaths::SystemFolder, m_folder);
    }
    void TearDown() override
    {
        // The library never removes its sets; the test does.
        for (int id : m_sets)
            semctl(id, 0, IPC_RMID);
        MPaths::reset();
    }

    std::unique_ptr<MSemg> make(const wchar_t* name)
    {
        std::unique_ptr<MSemg> s(new MSemg(name));
        m_sets.push_back(s->SemId());
        return s;
    }

    std::unique_ptr<upostest::TempDir> m_dir;
    std::string m_folder;
    std::vector<int> m_sets;
};

} // namespace

TEST(MSemgName, UnsafeCharactersBecomeUnderscores)
{
    const struct {
        const wchar_t* name;
        const char* file;
    } cases[] = {
        {L"QALVJavaPOSSO_PtrClaim_RS232#1", "QALVJavaPOSSO_PtrClaim_RS232#1"},
        {L"QALVJavaPOSSO_CDClaim_Ethernet#192.168.0.5", "QALVJavaPOSSO_CDClaim_Ethernet#192.168.0.5"},
        {L"a-b.c_d#e", "a-b.c_d#e"},
        {L"../../tmp/x", ".._.._tmp_x"},
        {L"a b\tc\nd", "a_b_c_d"},
        {L"x:y;z*$`", "x_y_z___"},
        {L"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.file, MSemg::FileName(c.name)) << c.file;
    EXPECT_EQ("", MSemg::FileName(nullptr));

    // A character the current locale cannot narrow is one '_'; in UTF-8
    // every byte of its multibyte form is one.
    EXPECT_EQ("a_b", MSemg::FileName(L"a\u00e9b"));
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_EQ("a__b", MSemg::FileName(L"a\u00e9b"));
        std::setlocale(LC_CTYPE, saved.c_str());
    }
}

TEST_F(MSemgTest, CreatesKeyFileAndPrivateSet)
{
    auto s = make(kName);
    std::string path = m_folder + kNarrow;
    EXPECT_EQ(path, s->Path());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(ftok(path.c_str(), 'a'), s->Key());

    struct semid_ds ds;
    ASSERT_EQ(0, semctl(s->SemId(), 0, IPC_STAT, &ds));
    EXPECT_EQ(0600u, ds.sem_perm.mode & 0777);
    EXPECT_EQ(1u, ds.sem_nsems);
    EXPECT_EQ(0, semValue(*s));

    // A second object of the same name meets the same set and file.
    auto t = make(kName);
    EXPECT_EQ(s->SemId(), t->SemId());
}

TEST_F(MSemgTest, ExistingReadOnlyKeyFileIsUsed)
{
    std::string path = m_folder + kNarrow;
    { std::ofstream(path) << "x"; }
    ASSERT_EQ(0, chmod(path.c_str(), 0400));
    auto s = make(kName);
    EXPECT_EQ(2, s->Lock(0));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0400u, st.st_mode & 07777);  // an existing file keeps its mode
    EXPECT_EQ(1, s->Unlock());
}

TEST_F(MSemgTest, CreationFailures)
{
    const std::string expected = "[MSemg(77)] Critical Runtime Error: Failed creation";
    // Names that would be the folder itself or its parent.
    for (const wchar_t* name : {L"", L".", L".."})
        EXPECT_EQ(expected, failureText([&] { MSemg s(name); })) << (int)std::wcslen(name);
    EXPECT_EQ(expected, failureText([] { MSemg s(nullptr); }));

    // A link is not followed, and its target is not created.
    std::string target = m_dir->file("target");
    ASSERT_EQ(0, symlink(target.c_str(), (m_folder + "link").c_str()));
    EXPECT_EQ(expected, failureText([] { MSemg s(L"link"); }));
    EXPECT_NE(0, access(target.c_str(), F_OK));

    // A folder in the key file's place.
    ASSERT_EQ(0, mkdir((m_folder + "dir").c_str(), 0755));
    EXPECT_EQ(expected, failureText([] { MSemg s(L"dir"); }));

    // No system folder at all (the stand-in for a folder without write access).
    MPaths::set(MPaths::SystemFolder, m_folder + "missing/");
    EXPECT_EQ(expected, failureText([] { MSemg s(kName); }));
}

TEST_F(MSemgTest, LockAndUnlockWithinOneProcess)
{
    auto a = make(kName);
    auto b = make(kName);
    EXPECT_EQ(2, a->Lock(0));
    EXPECT_EQ(1, semValue(*a));
    EXPECT_EQ(0, b->Lock(0));

    MTimer t;
    t.Start();
    EXPECT_EQ(0, b->Lock(300));
    unsigned long elapsed = t.ElapsedTime();
    EXPECT_GE(elapsed, 300u);
    EXPECT_LT(elapsed, 10000u);

    EXPECT_EQ(1, a->Unlock());
    EXPECT_EQ(0, semValue(*a));
    EXPECT_EQ(2, b->Lock(0));
    EXPECT_EQ(1, b->Unlock());
}

TEST_F(MSemgTest, WaiterTakesTheLockWhenReleased)
{
    auto a = make(kName);
    auto b = make(kName);
    ASSERT_EQ(2, a->Lock(0));
    for (unsigned long ms : {20000ul, static_cast<unsigned long>(-1)}) {
        int got = -5;
        std::thread waiter([&] { got = b->Lock(ms); });
        MTimer::Sleep(100);
        a->Unlock();
        waiter.join();
        EXPECT_EQ(2, got) << ms;
        EXPECT_EQ(1, semValue(*a));
        // Hand it back for the next round.
        b->Unlock();
        ASSERT_EQ(2, a->Lock(0));
    }
    a->Unlock();
}

TEST_F(MSemgTest, RemovedSetIsMetAgain)
{
    auto a = make(kName);
    ASSERT_EQ(2, a->Lock(0));
    ASSERT_EQ(0, semctl(a->SemId(), 0, IPC_RMID));
    // The next lock finds a fresh, free set under the same key.
    EXPECT_EQ(2, a->Lock(2000));
    m_sets.push_back(a->SemId());
    EXPECT_EQ(1, semValue(*a));
    a->Unlock();
}

TEST_F(MSemgTest, OtherProcessHoldsUntilKilled)
{
    auto s = make(kName);
    Helper helper(m_folder, kNarrow, "hold");
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.waitFor("locked\n"));

    EXPECT_EQ(0, s->Lock(0));
    MTimer t;
    t.Start();
    EXPECT_EQ(0, s->Lock(300));
    EXPECT_GE(t.ElapsedTime(), 300u);

    // A waiter without limit gets it once the holder dies.
    int got = -5;
    std::thread waiter([&] { got = s->Lock(static_cast<unsigned long>(-1)); });
    MTimer::Sleep(100);
    helper.kill();
    waiter.join();
    EXPECT_EQ(2, got);
    EXPECT_EQ(1, semValue(*s));
    EXPECT_EQ(1, s->Unlock());
    EXPECT_EQ(0, semValue(*s));
}

TEST_F(MSemgTest, ProcessExitWithoutUnlockReleases)
{
    auto s = make(kName);
    Helper helper(m_folder, kNarrow, "hold-exit");
    ASSERT_TRUE(helper.started());
    EXPECT_EQ(0, helper.waitExit());
    EXPECT_EQ(0, semValue(*s));
    EXPECT_EQ(2, s->Lock(0));
    s->Unlock();
}

TEST_F(MSemgTest, OtherProcessReleaseWakesWaiter)
{
    auto s = make(kName);
    Helper helper(m_folder, kNarrow, "hold-release", "10000", "500");
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.waitFor("locked\n"));
    EXPECT_EQ(2, s->Lock(20000));
    EXPECT_TRUE(helper.waitFor("released\n"));

    // Held here now: a second helper times out.
    Helper second(m_folder, kNarrow, "hold", "300");
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(second.waitFor("timeout\n", 60000));
    s->Unlock();
}
