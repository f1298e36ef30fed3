/*
 * Asks the X server for the keyboard's indicator lights and picks the bit of one lock key; a path
 * without an answer gives an empty optional, which is not the same as "off".
 */
#include "app/KeyIndicators.h"

#include <QGuiApplication>

#ifdef CORLA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace corla {

std::optional<bool> LockKeyState(LockKey key)
{
#ifdef CORLA_HAVE_X11
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) {
        return std::nullopt;
    }
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) {
        return std::nullopt;
    }
    // The core keyboard's first three indicators are the lock keys' lights.
    switch (key) {
    // With state 5, binary 101, caps lock and scroll lock are on and num lock is off.
    case LockKey::CapsLock:
        return (state & 0x1U) != 0;
    case LockKey::NumLock:
        return (state & 0x2U) != 0;
    case LockKey::ScrollLock:
        return (state & 0x4U) != 0;
    }
    return std::nullopt;
#else
    (void)key;
    return std::nullopt;
#endif
}

} // namespace corla
