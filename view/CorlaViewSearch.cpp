#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "search/SearchEngine.h"
#include "view/CorlaView.h"
#include "view/DisplayCodePage.h"
#include "view/FindReplaceDialog.h"
#include "view/SearchRunner.h"

namespace corla {

std::span<const CCmdEntry<CCorlaView>> CCorlaView::SearchCommandMap()
{
    using V = CCorlaView;
    static const CCmdEntry<V> map[] = {
        {ID_EDIT_FIND_REPLACE, &V::OnEditFindReplace, &V::OnUpdateSearch},
        {ID_EDIT_REPLACE, &V::OnEditReplace, &V::OnUpdateSearch},
        {ID_EDIT_REPEAT, &V::OnEditRepeat, &V::OnUpdateSearch},
    };
    return map;
}

void CCorlaView::OnEditFindReplace()
{
    CFindReplaceDialog::Open(*this);
}

void CCorlaView::OnEditReplace()
{
    CFindReplaceDialog::Open(*this, true);
}

void CCorlaView::OnEditRepeat()
{
    if (CFindReplaceDialog* dialog = CFindReplaceDialog::Instance(); dialog != nullptr) {
        dialog->SaveValuesInto(m_lastSearch);
    }
    if (!m_lastSearch.defined) {
        return;
    }
    const CSearchPattern pattern(m_lastSearch.searchText, m_lastSearch.flags);
    if (!pattern.IsValid()) {
        return; // the dialog shows why
    }
    CSearchStats stats;
    const std::string searchText = m_lastSearch.searchText;
    const bool found = RepeatSearch(SearchTarget(), pattern, &CSearchRunner::Instance(), &stats);
    // Stopped, or this view went while the search ran: nothing more to say.
    if (stats.cancelled) {
        return;
    }
    if (stats.skippedLines > 0) {
        MessageBoxId(this, IDS_SEARCH_LINES_SKIPPED, {QString::number(stats.skippedLines)},
            MsgButtons::Ok, MsgIcon::Information);
    } else if (!found) {
        MessageBoxId(this, IDS_CANNOT_FIND, {DisplayToQString(searchText)}, MsgButtons::Ok,
            MsgIcon::Information);
    }
}

// Searching only reads, so the commands stay available in read-only views and during a load.
void CCorlaView::OnUpdateSearch(CCmdUI& ui)
{
    ui.Enable(true);
}

} // namespace corla
