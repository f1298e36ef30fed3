#pragma once

class QMenu;

namespace corla {

class CMDIFrameWnd;

/// Fills the "Syntax Highlight" popup (20460 "None", 20461 "Auto", then one item per scheme
/// of the program's scheme catalog from 20462) and the "Text Encoding" popup (one item per
/// entry of the code-page table, ids 20530 upwards) with `frame`'s command actions, gives them
/// their titles, runs their update handlers whenever they open, and publishes them as
/// g_pSyntaxMenu and g_pEncodingMenu. The popups must be empty.
void BuildChooserPopups(CMDIFrameWnd& frame, QMenu* syntaxPopup, QMenu* encodingPopup);

/// Fills the "Spell Checking" popup: 20520 "None" checked, then a separator and one item per
/// dictionary of the program's catalog from 20521; publishes it as g_pSpellMenu. The check
/// marks follow the active view whenever it opens. The popup must be empty.
void BuildSpellPopup(CMDIFrameWnd& frame, QMenu* spellPopup);
void ForgetSpellPopup(const QMenu* spellPopup);

/// Clears the published pointers that still point at these popups (their frame goes).
void ForgetChooserPopups(const QMenu* syntaxPopup, const QMenu* encodingPopup);

} // namespace corla
