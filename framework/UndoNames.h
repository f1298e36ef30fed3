#pragma once

#include "text/TextTypes.h"

#include <optional>
#include <string>

namespace corla {

/// String id of an undo action's name ("Typing"), or 0 when the code has no name.
int UndoActionStringId(UndoAction action);

/// The action's name from the resource set in the display code page, as the Undo and Redo
/// items show it; empty without an action or for a code without a name.
std::string UndoActionName(std::optional<UndoAction> action);

} // namespace corla
