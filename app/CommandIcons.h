#pragma once

#include <QIcon>

namespace corla {

/// The icon of a toolbar command: the desktop theme's icon of the command's freedesktop
/// name when there is one, otherwise a plain drawing of our own, so that every button shows
/// something on a machine without an icon theme. Null for ids without an icon.
QIcon CommandIcon(int id);

/// Our own drawing for `id` alone (what a bare machine shows); null for ids without one.
QIcon BuiltInCommandIcon(int id);

/// The freedesktop icon name used for `id`, or empty.
const char* CommandIconName(int id);

/// The document icon of the child frames.
QIcon DocumentIcon();
/// The program's own icon (main window, About box), every size the desktop uses.
QIcon ProgramIcon();

} // namespace corla
