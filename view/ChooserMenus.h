#pragma once

#include "resources/ResourceIds.h"
#include "text/CodePage.h"

class QMenu;

namespace corla {

/// The code page of a "Text Encoding" item: ID_ENCODING_FIRST + i is entry i of the table; 0
/// for an id without an entry.
inline int CodePageFromId(int id)
{
    return id >= ID_ENCODING_FIRST && id <= ID_ENCODING_LAST ? CodePageAt(id - ID_ENCODING_FIRST)
                                                             : 0;
}

/// The chooser popups ("Spell Checking", "Syntax Highlight", "Text Encoding"). The main frame
/// builds and owns them and sets these pointers; they stay null without a main frame. Their
/// items are command actions, so a choice reaches the active view like any menu command.
/// UI thread only.
extern QMenu* g_pSpellMenu;
extern QMenu* g_pSyntaxMenu;
extern QMenu* g_pEncodingMenu;

} // namespace corla
