#pragma once

class QMenu;

namespace corla {

/// The chooser popups ("Spell Checking", "Syntax Highlight", "Text Encoding"). The main frame
/// builds and owns them and sets these pointers; they stay null without a main frame. Their
/// items are command actions, so a choice reaches the active view like any menu command.
/// UI thread only.
extern QMenu* g_pSpellMenu;
extern QMenu* g_pSyntaxMenu;
extern QMenu* g_pEncodingMenu;

} // namespace corla
