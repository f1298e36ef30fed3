#pragma once

#include <optional>

namespace corla {

enum class LockKey
{
    CapsLock,
    NumLock,
    ScrollLock
};

/// Whether the lock key is on, read from the display server's keyboard indicators; nothing
/// when the display cannot tell (no X11 display, or a build without X11).
std::optional<bool> LockKeyState(LockKey key);

} // namespace corla
