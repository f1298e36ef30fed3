/*
 * Fills the frame's chooser menus from the program's catalogs and tables. An item's command id is
 * the first id of its range plus its position in the list, so the order of a list decides which id
 * means which entry. Opening a popup runs the frame's update handlers, which set the check marks.
 * The finished popups are published through global pointers, which the Forget functions clear
 * again.
 */
#include "app/ChooserPopups.h"

#include "framework/MDIFrameWnd.h"
#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "spell/Dictionaries.h"
#include "syntax/SyntaxScheme.h"
#include "text/CodePage.h"
#include "view/ChooserMenus.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace corla {

namespace {

// The popup shows the action the frame holds for this id. QMenu::addAction does not take ownership
// of it, so clearing the popup leaves the action alive.
void AddItem(CMDIFrameWnd& frame, QMenu* popup, int id, const QString& text)
{
    QAction* action = frame.CommandAction(id);
    action->setText(text);
    // The items check like radio buttons: the update handler decides which one.
    action->setCheckable(true);
    popup->addAction(action);
}

} // namespace

void BuildChooserPopups(CMDIFrameWnd& frame, QMenu* syntaxPopup, QMenu* encodingPopup)
{
    syntaxPopup->setTitle(ResourceText(IDS_SYNTAX_HIGHLIGHT));
    AddItem(frame, syntaxPopup, ID_SYNTAX_NONE, ResourceText(IDS_NONE));
    syntaxPopup->addSeparator();
    AddItem(frame, syntaxPopup, ID_SYNTAX_AUTO, ResourceText(IDS_AUTO));
    syntaxPopup->addSeparator();
    const std::vector<std::string>& schemes = CSchemeCatalog::Program().Names();
    // Ids stop at ID_SYNTAX_LAST, which is itself usable, hence the + 1: a range 20462 to 20464
    // would hold three schemes, and a fourth would get no item.
    const int schemeCount =
        std::min(static_cast<int>(schemes.size()), ID_SYNTAX_LAST - ID_SYNTAX_FIRST + 1);
    for (int i = 0; i < schemeCount; ++i) {
        AddItem(frame, syntaxPopup, ID_SYNTAX_FIRST + i,
            QString::fromStdString(schemes[static_cast<size_t>(i)]));
    }

    encodingPopup->setTitle(ResourceText(IDS_TEXT_ENCODING));
    // The same entries as the table the views look ids up in, so a name always means the code
    // page it stands for, even after the setting changed during the run.
    const std::vector<CEncodingEntry>& table = CodePageTable();
    const int entryCount =
        std::min(static_cast<int>(table.size()), ID_ENCODING_LAST - ID_ENCODING_FIRST + 1);
    for (int i = 0; i < entryCount; ++i) {
        AddItem(frame, encodingPopup, ID_ENCODING_FIRST + i,
            QString::fromStdString(table[static_cast<size_t>(i)].name));
    }

    // The frame is the context object, so the connection ends with the frame as well as with the
    // popup, and the captured reference is not used after the frame is gone.
    for (QMenu* popup : {syntaxPopup, encodingPopup}) {
        QObject::connect(
            popup, &QMenu::aboutToShow, &frame, [&frame, popup] { frame.UpdateMenu(popup); });
    }
    g_pSyntaxMenu = syntaxPopup;
    g_pEncodingMenu = encodingPopup;
}

void BuildSpellPopup(CMDIFrameWnd& frame, QMenu* spellPopup)
{
    spellPopup->setTitle(ResourceText(IDS_SPELL_CHECKING));
    AddItem(frame, spellPopup, ID_SPELL_NONE, ResourceText(IDS_NONE));
    // Must follow AddItem: setChecked has no effect on an action that is not yet checkable.
    frame.CommandAction(ID_SPELL_NONE)->setChecked(true);
    const std::vector<std::string>& names = CDictionaryCatalog::Program().Names();
    if (!names.empty()) {
        spellPopup->addSeparator();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        AddItem(frame, spellPopup, ID_SPELL_FIRST + static_cast<int>(i),
            QString::fromStdString(names[i]));
    }
    QObject::connect(spellPopup, &QMenu::aboutToShow, &frame,
        [&frame, spellPopup] { frame.UpdateMenu(spellPopup); });
    g_pSpellMenu = spellPopup;
}

void ForgetSpellPopup(const QMenu* spellPopup)
{
    // Clears the pointer only while it still names this popup; one published later by another
    // frame stays.
    if (g_pSpellMenu == spellPopup) {
        g_pSpellMenu = nullptr;
    }
}

void ForgetChooserPopups(const QMenu* syntaxPopup, const QMenu* encodingPopup)
{
    if (g_pSyntaxMenu == syntaxPopup) {
        g_pSyntaxMenu = nullptr;
    }
    if (g_pEncodingMenu == encodingPopup) {
        g_pEncodingMenu = nullptr;
    }
}

} // namespace corla
