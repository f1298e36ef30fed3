/*
 * Turns an undo action into the text a menu item can show, in two steps: the action selects a
 * string id, and the id's resource text is converted to the display code page.
 */
#include "framework/UndoNames.h"

#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"
#include "text/CodePage.h"

namespace corla {

int UndoActionStringId(UndoAction action)
{
    // There is no default label, so a compiler that checks enum switches can report an enumerator
    // without a case. Values outside the cases reach the 0 below.
    switch (action) {
    case UndoAction::Unknown:
        return IDS_ACTION_UNKNOWN;
    case UndoAction::Paste:
        return IDS_ACTION_PASTE;
    case UndoAction::DeleteSelection:
        return IDS_ACTION_DELETE_SELECTION;
    case UndoAction::Cut:
        return IDS_ACTION_CUT;
    case UndoAction::Typing:
        return IDS_ACTION_TYPING;
    case UndoAction::Backspace:
        return IDS_ACTION_BACKSPACE;
    case UndoAction::Indent:
        return IDS_ACTION_INDENT;
    case UndoAction::Drag:
        return IDS_ACTION_DRAG;
    case UndoAction::Replace:
        return IDS_ACTION_REPLACE;
    case UndoAction::Delete:
        return IDS_ACTION_DELETE;
    case UndoAction::AutoIndent:
        return IDS_ACTION_AUTO_INDENT;
    case UndoAction::ChangeCase:
        return IDS_ACTION_CHANGE_CASE;
    case UndoAction::Spelling:
        return IDS_ACTION_SPELLING;
    }
    return 0;
}

std::string UndoActionName(std::optional<UndoAction> action)
{
    if (!action)
        return {};
    const int id = UndoActionStringId(*action);
    // 0 means "no name" here and must not reach LoadString as an id.
    if (id == 0)
        return {};
    // Resource texts are UTF-8; the items take display text.
    return ConvertText(65001, kDisplayCodePage, LoadString(id));
}

} // namespace corla
