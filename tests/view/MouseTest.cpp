#include "EditFixture.h"
#include "resources/ResourceIds.h"
#include "view/ClipboardText.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <functional>

namespace corla::test {
namespace {

/// A view whose drag runs as the test says (the desktop's drag loop returns at once here) and
/// whose drop menu answers with a given command.
class CDragTestView final : public CCorlaTextView
{
public:
    // Called while the view is still inside its own mouse move handling. Left empty, the drag ends
    // as ignored.
    std::function<Qt::DropAction(const QMimeData&, Qt::DropActions)> onDrag;
    // Read at the moment of the drop, so a test sets it before it starts the drag.
    int menuCommand = ID_DROP_CANCEL;
    int menusShown = 0;
    int drags = 0;

    CDragTestView()
    {
        DragDrop().SetHooks({
            [this](QMimeData* mime, Qt::DropActions actions) {
                const std::unique_ptr<QMimeData> owned(mime);
                ++drags;
                return onDrag ? onDrag(*mime, actions) : Qt::IgnoreAction;
            },
            [this](QPoint) {
                ++menusShown;
                return menuCommand;
            },
        });
    }
};

class MouseTest : public EditFixture
{
protected:
    /// Like OpenMarked, on a view whose drags the test runs.
    CDragTestView& OpenDragView(std::string_view marked)
    {
        // The fixture's ordinary view is opened first just to turn the marks into text and
        // positions. These are read out before that view is destroyed, since the selection belongs
        // to the view and the text to the buffer.
        OpenMarked(marked);
        CTextPos start;
        CTextPos end;
        m_view->GetSelectionAsSet(start, end);
        const CTextPos caret = m_view->GetCaret();
        // The old view goes before the new one is attached, so the buffer does not have two views
        // at once.
        m_view.reset();
        auto view = std::make_unique<CDragTestView>();
        // Taken before the pointer is moved into m_view. It stays valid until m_view is reset or
        // replaced, which the next call of this helper does.
        CDragTestView& result = *view;
        view->AttachBuffer(m_buffer.get());
        m_view = std::move(view);
        m_view->show();
        SetViewportCells(10, 40);
        Focus();
        // Restored after showing, sizing and focusing, so none of those steps can disturb it. The
        // caret comes last, because it may stand at either end of the selection.
        m_view->SetAnchor(start);
        m_view->SetSelectionRange(start, end);
        m_view->PlaceCaret(caret, true);
        return result;
    }

    /// The pixel at the left edge of character `index` of `line`, half a row down (no tabs,
    /// no horizontal scrolling).
    QPoint At(int index, int line, CCorlaTextView* view = nullptr) const
    {
        CCorlaTextView& v = view != nullptr ? *view : *m_view;
        return {v.GutterWidth() + index * v.CharWidth(),
            (line - v.GetTopLine()) * v.LineHeight() + v.LineHeight() / 2};
    }
    /// Inside the character cell (a drop point is taken without rounding).
    QPoint Inside(int index, int line, CCorlaTextView* view = nullptr) const
    {
        // One pixel to the right leaves no doubt about which cell is meant, where the bare left
        // edge lies exactly on a boundary.
        return At(index, line, view) + QPoint(1, 0);
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier, CCorlaTextView* view = nullptr)
    {
        QWidget* target = (view != nullptr ? view : m_view.get())->viewport();
        // Follows Qt's rules: the button being released is no longer among the held ones, and a
        // move reports no button of its own, only the held ones. A move with Qt::NoButton is
        // therefore a plain hover.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
            type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
        // sendEvent runs the handler before it returns, so the event can live on the stack and no
        // event loop is needed.
        QApplication::sendEvent(target, &event);
    }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, at, button, modifiers);
    }
    void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, at, button);
    }
    void MoveHeld(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseMove, at, button, modifiers);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The modifiers go with the press alone; the release comes without them, as if the key had
        // been let go first.
        Press(at, modifiers);
        Release(at);
    }
    /// The second click of a double-click: Qt sends a double-click event instead of a press.
    void DoubleClick(QPoint at)
    {
        // The full sequence is press, release, double-click, release. Tests that need to look at
        // the state in between send the parts themselves.
        Click(at);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Release(at);
    }

    /// Drags `data` into `view` at `at` as the desktop would and drops it there; the action
    /// the view took.
    static Qt::DropAction DropOn(CCorlaTextView& view, const QMimeData& data, QPoint at,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
        Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QWidget* target = view.viewport();
        // The order is enter, move, drop, and each is sent only if the one before was accepted. A
        // view that refuses early is thus not asked to handle the drop.
        QDragEnterEvent enter(at, actions, &data, buttons, modifiers);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return Qt::IgnoreAction;
        }
        QDragMoveEvent move(at, actions, &data, buttons, modifiers);
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted()) {
            // The view accepted the enter, so it may be showing a drop caret. The leave lets it
            // clear that when no drop will follow.
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return Qt::IgnoreAction;
        }
        // The button is already up at the drop, so the event carries none. A view that treats
        // right-button drags differently must have learned the button from an earlier event.
        QDropEvent drop(QPointF(at), actions, &data, Qt::NoButton, modifiers);
        QApplication::sendEvent(target, &drop);
        // Callbacks return this value from RunDrag, so it also decides what the source does with
        // its text: a move removes it, a copy or an ignored drop leaves it.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    static std::unique_ptr<QMimeData> TextData(std::string_view utf8)
    {
        auto data = std::make_unique<QMimeData>();
        // The length is passed because a string_view need not end with a zero byte.
        data->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return data;
    }

    /// Presses on `from`, inside the selection, and moves with the button held: the drag.
    void DragFrom(QPoint from, Qt::MouseButton button = Qt::LeftButton)
    {
        Press(from, Qt::NoModifier, button);
        ASSERT_TRUE(m_view->Mouse().IsDragPending());
        MoveHeld(from + QPoint(0, 3), Qt::NoModifier, button);
        EXPECT_FALSE(m_view->Mouse().IsDragPending());
    }

    std::vector<std::string> Lines(int count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            // The lines are numbered from 0 and all short, which keeps the view from needing to
            // scroll sideways.
            lines.push_back("line " + std::to_string(i));
        }
        return lines;
    }
};

// Clicks and plain drags

TEST_F(MouseTest, ClickPlacesTheCaretRoundedToTheNearestBoundary)
{
    struct CCase
    {
        QPoint offset; // from the left edge of character 2 of line 1
        CTextPos expected;
    };
    OpenMarked("^one two|\nthree four\nx");
    const int cw = m_view->CharWidth();
    const CCase cases[] = {
        {{0, 0}, {2, 1}}, {{cw / 2 - 1, 0}, {2, 1}}, {{cw / 2 + 1, 0}, {3, 1}},
        {{-cw / 2 - 1, 0}, {1, 1}}, {{100 * cw, 0}, {10, 1}}, // past the line's end
        {{0, 100 * m_view->LineHeight()}, {1, 2}}, // below the text: the last line, its end
    };
    for (const CCase& c : cases) {
        Click(At(2, 1) + c.offset);
        EXPECT_EQ(m_view->GetCaret(), c.expected) << c.offset.x() << "," << c.offset.y();
        EXPECT_FALSE(m_view->HasSelection());
        EXPECT_FALSE(m_view->Mouse().IsSelecting());
        EXPECT_FALSE(m_view->Mouse().IsAutoScrollRunning());
    }
    EXPECT_TRUE(m_view->IsCaretShown());
}

TEST_F(MouseTest, ClickInTheGutterZones)
{
    OpenMarked("|alpha\nbeta\ngamma");
    // Counted back from the gutter's right edge, pixels 1 to 8 are the selection strip, 9 to 21
    // the bookmark strip, and the numbers start at 22. The clicks below hit both sides of each
    // border.
    const int g = m_view->GutterWidth();
    const int y = At(0, 1).y();

    // The number area: nothing on the press, the release puts the caret at the line's start.
    Click({g - 23, y});
    EXPECT_EQ(Marked(), "alpha\n|beta\ngamma");
    EXPECT_EQ(m_buffer->GetLineMark(1), 0);

    // The bookmark strip toggles the line's mark; the release places the caret on the line.
    Click({g - 10, At(0, 2).y()});
    EXPECT_EQ(m_buffer->GetLineMark(2), 1);
    EXPECT_EQ(Marked(), "alpha\nbeta\n|gamma");
    Click({g - 21, At(0, 2).y()});
    // The second click on the same line takes back the mark the first one set, though it lands on
    // the strip's other edge.
    EXPECT_EQ(m_buffer->GetLineMark(2), 0);
    Click({g - 9, At(0, 0).y()}); // the bookmark strip's right edge
    EXPECT_EQ(m_buffer->GetLineMark(0), 1);
    Click({g - 22, At(0, 0).y()}); // the number area's right edge
    // Still 1 from the click before: the number area moves the caret but does not toggle the mark.
    EXPECT_EQ(m_buffer->GetLineMark(0), 1);
    EXPECT_EQ(Marked(), "|alpha\nbeta\ngamma");

    // The selection strip selects the whole line.
    Click({g - 1, y});
    // A whole line runs to the start of the next one, so its line break is included.
    EXPECT_EQ(Marked(), "alpha\n^beta\n|gamma");
    Click({g - 8, At(0, 2).y()});
    // The last line has no next line, so the selection stops at its end.
    EXPECT_EQ(Marked(), "alpha\nbeta\n^gamma|");
}

TEST_F(MouseTest, ShiftClickExtendsFromTheAnchor)
{
    OpenMarked("one t|wo\nthree");
    // The caret stands at index 5 with no selection, and that place serves as the anchor.
    // Shift-clicks move just the caret, so the selection can turn round the anchor; the plain
    // click at the end sets a new one.
    Click(At(2, 1), Qt::ShiftModifier);
    EXPECT_EQ(Marked(), "one t^wo\nth|ree");
    Click(At(1, 0), Qt::ShiftModifier);
    EXPECT_EQ(Marked(), "o|ne t^wo\nthree");
    Click(At(3, 1));
    EXPECT_EQ(Marked(), "one two\nthr|ee");
}

TEST_F(MouseTest, DragSelectsAndTheReleaseKeepsIt)
{
    OpenMarked("|one two\nthree four\nfive");
    Press(At(1, 0));
    EXPECT_TRUE(m_view->Mouse().IsSelecting());
    EXPECT_TRUE(m_view->Mouse().IsAutoScrollRunning());
    EXPECT_FALSE(m_view->IsCaretShown()); // hidden while selecting
    MoveHeld(At(3, 1));
    EXPECT_EQ(Marked(), "o^ne two\nthr|ee four\nfive");
    MoveHeld(At(0, 0));
    EXPECT_EQ(Marked(), "|o^ne two\nthree four\nfive");
    MoveHeld(At(2, 2));
    Release(At(2, 2));
    EXPECT_EQ(Marked(), "o^ne two\nthree four\nfi|ve");
    EXPECT_FALSE(m_view->Mouse().IsSelecting());
    EXPECT_FALSE(m_view->Mouse().IsAutoScrollRunning());
    EXPECT_TRUE(m_view->IsCaretShown());
}

TEST_F(MouseTest, CtrlPressAndDragSelectWords)
{
    OpenMarked("|alpha beta gamma delta");
    // Index 8 lies inside "beta", which covers 6 to 10. That first word stays selected whole
    // wherever the drag goes.
    Press(At(8, 0), Qt::ControlModifier);
    EXPECT_EQ(Marked(), "alpha ^beta| gamma delta");
    MoveHeld(At(13, 0), Qt::ControlModifier);
    EXPECT_EQ(Marked(), "alpha ^beta gamma| delta");
    MoveHeld(At(2, 0), Qt::ControlModifier);
    // Going left, the anchor jumps from 6 to 10, the far end of "beta". Left at 6 it would drop
    // the word the drag began with.
    EXPECT_EQ(Marked(), "|alpha beta^ gamma delta");
    Release(At(2, 0));
    // The release comes without Ctrl and must not cut the selection back to single characters.
    EXPECT_EQ(Marked(), "|alpha beta^ gamma delta");
}

TEST_F(MouseTest, SelectWordsFindsWordAndNonBlankRuns)
{
    struct CCase
    {
        const char* text;
        int a;
        int b;
        const char* expected;
    };
    const CCase cases[] = {
        {"foo_bar baz", 2, 2, "^foo_bar| baz"}, {"don't stop", 1, 1, "^don't| stop"},
        {"a`b'c_d9 x", 3, 3, "^a`b'c_d9| x"},
        {"привет мир", 2, 2, "^привет| мир"}, // Cyrillic letters are word characters
        {"x = += y", 5, 5, "x = ^+=| y"}, // punctuation: the run of non-blanks
        {"a+b c", 1, 1,
            "^a|+b c"}, // just after a word: that word {"x  y", 2, 2, "x | y"}, // between blanks nothing is selected
        {"one two three", 1, 9, "^one two three|"}, {"one two three", 9, 1, "|one two three^"},
        {"one two", 7, 7, "one ^two|"}, // at the line's end
    };
    for (const CCase& c : cases) {
        OpenMarked(std::string("|") + c.text);
        m_view->Mouse().SelectWords({c.a, 0}, {c.b, 0});
        EXPECT_EQ(Marked(), c.expected) << c.text << " " << c.a << " " << c.b;
    }
}

TEST_F(MouseTest, DoubleClickCyclesWordLineAndAll)
{
    OpenMarked("|first line\nsecond line here\nthird");
    // Index 8 is inside "line". The view has to keep the place and the stage reached between
    // double-clicks, since the clicks in between must not reset them.
    DoubleClick(At(8, 1));
    EXPECT_EQ(Marked(), "first line\nsecond ^line| here\nthird");
    // The third click neither starts a new selection nor collapses this one ...
    Click(At(8, 1));
    EXPECT_EQ(Marked(), "first line\nsecond ^line| here\nthird");
    // ... and the next double-click goes on to the line, then to everything.
    Mouse(QEvent::MouseButtonDblClick, At(8, 1), Qt::LeftButton);
    Release(At(8, 1));
    // The line is selected with its break, which puts the caret at the start of "third".
    EXPECT_EQ(Marked(), "first line\n^second line here\n|third");
    Click(At(8, 1));
    Mouse(QEvent::MouseButtonDblClick, At(8, 1), Qt::LeftButton);
    Release(At(8, 1));
    EXPECT_EQ(Marked(), "^first line\nsecond line here\nthird|");

    // A double-click somewhere else starts over with a word.
    DoubleClick(At(1, 0));
    EXPECT_EQ(Marked(), "^first| line\nsecond line here\nthird");
    // A click elsewhere on the same line is a click again.
    Click(At(8, 0));
    // Same line as the double-click but another character, so the place no longer matches and the
    // click collapses the selection at index 8.
    EXPECT_EQ(Marked(), "first li|ne\nsecond line here\nthird");
}

TEST_F(MouseTest, GutterSelectionStripSelectsLines)
{
    OpenMarked("|l0\nl1\nl2\nl3\nl4"); // the strip is the gutter's last 8 pixels
    const int strip = m_view->GutterWidth() - 4;
    Press({strip, At(0, 1).y()});
    EXPECT_TRUE(m_view->Mouse().IsSelecting());
    EXPECT_EQ(Marked(), "l0\n^l1\n|l2\nl3\nl4");
    MoveHeld({strip, At(0, 3).y()});
    EXPECT_EQ(Marked(), "l0\n^l1\nl2\nl3\n|l4");
    MoveHeld({strip, At(0, 0).y()});
    EXPECT_EQ(Marked(), "|l0\nl1^\nl2\nl3\nl4");
    Release({strip, At(0, 0).y()});
    EXPECT_EQ(Marked(), "|l0\nl1^\nl2\nl3\nl4");

    // Shift extends from the anchor's line; Ctrl selects everything.
    Click({strip, At(0, 2).y()});
    Click({strip, At(0, 3).y()}, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), "l0\nl1\n^l2\nl3\n|l4");
    Click({strip, At(0, 1).y()}, Qt::ControlModifier);
    EXPECT_EQ(Marked(), "^l0\nl1\nl2\nl3\nl4|");

    // A double-click on the strip selects everything too.
    Click(At(1, 2));
    Mouse(QEvent::MouseButtonDblClick, {strip, At(0, 2).y()}, Qt::LeftButton);
    EXPECT_EQ(Marked(), "^l0\nl1\nl2\nl3\nl4|");
    Release({strip, At(0, 2).y()});
    EXPECT_EQ(Marked(), "^l0\nl1\nl2\nl3\nl4|");
}

TEST_F(MouseTest, AutoScrollFollowsThePointerOutsideTheWindow)
{
    Open(Lines(100), 10, 40);
    const int h = m_view->LineHeight();
    const int bottom = m_view->viewport()->height();
    Press(At(2, 5));
    ASSERT_TRUE(m_view->Mouse().IsAutoScrollRunning());

    struct CStep
    {
        int y;
        int top; // after one tick
    };
    const CStep steps[] = {
        {bottom + 2, 1}, // less than a line below: one line
        {bottom + h - 1, 2},
        {bottom + 2 * h, 5}, // further: three lines
        {bottom / 2, 5}, // inside: nothing
        {-2, 4}, // above
        {-h - 2, 1},
        {-h - 2, 0}, // clamped at the top
        {-h - 2, 0},
    };
    for (const CStep& s : steps) {
        MoveHeld({At(2, 0).x(), s.y});
        m_view->Mouse().AutoScrollStep();
        EXPECT_EQ(m_view->GetTopLine(), s.top) << s.y;
    }
    // The selection ends on the top row after scrolling up, on the bottom row going down.
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {2, 0}));
    EXPECT_EQ(m_view->GetAnchor(), (CTextPos {2, 5}));
    MoveHeld({At(2, 0).x(), bottom + 2});
    m_view->Mouse().AutoScrollStep();
    EXPECT_EQ(m_view->GetTopLine(), 1);
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {2, 10}));
    Release({At(2, 0).x(), bottom + 2});
    EXPECT_FALSE(m_view->Mouse().IsAutoScrollRunning());
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {2, 10}));
    EXPECT_EQ(m_view->GetAnchor(), (CTextPos {2, 5}));
}

TEST_F(MouseTest, FocusLossEndsTheMouseSelection)
{
    OpenMarked("|abc def");
    Press(At(1, 0));
    ASSERT_TRUE(m_view->Mouse().IsSelecting());
    m_view->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(m_view->Mouse().IsSelecting());
    m_view->Mouse().AutoScrollStep();
    EXPECT_FALSE(m_view->Mouse().IsAutoScrollRunning());
}

TEST_F(MouseTest, CursorShapes)
{
    OpenMarked("ab^cdef|gh\nxyz");
    const int g = m_view->GutterWidth();
    struct CCase
    {
        QPoint at;
        Qt::CursorShape shape;
    };
    const CCase cases[] = {
        {{g - 3, 5}, Qt::BitmapCursor}, // the selection strip
        {{g - 12, 5}, Qt::ArrowCursor}, // the bookmark strip
        {{2, 5}, Qt::ArrowCursor}, // the numbers
        {Inside(3, 0), Qt::ArrowCursor}, // over the selection: it can be dragged
        {Inside(2, 0), Qt::ArrowCursor}, // at its start
        {Inside(7, 0), Qt::IBeamCursor}, // at its end
        {Inside(1, 1), Qt::IBeamCursor},
    };
    for (const CCase& c : cases) {
        // No button is held, so this is a hover that changes the pointer's shape but not the
        // selection.
        Mouse(QEvent::MouseMove, c.at, Qt::NoButton);
        EXPECT_EQ(m_view->viewport()->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    // The value 1 turns dragging off, and the view takes it up in LoadSettings. Selected text then
    // gets the text cursor, since a press there starts a selection.
    WriteSettings("[Editor]\nDragAndDrog=1\n");
    m_view->LoadSettings();
    Mouse(QEvent::MouseMove, Inside(3, 0), Qt::NoButton);
    EXPECT_EQ(m_view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(MouseTest, PressOnTheSelectionWaitsForADragAndAClickCollapsesIt)
{
    OpenMarked("ab^cdef|gh");
    Press(At(4, 0));
    EXPECT_TRUE(m_view->Mouse().IsDragPending());
    EXPECT_FALSE(m_view->Mouse().IsSelecting());
    EXPECT_EQ(Marked(), "ab^cdef|gh");
    Release(At(4, 0));
    EXPECT_FALSE(m_view->Mouse().IsDragPending());
    EXPECT_EQ(Marked(), "abcd|efgh");
    // A later move without the button starts nothing.
    Mouse(QEvent::MouseMove, At(5, 0), Qt::NoButton);
    EXPECT_EQ(Marked(), "abcd|efgh");

    // With dragging switched off the press starts a new selection.
    WriteSettings("[Editor]\nDragAndDrog=1\n");
    m_view->LoadSettings();
    Caret({2, 0});
    m_view->SetSelectionRange({2, 0}, {7, 0});
    Press(At(4, 0));
    EXPECT_FALSE(m_view->Mouse().IsDragPending());
    MoveHeld(At(5, 0));
    Release(At(5, 0));
    EXPECT_EQ(Marked(), "abcd^e|fgh");
}

TEST_F(MouseTest, PressAtTheCaretWithoutSelectionSelects)
{
    OpenMarked("abc|def");
    Press(At(3, 0));
    EXPECT_FALSE(m_view->Mouse().IsDragPending());
    MoveHeld(At(5, 0));
    Release(At(5, 0));
    EXPECT_EQ(Marked(), "abc^de|f");
}

TEST_F(MouseTest, RightPressMovesTheCaretOutsideTheSelectionOnly)
{
    OpenMarked("ab^cdef|gh");
    Press(At(4, 0), Qt::NoModifier, Qt::RightButton);
    Release(At(4, 0), Qt::RightButton);
    // A left click here would collapse the selection, but a right click leaves it alone.
    EXPECT_EQ(Marked(), "ab^cdef|gh");
    Press(At(8, 0), Qt::NoModifier, Qt::RightButton);
    Release(At(8, 0), Qt::RightButton);
    EXPECT_EQ(Marked(), "abcdefgh|");
    // Not in the gutter.
    Press({2, 5}, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(Marked(), "abcdefgh|");
}

// Drag and drop

TEST_F(MouseTest, DragWithinTheViewMovesTheTextInOneStep)
{
    struct CCase
    {
        const char* before;
        CTextPos dropAt;
        const char* after;
        const char* original;
    };
    const CCase cases[] = {
        {"^abc| def ghi", {8, 0}, " def ^abc|ghi", "abc def ghi"},
        {"abc def ^ghi|", {0, 0}, "^ghi|abc def ", "abc def ghi"},
        {"one\nt^wo\nthr|ee\nfour", {2, 3}, "one\ntee\nfo^wo\nthr|ur", "one\ntwo\nthree\nfour"},
    };
    for (const CCase& c : cases) {
        CDragTestView& view = OpenDragView(c.before);
        CTextPos start;
        CTextPos end;
        view.GetOrderedSelection(start, end);
        const QPoint dropAt = Inside(c.dropAt.index, c.dropAt.line);
        Qt::DropActions offered;
        view.onDrag = [&](const QMimeData& data, Qt::DropActions actions) {
            offered = actions;
            return DropOn(view, data, dropAt);
        };
        DragFrom(At(start.index + 1, start.line));
        EXPECT_EQ(view.drags, 1);
        EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction);
        EXPECT_EQ(Marked(), c.after) << c.before;
        EXPECT_EQ(UndoName(), "Dragging");
        EXPECT_FALSE(view.DragDrop().IsDropCaretShown());
        Release(dropAt);
        EXPECT_EQ(Marked(), c.after) << "the release after a drag keeps the selection";
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Text(), c.original) << "one undo step gives the text back";
        EXPECT_FALSE(m_buffer->CanUndo());
    }
}

TEST_F(MouseTest, CtrlDropCopies)
{
    CDragTestView& view = OpenDragView("^abc| def");
    view.onDrag = [&](const QMimeData& data, Qt::DropActions) {
        // Ctrl held at the drop asks for a copy. The source text stays, so the drop point 7 is not
        // shifted and the copy lands at 7 to 10.
        return DropOn(view, data, Inside(7, 0), Qt::ControlModifier);
    };
    DragFrom(At(1, 0));
    EXPECT_EQ(Marked(), "abc def^abc|");
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Text(), "abc def");
}

TEST_F(MouseTest, DropOntoTheDraggedTextChangesOnlyTheCaret)
{
    CDragTestView& view = OpenDragView("x^abcdef|y");
    // Starts as another action, so the check below fails if the callback does not run.
    Qt::DropAction result = Qt::CopyAction;
    view.onDrag = [&](const QMimeData& data, Qt::DropActions) {
        result = DropOn(view, data, Inside(3, 0));
        return result;
    };
    DragFrom(At(2, 0));
    // The source must be told that nothing was taken, or it would remove text that was not
    // inserted elsewhere.
    EXPECT_EQ(result, Qt::IgnoreAction);
    EXPECT_EQ(Marked(), "xab|cdefy");
    EXPECT_FALSE(m_buffer->CanUndo());
}

TEST_F(MouseTest, DropIntoAnotherViewMovesOrCopies)
{
    struct CCase
    {
        Qt::KeyboardModifiers modifiers;
        const char* source;
    };
    const CCase cases[] = {
        {Qt::NoModifier, "one | three"},
        {Qt::ControlModifier, "one ^two| three"},
    };
    for (const CCase& c : cases) {
        CDragTestView& view = OpenDragView("one ^two| three");
        CCorlaTextBuffer otherBuffer {CBufferTuning {}};
        otherBuffer.InitNew(0);
        otherBuffer.InsertText(nullptr, {0, 0}, "AB", UndoAction::Typing);
        CCorlaTextView other;
        other.AttachBuffer(&otherBuffer);
        other.resize(400, 200);
        other.show();
        view.onDrag = [&](const QMimeData& data, Qt::DropActions) {
            return DropOn(other, data, Inside(1, 0, &other), c.modifiers);
        };
        DragFrom(At(5, 0));
        EXPECT_EQ(Marked(), c.source);
        EXPECT_EQ(otherBuffer.GetLineChars(0), "AtwoB");
        EXPECT_EQ(other.GetCaret(), (CTextPos {4, 0}));
        EXPECT_EQ(other.GetAnchor(), (CTextPos {1, 0}));
        EXPECT_EQ(DisplayToQString(UndoActionName(otherBuffer.GetUndoAction())).toStdString(),
            "Dragging");
    }
}

TEST_F(MouseTest, DropsThatAreRefused)
{
    OpenMarked("|abc");
    const std::unique_ptr<QMimeData> text = TextData("XY");

    // A read-only view takes nothing.
    m_buffer->SetReadOnly(true);
    EXPECT_EQ(DropOn(*m_view, *text, Inside(1, 0)), Qt::IgnoreAction);
    EXPECT_FALSE(m_view->DragDrop().IsDropCaretShown());
    m_buffer->SetReadOnly(false);

    // Files are for the main window to open.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some file.txt"))});
    EXPECT_EQ(DropOn(*m_view, files, Inside(1, 0)), Qt::IgnoreAction);

    // Data without text.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    EXPECT_EQ(DropOn(*m_view, image, Inside(1, 0)), Qt::IgnoreAction);

    // Dragging switched off.
    WriteSettings("[Editor]\nDragAndDrog=1\n");
    m_view->LoadSettings();
    EXPECT_EQ(DropOn(*m_view, *text, Inside(1, 0)), Qt::IgnoreAction);

    EXPECT_EQ(Marked(), "|abc");
    EXPECT_FALSE(m_buffer->CanUndo());
}

/// The main window's part: it opens the files dropped anywhere on it.
class CFileDropWindow final : public QWidget
{
public:
    // Qt delivers drag events only to widgets that accept drops, so without this the count would
    // stay at 0.
    CFileDropWindow() { setAcceptDrops(true); }
    int enters = 0;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        ++enters;
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        event->acceptProposedAction();
    }
};

TEST_F(MouseTest, FileDropsGoOnToTheWindowAroundTheView)
{
    OpenMarked("|abc");
    CFileDropWindow window;
    window.resize(600, 400);
    m_view->setParent(&window);
    window.show();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    files.setText(QStringLiteral("/tmp/a.txt")); // file managers add the names as text
    QDragEnterEvent enter(Inside(1, 0), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    EXPECT_EQ(window.enters, 1);
    EXPECT_FALSE(m_view->DragDrop().IsDropCaretShown());
    EXPECT_EQ(Marked(), "|abc");
    m_view->setParent(nullptr); // the fixture owns the view
}

TEST_F(MouseTest, DropFromOutsideConvertsTheText)
{
    OpenMarked("|ab");
    const std::unique_ptr<QMimeData> text = TextData("Жx\ny");
    // Without modifiers a drop is a move, even when the text comes from elsewhere.
    EXPECT_EQ(DropOn(*m_view, *text, Inside(1, 0)), Qt::MoveAction);
    EXPECT_EQ(Marked(), "a^Жx\ny|b");

    // Our own form keeps the display bytes as they are.
    const std::unique_ptr<QMimeData> own(DisplayTextMimeData(std::string("p\nq", 3)));
    EXPECT_EQ(DropOn(*m_view, *own, Inside(0, 0), Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(m_buffer->GetLineChars(0).substr(0, 4), "p\nqa");
    EXPECT_EQ(m_buffer->GetLineCount(), 2);
}

TEST_F(MouseTest, DropCaretFollowsTheHoverAndGoesAtTheEnd)
{
    OpenMarked("ab|cdef\nxyz");
    const std::unique_ptr<QMimeData> text = TextData("T");
    QDragEnterEvent enter(
        Inside(4, 0), Qt::CopyAction | Qt::MoveAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    EXPECT_TRUE(m_view->DragDrop().IsDropCaretShown());
    EXPECT_FALSE(m_view->IsCaretShown()); // the normal caret gives way
    EXPECT_EQ(m_view->DragDrop().DropPosition(), (CTextPos {4, 0}));
    QDragMoveEvent move(Inside(1, 1), Qt::CopyAction | Qt::MoveAction, text.get(), Qt::LeftButton,
        Qt::ControlModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_EQ(m_view->DragDrop().DropPosition(), (CTextPos {1, 1}));
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_view->viewport(), &leave);
    EXPECT_FALSE(m_view->DragDrop().IsDropCaretShown());
    EXPECT_TRUE(m_view->IsCaretShown());
    EXPECT_EQ(Marked(), "ab|cdef\nxyz");
}

TEST_F(MouseTest, DragHoverNearTheEdgesScrolls)
{
    Open(Lines(100), 10, 40);
    m_view->ScrollToTopLine(50, true, true);
    const std::unique_ptr<QMimeData> text = TextData("T");
    const int h = m_view->viewport()->height();
    const int w = m_view->viewport()->width();
    const int g = m_view->GutterWidth();
    struct CCase
    {
        QPoint at;
        int top;
    };
    QDragEnterEvent enter(QPoint(g + 20, h / 2), Qt::CopyAction | Qt::MoveAction, text.get(),
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    const CCase cases[] = {
        {{g + 20, h / 2}, 50}, {{g + 20, 2}, 49}, {{g + 20, h - 3}, 50},
        {{w - 2, h / 2}, 50}, // sideways: the lines are short, the first column stays
    };
    for (const CCase& c : cases) {
        QDragMoveEvent move(
            c.at, Qt::CopyAction | Qt::MoveAction, text.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(m_view->GetTopLine(), c.top) << c.at.x() << "," << c.at.y();
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_view->viewport(), &leave);
    EXPECT_FALSE(m_view->DragDrop().IsDropCaretShown());
    EXPECT_EQ(m_view->GetTopLine(), 50) << "leaving does not scroll back to the caret";
}

TEST_F(MouseTest, RightButtonDragAsksWhatToDo)
{
    struct CCase
    {
        int command;
        const char* after;
    };
    const CCase cases[] = {
        {ID_DROP_COPY, "abc def^abc|"},
        {ID_DROP_MOVE, " def^abc|"},
        {ID_DROP_CANCEL, "^abc| def"},
    };
    for (const CCase& c : cases) {
        CDragTestView& view = OpenDragView("^abc| def");
        view.menuCommand = c.command;
        // Both actions are offered and no modifier is held, so the three results differ through
        // the menu's answer alone.
        view.onDrag = [&](const QMimeData& data, Qt::DropActions) {
            return DropOn(view, data, Inside(7, 0), Qt::NoModifier, Qt::CopyAction | Qt::MoveAction,
                Qt::RightButton);
        };
        DragFrom(At(1, 0), Qt::RightButton);
        EXPECT_EQ(view.menusShown, 1);
        // A move from 0 to 7 lands at 4, because the 3 dragged characters are gone by then.
        EXPECT_EQ(Marked(), c.after) << c.command;
    }
}

TEST_F(MouseTest, ReadOnlySourceOffersOnlyCopies)
{
    CDragTestView& view = OpenDragView("^abc| def");
    // Set after the text has been put in. Without the move action no target can ask the source to
    // remove its text.
    m_buffer->SetReadOnly(true);
    Qt::DropActions offered;
    view.onDrag = [&](const QMimeData& data, Qt::DropActions actions) {
        offered = actions;
        // Checked inside the callback, since the data is deleted as soon as RunDrag returns.
        EXPECT_EQ(data.text().toStdString(), "abc");
        return Qt::IgnoreAction;
    };
    DragFrom(At(1, 0));
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(Text(), "abc def");
}

} // namespace
} // namespace corla::test
