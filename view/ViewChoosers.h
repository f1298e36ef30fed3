#pragma once

#include "framework/CmdTarget.h"

#include <span>

namespace corla {

class CCorlaTextView;

/// The chooser commands of one text view: the toolbar buttons that open the "Text Encoding"
/// and "Syntax Highlight" popups (view/ChooserMenus.h) and the items of the three choosers,
/// which set the document's code page, the view's scheme (CCorlaTextView::SelectSyntaxScheme)
/// and its dictionary (CViewSpelling::Select). The view owns it and routes those ids here. UI
/// thread only.
class CViewChoosers
{
public:
    explicit CViewChoosers(CCorlaTextView& view)
        : m_view(view)
    { }
    CViewChoosers(const CViewChoosers&) = delete;
    CViewChoosers& operator=(const CViewChoosers&) = delete;

    /// Rows of the toolbar buttons 20454 and 20458: the popup opens at the mouse position
    /// (nothing before the main frame built it).
    static std::span<const CCmdEntry<CViewChoosers>> CommandMap();
    /// Rows of the chooser items: schemes ID_SYNTAX_NONE..ID_SYNTAX_LAST, dictionaries
    /// ID_SPELL_NONE..ID_SPELL_LAST and code pages ID_ENCODING_FIRST..ID_ENCODING_LAST.
    static std::span<const CCmdRangeEntry<CViewChoosers>> RangeMap();

    /// The document's code page becomes that of table entry `id` (20530..20539); the bytes
    /// stay as they are, only their reading changes. Ignored for an id without an entry and
    /// while the buffer loads.
    void OnSelectEncoding(int id);
    void OnUpdateEncoding(CCmdUI& ui);
    void OnSelectSyntax(int id);
    void OnUpdateSyntax(CCmdUI& ui);
    void OnSelectDictionary(int id);
    void OnUpdateDictionary(CCmdUI& ui);

private:
    void OnToolsCodePage();
    void OnToolsSyntax();

    CCorlaTextView& m_view;
};

} // namespace corla
