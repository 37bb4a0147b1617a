/*
 * Turns configuration pairs into the array a device library expects and calls the library's C
 * exports, looked up by name at run time. Calls go through fn() and symbol(), so a missing export
 * becomes a test failure and the call is skipped instead of jumping through null. The free
 * functions deal with state outside this process: semaphores tied to claim files, and child
 * processes whose output and exit status are gathered.
 */
#include "TestHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "SampleConfig.h"

// POSIX leaves this declaration to the program. runChild passes it on so that the child inherits
// this environment.
extern char** environ;

namespace upostest {

HostConfig::HostConfig(std::initializer_list<std::pair<std::wstring, std::wstring>> pairs)
{
    // Goes through set(), so a key listed twice keeps its first position and takes its last value.
    for (const auto& p : pairs)
        set(p.first, p.second);
}

HostConfig& HostConfig::set(const std::wstring& key, const std::wstring& value)
{
    for (auto& item : m_items)
        if (item.first == key) {
            item.second = value;
            return *this;
        }
    m_items.emplace_back(key, value);
    return *this;
}

HostConfig& HostConfig::remove(const std::wstring& key)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->first == key) {
            // erase invalidates the iterator, so the loop has to end here. An absent key changes
            // nothing.
            m_items.erase(it);
            break;
        }
    return *this;
}

bool HostConfig::has(const std::wstring& key) const
{
    for (const auto& item : m_items)
        if (item.first == key)
            return true;
    return false;
}

_XmlMap* HostConfig::pairs()
{
    // Rebuilt on every call, because the records point into the strings of m_items and a change
    // there can move them. The config must outlive the use of the array.
    m_maps.clear();
    for (auto& item : m_items)
        m_maps.push_back(_XmlMap{&item.first[0], &item.second[0]});
    return m_maps.empty() ? nullptr : m_maps.data();
}

HostConfig printerConfig(const std::wstring& model)
{
    HostConfig c = sampleConfig();
    c.set(L"Model", model);
    c.remove(L"IOType").remove(L"IOPort").remove(L"EthIPAddr");
    // A model shorter than three characters simply compares unequal; position 0 is in range even
    // for an empty string.
    if (model.compare(0, 3, L"WY-") == 0)
        c.set(L"OptionPresent", L"enable");
    return c;
}

HostConfig ethernetPrinterConfig(const std::wstring& model, const std::wstring& address, const std::wstring& ioPort)
{
    HostConfig c = printerConfig(model);
    c.set(L"IOType", L"Ethernet");
    c.set(L"IOPort", ioPort);
    c.set(L"EthIPAddr", address);
    return c;
}

TestHost::TestHost(const std::string& path)
{
    // RTLD_NOW resolves functions here, so an unresolved one fails the load with a message instead
    // of ending a later call. RTLD_LOCAL keeps the library's names out of the lookups of other
    // libraries.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : "dlopen failed";
    }
}

void* TestHost::symbol(const char* name, bool required) const
{
    // With no library loaded, a required name is reported just like a missing export.
    void* p = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!p && required)
        ADD_FAILURE() << "library does not export " << name;
    return p;
}

void TestHost::setPath(int id, const std::string& value) const
{
    if (auto f = fn<void (*)(int, const char*)>("uposTestSetPath"))
        f(id, value.c_str());
}

void TestHost::resetPaths() const
{
    if (auto f = fn<void (*)()>("uposTestResetPaths"))
        f();
}

void TestHost::registerPrinterCallbacks(SueCallback sue, OceCallback oce, EeCallback ee) const
{
    // The three exports are looked up separately, so a missing one is reported and the others are
    // still registered.
    if (auto f = fn<void (*)(SueCallback)>("CSueWithCallback"))
        f(sue);
    if (auto f = fn<void (*)(OceCallback)>("COceWithCallback"))
        f(oce);
    if (auto f = fn<void (*)(EeCallback)>("CEeWithCallback"))
        f(ee);
}

void TestHost::registerPrinterCallbacks(RecordingHost& host) const
{
    __EventStruct* e = host.events();
    registerPrinterCallbacks(e->Sue, e->Oce, e->Ee);
}

void TestHost::registerDrawerCallbacks(RecordingHost& host) const
{
    __EventStruct* e = host.events();
    if (auto f = fn<void (*)(SueCallback)>("DSueWithCallback"))
        f(e->Sue);
    if (auto f = fn<void (*)(OceCallback)>("DOceWithCallback"))
        f(e->Oce);
    if (auto f = fn<void (*)(EeCallback)>("DEeWithCallback"))
        f(e->Ee);
}

long TestHost::openWithPairs(const std::wstring& logicalName, _XmlMap* pairs, int count) const
{
    auto f = fn<long (*)(wchar_t*, _XmlMap*, int)>("COpen");
    if (!f)
        return -1;
    // The export takes a writable wchar_t*, so it gets a local copy, which ends with this call.
    std::wstring name = logicalName;
    return f(&name[0], pairs, count);
}

long TestHost::open(const std::wstring& logicalName, HostConfig& config) const
{
    return openWithPairs(logicalName, config.pairs(), config.count());
}

long TestHost::openResult() const
{
    auto f = fn<long (*)()>("CGetOpenResult");
    return f ? f() : -1;
}

void TestHost::release() const
{
    if (auto f = fn<void (*)()>("CReleaseResource"))
        f();
}

void removeClaimSemaphores(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        // ftok derives the key from the file's identity and 'a', so the files must still exist
        // when this runs, and only sets made with the same letter are found.
        key_t key = ftok(path.c_str(), 'a');
        if (key == -1)
            continue;
        // Without IPC_CREAT this only looks up an existing set; a file that has none gives -1 and
        // is passed over.
        int id = semget(key, 1, 0);
        if (id != -1)
            semctl(id, 0, IPC_RMID);
    }
    closedir(d);
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args, int timeoutMs)
{
    ChildResult r;
    char outName[] = "/tmp/upos-child-XXXXXX";
    int outFd = mkstemp(outName);
    if (outFd < 0) {
        r.output = "cannot make the output file";
        return r;
    }

    // Both output streams go to one file. With a pipe, a child writing a lot could block while the
    // parent only polls for its end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);

    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer to the strings in all, which is complete by now and must not change until
    // the spawn is done.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    if (rc != 0) {
        r.output = "cannot start " + program;
        unlink(outName);
        return r;
    }

    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays. Its status is not used:
            // a timed-out child keeps exitCode -1.
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!r.timedOut && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);

    std::ifstream in(outName);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    unlink(outName);
    return r;
}

std::string runHelperTest(const std::string& program, const std::string& testName, int timeoutMs)
{
    ChildResult r = runChild(program, {"--gtest_filter=" + testName, "--gtest_color=no"}, timeoutMs);
    // The exit code alone is not enough, since a filter that matches no test can also end with 0.
    // The summary line must count one passed test, which a skipped test does not give. Colour is
    // off because its codes would come between the tag and the number.
    if (r.exitCode == 0 && !r.timedOut && r.output.find("[  PASSED  ] 1 test") != std::string::npos)
        return std::string();
    std::string why = r.timedOut ? "timed out" : "exit code " + std::to_string(r.exitCode);
    return testName + " in " + program + ": " + why + "\n" + r.output;
}

} // namespace upostest
