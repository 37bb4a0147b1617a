#pragma once

#include <functional>
#include <vector>

// Marks the calling thread as inside one of the host's callbacks for as
// long as the scope lives. Work that must not run before the callback has
// returned (destroying the service object the callback came from) is held
// by the outermost scope and handed to the reaper when that scope ends,
// also when the host ends the thread inside its callback.
class CallbackScope {
public:
    CallbackScope() noexcept;
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

    // Whether the calling thread is inside a host callback.
    static bool inside() noexcept;
    // Holds work until the callback the calling thread is in has returned;
    // false when the thread is in no callback.
    static bool afterReturn(std::function<void()> work);

private:
    CallbackScope* m_outer;
    std::vector<std::function<void()>> m_after;
};
