#include "ViewFixture.h"
#include "resources/ResourceIds.h"
#include "syntax/SyntaxScheme.h"
#include "text/CodePage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace corla::test {
namespace {

/// A view with a chosen document name and clipboard, that records its context menus instead
/// of running them and answers with `choice`.
class CMenuView : public CCorlaTextView
{
public:
    std::string name;
    bool clipboardText = false;
    int choice = 0;
    std::vector<QPoint> shownAt;

    CMenuView()
    {
        Clipboard().SetHasTextHook([this] { return clipboardText; });
        ContextMenu().SetExecHook([this](QMenu*, QPoint globalPos) {
            shownAt.push_back(globalPos);
            return choice;
        });
    }

    std::string DocumentPathName() const override { return name; }
};

class ChooserMenus : public ViewFixture
{
protected:
    CMenuView& OpenMenuView(const std::string& name, const std::string& text)
    {
        // The catalog is shared by the whole program. SchemeId searches the names found here, so
        // this has to run before it.
        CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
        Open({""}, 4, 30, false);
        auto* view = new CMenuView;
        // Set before AttachBuffer, so the name is already there if attaching asks for the
        // document's path.
        view->name = name;
        // m_view owns the view from here on, so the returned reference is good only until m_view
        // is reset.
        m_view.reset(view);
        // The text goes in before the view is attached. This leaves an undo step behind, which a
        // test that needs an empty history must clear with ResetUndo.
        m_buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
        view->AttachBuffer(m_buffer.get());
        view->show();
        SetViewportCells(4, 30);
        return *view;
    }

    bool Command(int id)
    {
        // The last member is null because only the Update pass has a CCmdUI to fill in.
        CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
        return m_view->OnCmdMsg(msg);
    }

    /// The checked ids among [first, last] after their update handlers ran.
    std::vector<int> Checked(int first, int last)
    {
        std::vector<int> checked;
        for (int id = first; id <= last; ++id) {
            CCmdUI ui(id);
            CCmdMsg msg {id, CCmdMsg::Pass::Update, &ui};
            // Every id in the range has to be handled, including those beyond the last scheme or
            // code page; an unhandled one fails the test here.
            EXPECT_TRUE(m_view->OnCmdMsg(msg)) << id;
            // An item whose handler set no check state counts as unchecked.
            if (ui.Check().value_or(0) != 0) {
                checked.push_back(id);
            }
        }
        return checked;
    }

    // Counts the colour runs the view finds in a line. The tests read 0 as plain text and more
    // than 0 as a scheme at work.
    int RunCount(int line)
    {
        std::array<CLineRun, 64> runs {};
        int count = 0;
        m_view->ParseLineColours(0, line, runs.data(), static_cast<int>(runs.size()), count);
        return count;
    }

    static int SchemeId(const std::string& name)
    {
        const std::vector<std::string>& names = CSchemeCatalog::Program().Names();
        const auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end()) << name;
        // Ids follow the order of the names, so the third name has ID_SYNTAX_FIRST + 2. A name
        // that is not found has already failed the test above, and the result is then one past the
        // last name.
        return ID_SYNTAX_FIRST + static_cast<int>(it - names.begin());
    }

    // The id comes from the position in the table, not from the code page number, so the number
    // has to be looked up first.
    static int EncodingId(int codePage)
    {
        const std::vector<CEncodingEntry>& table = CodePageTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].codePage == codePage) {
                return ID_ENCODING_FIRST + static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no entry for " << codePage;
        return 0;
    }
};

TEST_F(ChooserMenus, ChoosingASchemeColoursTheTextAndMovesTheMark)
{
    OpenMenuView("/tmp/notes.unknownext", "int main() { return 0; }");
    EXPECT_EQ(RunCount(0), 0);
    // Comparing the whole list also proves that no second item is checked.
    EXPECT_EQ(Checked(ID_SYNTAX_NONE, ID_SYNTAX_LAST), std::vector<int> {ID_SYNTAX_NONE});

    const int cpp = SchemeId("C-C++");
    ASSERT_TRUE(Command(cpp));
    EXPECT_GT(RunCount(0), 0);
    EXPECT_EQ(Checked(ID_SYNTAX_NONE, ID_SYNTAX_LAST), std::vector<int> {cpp});

    ASSERT_TRUE(Command(ID_SYNTAX_NONE));
    EXPECT_EQ(RunCount(0), 0);
    EXPECT_EQ(Checked(ID_SYNTAX_NONE, ID_SYNTAX_LAST), std::vector<int> {ID_SYNTAX_NONE});
}

TEST_F(ChooserMenus, AnAutomaticChoiceMarksTheSchemeItFound)
{
    OpenMenuView("/tmp/program.py", "def f():\r\n    return 1");
    ASSERT_TRUE(Command(ID_SYNTAX_AUTO));
    EXPECT_GT(RunCount(0), 0);
    // In the range checked, the mark sits on the scheme that was found, as if it had been chosen
    // by hand.
    EXPECT_EQ(Checked(ID_SYNTAX_NONE, ID_SYNTAX_LAST), std::vector<int> {SchemeId("Python")});
}

TEST_F(ChooserMenus, ChoosingACodePageRereadsTheSameBytes)
{
    // "Мир" in code page 866, read at first as Windows-1251.
    OpenMenuView("", "\x8C\xA8\xE0");
    ASSERT_EQ(m_buffer->GetCodePage(), 1251);
    EXPECT_EQ(Checked(ID_ENCODING_FIRST, ID_ENCODING_LAST), std::vector<int> {EncodingId(1251)});

    ASSERT_TRUE(Command(EncodingId(866)));
    EXPECT_EQ(m_buffer->GetCodePage(), 866);
    // The letters are converted for the view: 8C, A8 and E0 of code page 866 are CC, E8 and F0 in
    // Windows-1251. The buffer keeps the original bytes, so another choice of code page can start
    // from them again.
    EXPECT_EQ(m_view->LineText(0), "\xCC\xE8\xF0");
    EXPECT_EQ(m_buffer->GetLineBytes(0), "\x8C\xA8\xE0");
    EXPECT_EQ(Checked(ID_ENCODING_FIRST, ID_ENCODING_LAST), std::vector<int> {EncodingId(866)});

    // An id past the table's entries changes nothing.
    const int unused = ID_ENCODING_FIRST + static_cast<int>(CodePageTable().size());
    // If the table fills the whole range, the next id lies outside it and could belong to another
    // command, so the check is skipped.
    if (unused <= ID_ENCODING_LAST) {
        Command(unused);
        EXPECT_EQ(m_buffer->GetCodePage(), 866);
    }
}

struct ContextCase
{
    const char* what;
    bool selection;
    bool readOnly;
    bool clipboard;
    bool undo;
    // Enabled: Undo, Cut, Copy, Paste, Delete, Select All.
    std::array<bool, 6> enabled;
};

// Delete needs no selection, only a text that may be changed, and Select All is enabled in all
// four cases. Read only turns off Undo, Cut, Paste and Delete even with everything at hand, and
// leaves Copy.
const ContextCase kContextCases[] = {
    {"nothing to work on", false, false, false, false, {false, false, false, false, true, true}},
    {"a selection", true, false, false, false, {false, true, true, false, true, true}},
    {"clipboard text and an undo step", false, false, true, true,
        {true, false, false, true, true, true}},
    {"read only with everything", true, true, true, true, {false, false, true, false, false, true}},
};

class ContextMenuRules : public ChooserMenus, public testing::WithParamInterface<ContextCase>
{ };

TEST_P(ContextMenuRules, ItemsFollowTheUpdateRules)
{
    const ContextCase& c = GetParam();
    CMenuView& view = OpenMenuView("", "alpha beta");
    view.clipboardText = c.clipboard;
    m_buffer->ResetUndo();
    if (c.undo) {
        m_buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    }
    if (c.selection) {
        view.SetSelectionRange({0, 0}, {3, 0});
    }
    m_buffer->SetReadOnly(c.readOnly);

    std::unique_ptr<QMenu> menu(view.ContextMenu().Create());
    std::vector<int> ids;
    std::vector<bool> enabled;
    int separators = 0;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            ++separators;
            continue;
        }
        ids.push_back(action->property("corlaCommand").toInt());
        enabled.push_back(action->isEnabled());
    }
    EXPECT_EQ(ids,
        (std::vector<int> {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE,
            ID_EDIT_SELECT_ALL}));
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(enabled, std::vector<bool>(c.enabled.begin(), c.enabled.end()));
}

std::string CaseName(const testing::TestParamInfo<ContextCase>& param)
{
    std::string name = param.param.what;
    // GoogleTest allows only letters, digits and underscores in these names and needs them to be
    // unique, so a new case must have a description of its own made of letters, digits and spaces.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    ChooserMenus, ContextMenuRules, testing::ValuesIn(kContextCases), CaseName);

TEST_F(ChooserMenus, RightClickInTheTextOpensTheMenuButNotInTheGutter)
{
    CMenuView& view = OpenMenuView("", "alpha beta");
    view.choice = ID_EDIT_SELECT_ALL;
    QWidget* port = view.viewport();
    const int y = view.LineHeight() / 2;

    // Two pixels left of the edge where the text begins, so still inside the gutter.
    const QPoint gutter(view.GutterWidth() - 2, y);
    QContextMenuEvent inGutter(QContextMenuEvent::Mouse, gutter, port->mapToGlobal(gutter));
    QApplication::sendEvent(port, &inGutter);
    EXPECT_TRUE(view.shownAt.empty());
    EXPECT_FALSE(view.HasSelection());

    const QPoint text(view.GutterWidth() + 3 * view.CharWidth(), y);
    QContextMenuEvent inText(QContextMenuEvent::Mouse, text, port->mapToGlobal(text));
    QApplication::sendEvent(port, &inText);
    ASSERT_EQ(view.shownAt.size(), 1u);
    // The menu opens at the global position of the click, and the chosen Select All then covers
    // all 10 characters.
    EXPECT_EQ(view.shownAt[0], port->mapToGlobal(text));
    EXPECT_EQ(SelStart(), (CTextPos {0, 0}));
    EXPECT_EQ(SelEnd(), (CTextPos {10, 0}));
}

TEST_F(ChooserMenus, AMenuAskedForAtThePressOpensAtTheRelease)
{
    CMenuView& view = OpenMenuView("", "alpha beta");
    QWidget* port = view.viewport();
    const QPoint text(view.GutterWidth() + 3 * view.CharWidth(), view.LineHeight() / 2);
    QTest::mousePress(port, Qt::RightButton, Qt::NoModifier, text);
    if ((QGuiApplication::mouseButtons() & Qt::RightButton) == 0) {
        GTEST_SKIP() << "the platform does not report the pressed button";
    }
    QContextMenuEvent ask(QContextMenuEvent::Mouse, text, port->mapToGlobal(text));
    QApplication::sendEvent(port, &ask);
    // While the right button is down the request is only remembered. The release then opens the
    // menu, and exactly once.
    EXPECT_TRUE(view.shownAt.empty());
    QTest::mouseRelease(port, Qt::RightButton, Qt::NoModifier, text);
    EXPECT_EQ(view.shownAt.size(), 1u);
}

TEST_F(ChooserMenus, FromTheKeyboardTheMenuOpensBelowTheCaret)
{
    CMenuView& view = OpenMenuView("", "alpha beta");
    Caret({4, 0});
    QWidget* port = view.viewport();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), port->mapToGlobal(QPoint()));
    QApplication::sendEvent(port, &key);
    ASSERT_EQ(view.shownAt.size(), 1u);
    // For a request from the keyboard the position in the event, here (0, 0), plays no part; the
    // place is worked out from the caret rectangle, 2 pixels to the right and 14 down from its top
    // left corner.
    EXPECT_EQ(view.shownAt[0], port->mapToGlobal(view.CaretRect().topLeft() + QPoint(2, 14)));
}

} // namespace
} // namespace corla::test
