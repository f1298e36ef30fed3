#include "view/ViewContextMenu.h"

#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>

namespace corla {

namespace {

/// Where a keyboard-opened context menu sits relative to the caret's top left.
constexpr QPoint kKeyboardMenuOffset(2, 14);

} // namespace

QMenu* CViewContextMenu::Create()
{
    auto* menu = new QMenu(&m_view);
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
        action->setProperty(kCommand, item.id);
        CCmdUI ui(item.id);
        if (ICmdRouter* router = CmdRouter()) {
            router->RouteUpdate(ui);
        } else {
            CCmdTarget* self = &m_view;
            corla::RouteUpdate(CCmdChain(&self, 1), ui);
        }
        action->setEnabled(ui.IsEnabled());
        if (ui.Text().has_value()) {
            action->setText(*ui.Text()); // "Undo Typing" as in the Edit popup
        }
        if (ui.Check().has_value()) {
            action->setCheckable(true);
            action->setChecked(*ui.Check() != 0);
        }
    }
    return menu;
}

int CViewContextMenu::Exec(QMenu* menu, QPoint globalPos)
{
    if (m_execHook) {
        return m_execHook(menu, globalPos);
    }
    const QAction* chosen = menu->exec(globalPos);
    return chosen != nullptr ? chosen->property(kCommand).toInt() : 0;
}

void CViewContextMenu::Show(QPoint globalPos, bool fromKeyboard)
{
    CViewSpelling& spelling = m_view.Spelling();
    QMenu* menu = Create();
    spelling.AddVariants(
        menu, spelling.MenuPosition(m_view.viewport()->mapFromGlobal(globalPos), fromKeyboard));
    const int id = Exec(menu, globalPos);
    delete menu;
    if (spelling.RunCommand(id) || id == 0) {
        return;
    }
    CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
    if (!m_view.OnCmdMsg(msg)) {
        SendCommand(id);
    }
}

void CViewContextMenu::OnEvent(QContextMenuEvent* event)
{
    event->accept();
    QWidget* viewport = m_view.viewport();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QPoint caret = m_view.CaretRect().topLeft() + kKeyboardMenuOffset;
        Show(viewport->mapToGlobal(caret), true);
        return;
    }
    const QPoint point = viewport->mapFromGlobal(event->globalPos());
    const QRect textArea = viewport->rect().adjusted(m_view.GutterWidth(), 0, 0, 0);
    if (!textArea.contains(point)) {
        return;
    }
    // Where the menu comes with the press, a right-button drag must still be possible: the
    // menu then waits for the release.
    if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
        m_view.Mouse().MenuAtRelease();
        return;
    }
    Show(event->globalPos());
}

} // namespace corla
