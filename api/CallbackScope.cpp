#include "CallbackScope.h"

#include <utility>

#include "ServiceReaper.h"

namespace {

thread_local CallbackScope* t_scope = nullptr;

} // namespace

CallbackScope::CallbackScope() noexcept : m_outer(t_scope)
{
    t_scope = this;
}

CallbackScope::~CallbackScope()
{
    t_scope = m_outer;
    // Only the outermost scope holds work.
    for (std::function<void()>& work : m_after)
        ServiceReaper::run(std::move(work));
}

bool CallbackScope::inside() noexcept
{
    return t_scope != nullptr;
}

bool CallbackScope::afterReturn(std::function<void()> work)
{
    CallbackScope* outermost = t_scope;
    if (!outermost)
        return false;
    while (outermost->m_outer)
        outermost = outermost->m_outer;
    outermost->m_after.push_back(std::move(work));
    return true;
}
