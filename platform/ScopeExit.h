#pragma once

#include <utility>

namespace corla {

/// Runs `action` when the scope ends, by return or by exception: the one way out of a
/// procedure with several exits.
template <class F> class CScopeExit
{
public:
    explicit CScopeExit(F action)
        : m_action(std::move(action))
    { }
    ~CScopeExit() { m_action(); }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

private:
    F m_action;
};

} // namespace corla
