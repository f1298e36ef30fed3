#include "view/ViewChoosers.h"

#include "resources/ResourceIds.h"
#include "view/ChooserMenus.h"
#include "view/CorlaTextView.h"

#include <QCursor>
#include <QMenu>

namespace corla {

QMenu* g_pSpellMenu = nullptr;
QMenu* g_pSyntaxMenu = nullptr;
QMenu* g_pEncodingMenu = nullptr;

namespace {

void OpenChooser(QMenu* menu)
{
    if (menu != nullptr && !menu->isEmpty()) {
        // Not modal: the chosen item's command arrives through the routing.
        menu->popup(QCursor::pos());
    }
}

} // namespace

std::span<const CCmdEntry<CViewChoosers>> CViewChoosers::CommandMap()
{
    using C = CViewChoosers;
    static const CCmdEntry<C> map[] = {
        {ID_TOOLS_CODE_PAGE, &C::OnToolsCodePage, nullptr},
        {ID_TOOLS_SYNTAX, &C::OnToolsSyntax, nullptr},
    };
    return map;
}

std::span<const CCmdRangeEntry<CViewChoosers>> CViewChoosers::RangeMap()
{
    using C = CViewChoosers;
    static const CCmdRangeEntry<C> map[] = {
        {ID_SYNTAX_NONE, ID_SYNTAX_LAST, &C::OnSelectSyntax, &C::OnUpdateSyntax},
        {ID_SPELL_NONE, ID_SPELL_LAST, &C::OnSelectDictionary, &C::OnUpdateDictionary},
        {ID_ENCODING_FIRST, ID_ENCODING_LAST, &C::OnSelectEncoding, &C::OnUpdateEncoding},
    };
    return map;
}

void CViewChoosers::OnToolsCodePage()
{
    OpenChooser(g_pEncodingMenu);
}

void CViewChoosers::OnToolsSyntax()
{
    OpenChooser(g_pSyntaxMenu);
}

void CViewChoosers::OnSelectEncoding(int id)
{
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    const int codePage = CodePageFromId(id);
    // During a load the lines arrive already read in the old code page.
    if (buffer == nullptr || codePage == 0 || buffer->IsLoading()) {
        return;
    }
    if (codePage != buffer->GetCodePage()) {
        buffer->SetCodePage(codePage);
    }
    m_view.viewport()->update();
}

void CViewChoosers::OnUpdateEncoding(CCmdUI& ui)
{
    const CCorlaTextBuffer* buffer = m_view.GetBuffer();
    const int codePage = CodePageFromId(ui.Id());
    ui.Enable(buffer != nullptr && codePage != 0 && !buffer->IsLoading());
    ui.SetRadio(buffer != nullptr && codePage != 0 && codePage == buffer->GetCodePage());
}

void CViewChoosers::OnSelectSyntax(int id)
{
    m_view.SelectSyntaxScheme(id);
}

void CViewChoosers::OnUpdateSyntax(CCmdUI& ui)
{
    ui.SetRadio(ui.Id() == m_view.GetSyntaxCommand());
}

void CViewChoosers::OnSelectDictionary(int id)
{
    m_view.Spelling().Select(id);
}

void CViewChoosers::OnUpdateDictionary(CCmdUI& ui)
{
    ui.SetRadio(ui.Id() == m_view.Spelling().Command());
}

} // namespace corla
