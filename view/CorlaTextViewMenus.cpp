#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"
#include "syntax/SyntaxScheme.h"
#include "text/CodePage.h"
#include "view/ChooserMenus.h"
#include "view/CorlaTextView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <array>

namespace corla {

// These start out null. OpenChooser does nothing for a menu that is null or has no items, so a
// chooser command has no effect until its menu is filled.
QMenu* g_pSpellMenu = nullptr;
QMenu* g_pSyntaxMenu = nullptr;
QMenu* g_pEncodingMenu = nullptr;

namespace {

/// Where a keyboard-opened context menu sits relative to the caret's top left.
constexpr QPoint kKeyboardMenuOffset(2, 14);

void OpenChooser(QMenu* menu)
{
    if (menu != nullptr && !menu->isEmpty()) {
        // Not modal: the chosen item's command arrives through the routing.
        menu->popup(QCursor::pos());
    }
}

} // namespace

std::span<const CCmdEntry<CCorlaTextView>> CCorlaTextView::ChooserCommandMap()
{
    using V = CCorlaTextView;
    // Static because the returned span only points at the array; an ordinary local array would be
    // gone when the caller reads it.
    static const CCmdEntry<V> map[] = {
        {ID_TOOLS_CODE_PAGE, &V::OnToolsCodePage, nullptr},
        {ID_TOOLS_SYNTAX, &V::OnToolsSyntax, nullptr},
    };
    return map;
}

std::span<const CCmdRangeEntry<CCorlaTextView>> CCorlaTextView::ChooserRangeMap()
{
    using V = CCorlaTextView;
    // One pair of handlers serves a whole range of ids, so the handlers must work out the choice
    // from the id they are given.
    static const CCmdRangeEntry<V> map[] = {
        {ID_SYNTAX_NONE, ID_SYNTAX_LAST, &V::OnSelectSyntax, &V::OnUpdateSyntax},
        {ID_SPELL_NONE, ID_SPELL_LAST, &V::SelectDictionary, &V::OnUpdateDictionary},
        {ID_ENCODING_FIRST, ID_ENCODING_LAST, &V::OnSelectEncoding, &V::OnUpdateEncoding},
    };
    return map;
}

void CCorlaTextView::OnToolsCodePage()
{
    OpenChooser(g_pEncodingMenu);
}

void CCorlaTextView::OnToolsSyntax()
{
    OpenChooser(g_pSyntaxMenu);
}

void CCorlaTextView::OnSelectEncoding(int id)
{
    // A result of 0 means the id stands for no code page, and the command is then dropped.
    const int codePage = CodePageFromId(id);
    // During a load the lines arrive already read in the old code page.
    if (m_buffer == nullptr || codePage == 0 || m_buffer->IsLoading()) {
        return;
    }
    if (codePage != m_buffer->GetCodePage()) {
        m_buffer->SetCodePage(codePage);
    }
    viewport()->update();
}

void CCorlaTextView::OnUpdateEncoding(CCmdUI& ui)
{
    const int codePage = CodePageFromId(ui.Id());
    // Mirrors the early return in OnSelectEncoding: an item is disabled exactly when choosing it
    // would do nothing.
    ui.Enable(m_buffer != nullptr && codePage != 0 && !m_buffer->IsLoading());
    ui.SetRadio(m_buffer != nullptr && codePage != 0 && codePage == m_buffer->GetCodePage());
}

void CCorlaTextView::OnSelectSyntax(int id)
{
    SelectSyntaxScheme(id);
}

void CCorlaTextView::OnUpdateSyntax(CCmdUI& ui)
{
    ui.SetRadio(ui.Id() == m_syntaxCommand);
}

void CCorlaTextView::OnUpdateDictionary(CCmdUI& ui)
{
    ui.SetRadio(ui.Id() == m_spelling.Command());
}

// Builds the menu from the first popup of the resource and brings each item up to date once, while
// building. The result is never null: a missing resource or popup gives an empty menu. The caller
// deletes it.
QMenu* CCorlaTextView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const CMenuResource* resource = Resources().GetMenu(IDR_TEXT_POPUP);
    if (resource == nullptr) {
        return menu;
    }
    const auto popup = std::find_if(resource->items.begin(), resource->items.end(),
        [](const CMenuItem& item) { return item.kind == CMenuItem::Kind::Popup; });
    if (popup == resource->items.end()) {
        return menu;
    }
    menu->setTitle(QString::fromStdString(popup->text));
    for (const CMenuItem& item : popup->items) {
        if (item.kind == CMenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        if (item.kind != CMenuItem::Kind::Command || item.id == 0) {
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setProperty(kContextCommand, item.id);
        CCmdUI ui(item.id);
        // With no router, the update is offered to this view alone, as a chain of one target.
        if (ICmdRouter* router = CmdRouter()) {
            router->RouteUpdate(ui);
        } else {
            CCmdTarget* self = this;
            corla::RouteUpdate(CCmdChain(&self, 1), ui);
        }
        action->setEnabled(ui.IsEnabled());
        if (ui.Text().has_value()) {
            action->setText(*ui.Text()); // "Undo Typing" as in the Edit popup
        }
        // An item becomes checkable only if an update handler gave it a check state.
        if (ui.Check().has_value()) {
            action->setCheckable(true);
            action->setChecked(*ui.Check() != 0);
        }
    }
    return menu;
}

int CCorlaTextView::ExecContextMenu(QMenu* menu, QPoint globalPos)
{
    // Returns 0 when the menu is dismissed, and also for an item without the property, since an
    // invalid QVariant converts to 0.
    const QAction* chosen = menu->exec(globalPos);
    return chosen != nullptr ? chosen->property(kContextCommand).toInt() : 0;
}

void CCorlaTextView::ShowContextMenu(QPoint globalPos, bool fromKeyboard)
{
    QMenu* menu = CreateContextMenu();
    m_spelling.AddVariants(
        menu, m_spelling.MenuPosition(viewport()->mapFromGlobal(globalPos), fromKeyboard));
    const int id = ExecContextMenu(menu, globalPos);
    delete menu;
    if (m_spelling.RunCommand(id) || id == 0) {
        return;
    }
    CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
    if (!OnCmdMsg(msg)) {
        SendCommand(id);
    }
}

void CCorlaTextView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QPoint caret = CaretRect().topLeft() + kKeyboardMenuOffset;
        ShowContextMenu(viewport()->mapToGlobal(caret), true);
        return;
    }
    const QPoint point = viewport()->mapFromGlobal(event->globalPos());
    const QRect textArea = viewport()->rect().adjusted(GutterWidth(), 0, 0, 0);
    if (!textArea.contains(point)) {
        return;
    }
    // Where the menu comes with the press, a right-button drag must still be possible: the
    // menu then waits for the release.
    if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
        m_mouse.MenuAtRelease();
        return;
    }
    ShowContextMenu(event->globalPos());
}

} // namespace corla
