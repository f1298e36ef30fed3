#pragma once

#include <QPoint>

#include <functional>

class QContextMenuEvent;
class QMenu;

namespace corla {

class CCorlaTextView;

/// The context menu of one text view, which owns it: menu resource 20113 with each item
/// enabled as its update handler says, the spelling's "Variants" at the word, and the chosen
/// command carried out. UI thread only.
class CViewContextMenu
{
public:
    explicit CViewContextMenu(CCorlaTextView& view)
        : m_view(view)
    { }
    CViewContextMenu(const CViewContextMenu&) = delete;
    CViewContextMenu& operator=(const CViewContextMenu&) = delete;

    /// The property of a context menu item that holds its command id.
    static constexpr const char* kCommand = "corlaCommand";

    /// The menu's items, each enabled by its update handler (through the installed router,
    /// else the view's own). The caller owns it.
    QMenu* Create();
    /// Opens the menu at `globalPos` and carries out the chosen command. The word for
    /// "Variants" is under the mouse, or at the caret when the keyboard asked for the menu.
    void Show(QPoint globalPos, bool fromKeyboard = false);
    /// The view's context menu event: from the keyboard at the caret; from the mouse over the
    /// text, at the right button's release while the button is still held.
    void OnEvent(QContextMenuEvent* event);
    /// Runs `menu` at `globalPos` instead of QMenu::exec and says which command was chosen
    /// (0: none); for tests.
    void SetExecHook(std::function<int(QMenu* menu, QPoint globalPos)> hook)
    {
        m_execHook = std::move(hook);
    }

private:
    int Exec(QMenu* menu, QPoint globalPos);

    CCorlaTextView& m_view;
    std::function<int(QMenu*, QPoint)> m_execHook;
};

} // namespace corla
