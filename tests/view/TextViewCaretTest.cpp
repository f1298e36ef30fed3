/*
 * Drives a CCorlaTextView with key presses and direct calls and checks the caret, selection, top
 * line and bracket pair that result. The first test asks the key table alone; the others open a
 * document through ViewFixture, act and read the state back. A CTextPos is {index in the line,
 * line}, both from 0. The selection's start is the side it was begun from, so after an upward
 * selection it lies below the end. State carries over between the steps of a test, so their order
 * matters.
 */
#include "ViewFixture.h"
#include "resources/ResourceIds.h"
#include "view/KeyTable.h"

namespace corla::test {
namespace {

class TextViewCaret : public ViewFixture
{ };

// Every movement command is reached through its key in key table 20111.
TEST(TextViewKeys, EveryMovementKeyOfTheTableGivesItsCommand)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int id;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    // Shifted keys have ids of their own, so extending a selection is a separate command. The 0 in
    // the last row means that the key has no command.
    const Case cases[] = {
        {Qt::Key_Left, none, 20000},
        {Qt::Key_Left, shift, 20001},
        {Qt::Key_Left, ctrl, 20004},
        {Qt::Key_Left, both, 20005},
        {Qt::Key_Right, none, 20002},
        {Qt::Key_Right, shift, 20003},
        {Qt::Key_Right, ctrl, 20006},
        {Qt::Key_Right, both, 20007},
        {Qt::Key_Up, none, 20008},
        {Qt::Key_Up, shift, 20009},
        {Qt::Key_Up, ctrl, 20012},
        {Qt::Key_Down, none, 20010},
        {Qt::Key_Down, shift, 20011},
        {Qt::Key_Down, ctrl, 20013},
        {Qt::Key_Home, none, 20040},
        {Qt::Key_Home, shift, 20021},
        {Qt::Key_Home, ctrl, 20022},
        {Qt::Key_Home, both, 20023},
        {Qt::Key_End, none, 20018},
        {Qt::Key_End, shift, 20019},
        {Qt::Key_End, ctrl, 20024},
        {Qt::Key_End, both, 20025},
        {Qt::Key_PageUp, none, 20014},
        {Qt::Key_PageUp, shift, 20015},
        {Qt::Key_PageUp, ctrl, 20028},
        {Qt::Key_PageUp, both, 20029},
        {Qt::Key_PageDown, none, 20016},
        {Qt::Key_PageDown, shift, 20017},
        {Qt::Key_PageDown, ctrl, 20026},
        {Qt::Key_PageDown, both, 20027},
        // The first entry of a key wins: Ctrl+X is Cut, never sentence case.
        {Qt::Key_X, ctrl, ID_EDIT_CUT},
        // Shift+Tab arrives as Backtab; arrows of the keypad carry the keypad flag.
        {Qt::Key_Backtab, shift, 20435},
        {Qt::Key_Left, Qt::KeypadModifier, 20000},
        {Qt::Key_F5, none, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(CommandForKey(IDR_TEXT_ACCEL, event), c.id)
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}

TEST_F(TextViewCaret, LeftAndRightStopAtTheEndsAndCollapseTheSelection)
{
    CCorlaTextView& view = Open({"abc", "de"});
    // Anchor at 2 and caret at 0 make a backward selection. Left has nowhere to go from {0, 0},
    // yet it must still drop the selection.
    view.SetAnchor({2, 0});
    view.SetSelectionRange({2, 0}, {0, 0});
    view.PlaceCaret({0, 0}, true);
    Key(Qt::Key_Left);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 0}));
    EXPECT_FALSE(view.HasSelection());

    Caret({2, 1});
    view.SetSelectionRange({0, 1}, {2, 1});
    Key(Qt::Key_Right);
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 1}));
    EXPECT_FALSE(view.HasSelection());

    // Across the line break both ways.
    Caret({0, 1});
    Key(Qt::Key_Left);
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 0}));
    Key(Qt::Key_Right);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 1}));
}

TEST_F(TextViewCaret, LeftWithASelectionGoesToItsStartAndShiftExtendsFromTheAnchor)
{
    CCorlaTextView& view = Open({"abcdef"});
    Caret({1, 0});
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    // Three steps from index 1 leave the anchor at 1 and the caret at 4. A plain Left then jumps
    // to the start, 1, not one step back to 3.
    EXPECT_EQ(SelStart(), (CTextPos {1, 0}));
    EXPECT_EQ(SelEnd(), (CTextPos {4, 0}));
    Key(Qt::Key_Left);
    EXPECT_EQ(view.GetCaret(), (CTextPos {1, 0}));
    EXPECT_FALSE(view.HasSelection());

    Caret({4, 0});
    view.SetSelectionRange({1, 0}, {4, 0});
    Key(Qt::Key_Right);
    EXPECT_EQ(view.GetCaret(), (CTextPos {4, 0}));
}

struct WordCase
{
    const char* name;
    const char* line;
    int from;
    Qt::Key key;
    int to;
};

// Left passes blanks first, then the word before them: from 7 in "one  \t two" it crosses 6 to 3,
// then "one", and lands on 0. Right passes blanks at the caret, the next word and the blanks after
// it, so 3 in "one two three" goes over "two" to 8.
const WordCase kWordCases[] = {
    {"LeftFromWordStartToPreviousWord", "one two three", 4, Qt::Key_Left, 0},
    {"LeftFromInsideWord", "one two three", 6, Qt::Key_Left, 4},
    {"LeftOverBlanksToWordStart", "one  \t two", 7, Qt::Key_Left, 0},
    {"LeftInsideWordToItsStart", "one  \t two", 9, Qt::Key_Left, 7},
    {"LeftOverLeadingBlanksToLineStart", "    two", 3, Qt::Key_Left, 0},
    {"RightOverWordAndBlanks", "one \ttwo", 0, Qt::Key_Right, 5},
    {"RightFromBlankOverFollowingWord", "one two three", 3, Qt::Key_Right, 8},
    {"RightStopsAtLineEnd", "one two", 4, Qt::Key_Right, 7},
};

TEST_F(TextViewCaret, CtrlLeftAndRightMoveByBlankSeparatedWords)
{
    CCorlaTextView& view = Open({""});
    for (const WordCase& c : kWordCases) {
        // One view serves all cases: the text is replaced first, so that the caret's index refers
        // to the new line.
        m_buffer->InitNew(0);
        m_buffer->InsertText(nullptr, {0, 0}, c.line, UndoAction::Typing);
        Caret({c.from, 0});
        Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(view.GetCaret(), (CTextPos {c.to, 0})) << c.name;
    }
}

TEST_F(TextViewCaret, UpAndDownTakeTheCaretsColumnNotAStickyOne)
{
    CCorlaTextView& view = Open({"0123456789abc", "abc", "0123456789abc", "\tx", "0123"});
    Caret({10, 2});
    // Column 10 does not fit in "abc", so the caret stops at its end, 3. The next Up starts from
    // that 3, not from the earlier 10.
    Key(Qt::Key_Up);
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 1}));
    Key(Qt::Key_Up);
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 0}));
    Key(Qt::Key_Up); // on the first line: same line
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 0}));

    // Over a tab: column 3 lies in the tab's last half, column 1 in its first.
    Caret({3, 4});
    Key(Qt::Key_Up);
    EXPECT_EQ(view.GetCaret(), (CTextPos {1, 3}));
    Caret({1, 4});
    Key(Qt::Key_Up);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 3}));

    Caret({2, 4});
    Key(Qt::Key_Down); // on the last line: stays
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 4}));
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(SelStart(), (CTextPos {2, 4}));
    EXPECT_EQ(SelEnd(), view.GetCaret());
}

TEST_F(TextViewCaret, HomeTogglesBetweenIndentationAndLineStart)
{
    CCorlaTextView& view = Open({"    text", "   ", "x"});
    Caret({6, 0});
    // The text starts at index 4: Home goes from 6 to 4, from 4 to 0, and from 0 back to 4.
    const int expected[] = {4, 0, 4, 0};
    for (int index : expected) {
        Key(Qt::Key_Home);
        EXPECT_EQ(view.GetCaret(), (CTextPos {index, 0}));
    }
    Caret({2, 1});
    Key(Qt::Key_Home); // a blank line goes to its start
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 1}));

    Caret({1, 2});
    Key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 0}));
    EXPECT_EQ(SelStart(), (CTextPos {1, 2}));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {1, 2}));
    EXPECT_FALSE(view.HasSelection());
    Caret({0, 0});
    Key(Qt::Key_End);
    EXPECT_EQ(view.GetCaret(), (CTextPos {8, 0}));
}

TEST_F(TextViewCaret, PageDownStopsOnTheLastLineAndCtrlPageKeysStayInTheWindow)
{
    CCorlaTextView& view = Open(NumberedLines(25), 10);
    ASSERT_EQ(view.VisibleLineCount(), 10);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.GetCaret().line, 10);
    EXPECT_EQ(view.GetTopLine(), 10);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.GetCaret().line, 20);
    EXPECT_EQ(view.GetTopLine(), 15);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.GetCaret().line, 24);
    EXPECT_EQ(view.GetTopLine(), 15);

    // With Ctrl the page keys go to the first and last visible lines, 15 and 15 + 9 = 24.
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret().line, 15);
    EXPECT_EQ(view.GetTopLine(), 15);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret().line, 24);
    EXPECT_EQ(view.GetTopLine(), 15);

    Caret({0, 0});
    view.ScrollToTopLine(0, true, true);
    Key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 9}));
    EXPECT_EQ(view.GetTopLine(), 0);
    EXPECT_EQ(SelStart(), (CTextPos {0, 0}));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view.GetCaret().line, 0);
}

TEST_F(TextViewCaret, CtrlPageDownInAShortDocumentStopsOnItsLastLine)
{
    CCorlaTextView& view = Open({"a", "b", "c"}, 10);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 2}));
}

TEST_F(TextViewCaret, CtrlUpAndDownScrollAndMoveTheCaretOnlyAtTheWindowEdge)
{
    CCorlaTextView& view = Open(NumberedLines(30), 10);
    view.ScrollToTopLine(5, true, true);
    Caret({2, 5});
    // On the top visible line: the caret goes down one line and the view one line.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 6}));
    EXPECT_EQ(view.GetTopLine(), 6);
    // Below the top line: only the view scrolls.
    Caret({2, 10});
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 10}));
    EXPECT_EQ(view.GetTopLine(), 7);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 10}));
    EXPECT_EQ(view.GetTopLine(), 6);
    // At the bottom the view stops with the last line on the last row.
    view.ScrollToTopLine(20, true, true);
    Caret({0, 25});
    // The highest top line is 30 - 10 = 20, so the view can't scroll further.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.GetTopLine(), 20);
    view.ScrollToTopLine(0, true, true);
    Caret({0, 3});
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view.GetTopLine(), 0);
}

TEST_F(TextViewCaret, BracketPairAcrossLinesAndItsRemoval)
{
    CCorlaTextView& view = Open({"f(a,", "  \")\" [x]", "  (b)", "  q)", "tail"});
    // The caret just after "(": the partner is three lines below (the one in the string
    // counts, as does the nested pair).
    view.PlaceCaret({2, 0}, true);
    EXPECT_EQ(view.BracketPosition(0), (CTextPos {1, 0}));
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {3, 1}));

    // The typed "(" raises the depth to 2 and the quoted ")" lowers it to 1; "(b)" opens and
    // closes, and the ")" at {3, 3} brings it to 0.
    m_buffer->InsertText(nullptr, {3, 1}, "(", UndoAction::Typing);
    view.PlaceCaret({2, 0}, true);
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {3, 3}));

    // A closing bracket before the caret searches backwards.
    view.PlaceCaret({9, 1}, true);
    // The typed "(" has moved "[x]" to indexes 7 to 9. The caret is at the "]", yet the "[" found
    // goes to slot 0: the slots don't follow the search direction.
    EXPECT_EQ(view.BracketPosition(0), (CTextPos {7, 1}));
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {9, 1}));

    // Leaving both brackets removes the pair.
    view.PlaceCaret({2, 4}, true);
    EXPECT_EQ(view.BracketPosition(0), (CTextPos {-1, -1}));
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {-1, -1}));

    // Without a partner the search gives (-1, -1) and the pair is not drawn.
    m_buffer->InsertText(nullptr, {4, 4}, "{", UndoAction::Typing);
    view.PlaceCaret({5, 4}, true);
    EXPECT_EQ(view.BracketPosition(0), (CTextPos {4, 4}));
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {-1, -1}));
}

TEST_F(TextViewCaret, BracketSearchGivesUpAfterItsBudget)
{
    // Between the brackets lie 198 lines of ten characters, 1980 in all. The default budget covers
    // them; 500 runs out on the way.
    std::vector<std::string> lines(200, "xxxxxxxxxx");
    lines.front() = "(";
    lines.back() = ")";
    CCorlaTextView& view = Open(lines);
    view.PlaceCaret({1, 0}, true);
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {0, 199}));
    view.SetBracketSearchBudget(500);
    // The caret leaves the bracket and comes back, so that the search runs anew under the smaller
    // budget.
    view.PlaceCaret({0, 1}, true);
    view.PlaceCaret({1, 0}, true);
    EXPECT_EQ(view.BracketPosition(1), (CTextPos {-1, -1}));
}

TEST_F(TextViewCaret, ReadOnlyViewShowsNoCaretButKeepsItsSelection)
{
    CCorlaTextView& view = Open({"abc", "def"});
    EXPECT_TRUE(view.IsCaretShown());
    // The caret shows only while the buffer can be written and the view has the focus; the test
    // takes away one condition at a time.
    m_buffer->SetReadOnly(true);
    view.RefreshCaret();
    EXPECT_FALSE(view.IsCaretShown());
    Key(Qt::Key_End, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(view.HasSelection());
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 1}));
    EXPECT_FALSE(view.IsCaretShown());

    m_buffer->SetReadOnly(false);
    view.RefreshCaret();
    EXPECT_TRUE(view.IsCaretShown());
    view.clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(view.IsCaretShown());
}

TEST_F(TextViewCaret, SelectAllAndSelectLines)
{
    CCorlaTextView& view = Open({"ab", "cde", "f"});
    view.SelectAll();
    EXPECT_EQ(SelStart(), (CTextPos {0, 0}));
    EXPECT_EQ(SelEnd(), (CTextPos {1, 2}));
    EXPECT_EQ(view.GetCaret(), (CTextPos {1, 2}));

    view.SelectLines(0, 1);
    EXPECT_EQ(SelStart(), (CTextPos {0, 0}));
    EXPECT_EQ(SelEnd(), (CTextPos {0, 2}));
    view.SelectLines(1, 2); // to the last line: its end
    EXPECT_EQ(SelEnd(), (CTextPos {1, 2}));
    view.SelectLines(2, 0); // upwards from the last line: anchor at its end
    EXPECT_EQ(SelStart(), (CTextPos {1, 2}));
    EXPECT_EQ(SelEnd(), (CTextPos {0, 0}));
    // Upwards from a line above the last, the anchor is that line's start.
    view.SelectLines(1, 0);
    EXPECT_EQ(SelStart(), (CTextPos {0, 1}));
    // A second argument of -1 selects the first line alone, with its break.
    view.SelectLines(1, -1);
    EXPECT_EQ(SelStart(), (CTextPos {0, 1}));
    EXPECT_EQ(SelEnd(), (CTextPos {0, 2}));
}

TEST_F(TextViewCaret, EditsMoveCaretSelectionAndTopLine)
{
    CCorlaTextView& view = Open(NumberedLines(40), 10);
    view.ScrollToTopLine(20, true, true);
    Caret({3, 25});
    view.SetSelectionRange({1, 24}, {3, 25});
    m_buffer->InsertText(nullptr, {0, 2}, "a\r\nb\r\n", UndoAction::Typing);
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 27}));
    EXPECT_EQ(SelStart(), (CTextPos {1, 26}));
    EXPECT_EQ(view.GetTopLine(), 22);
    // This removes three line breaks: 27 - 3 = 24 and 22 - 3 = 19.
    m_buffer->DeleteText(nullptr, {0, 0}, {0, 3}, UndoAction::Delete);
    EXPECT_EQ(view.GetCaret(), (CTextPos {3, 24}));
    EXPECT_EQ(view.GetTopLine(), 19);
}

} // namespace
} // namespace corla::test
