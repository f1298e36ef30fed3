#include "EditFixture.h"
#include "resources/ResourceIds.h"

namespace corla::test {
namespace {

class BookmarkStatus : public EditFixture
{
protected:
    std::vector<int> MarkedLines() const
    {
        std::vector<int> lines;
        for (int line = 0; line < m_buffer->GetLineCount(); ++line) {
            // Any nonzero mark counts, and the lines come out in ascending order.
            if (m_buffer->GetLineMark(line) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // A pane that was given no text reads as "" here, just like one set to an empty text; use
    // Text() itself to tell the two apart.
    std::string PaneText(int id) { return Update(id).Text().value_or(QString()).toStdString(); }
};

TEST_F(BookmarkStatus, ToggleMarksTheCaretLine)
{
    OpenMarked("a\nb|c\nd");
    Type("{C-'}");
    EXPECT_EQ(MarkedLines(), std::vector<int> {1});
    Type("{Down}{C-'}{Up}{C-'}");
    EXPECT_EQ(MarkedLines(), std::vector<int> {2});
    EXPECT_TRUE(Update(ID_EDIT_TOGGLE_BOOKMARK).IsEnabled());
}

TEST_F(BookmarkStatus, NextAndPreviousWrap)
{
    OpenMarked("first\nx\ny|y\nz\nlast");
    m_buffer->SetLineMark(0, 1);
    m_buffer->SetLineMark(4, 1);
    // The steps run in order, each from the caret position the one before it left.
    struct Step
    {
        const char* key;
        CTextPos caret;
    };
    const Step steps[] = {
        {"{C-]}", {0, 4}}, // next from between
        {"{C-]}", {0, 0}}, // next from the last wraps to the first
        {"{C-[}", {0, 4}}, // previous from the first wraps to the last
        {"{C-[}", {0, 0}},
    };
    for (const Step& step : steps) {
        Type(step.key);
        EXPECT_EQ(m_view->GetCaret(), step.caret) << step.key;
        // Anchor and caret both land at index 0 of the marked line, so a jump leaves no selection
        // behind.
        EXPECT_EQ(m_view->GetAnchor(), step.caret) << step.key;
        EXPECT_FALSE(m_view->HasSelection()) << step.key;
    }
}

TEST_F(BookmarkStatus, OneMarkOnTheCaretLineAndNoMarks)
{
    OpenMarked("a\nb^c|d\ne");
    Type("{C-]}");
    EXPECT_EQ(Marked(), "a\nb^c|d\ne"); // no mark: nothing moves
    m_buffer->SetLineMark(1, 1);
    // The search comes round to the caret's own line. It still moves to the start of that line and
    // drops the selection.
    Type("{C-]}");
    EXPECT_EQ(Marked(), "a\n|bcd\ne");
    Type("{End}{C-[}");
    EXPECT_EQ(Marked(), "a\n|bcd\ne");
}

TEST_F(BookmarkStatus, MarkMovesWithInsertedLinesAndKillClearsAll)
{
    OpenMarked("|a\nb\nc");
    m_buffer->SetLineMark(1, 1);
    m_buffer->SetLineMark(2, 1);
    Type("{Enter}{Enter}{Enter}");
    EXPECT_EQ(MarkedLines(), (std::vector<int> {4, 5}));
    Type("{C-]}");
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {0, 4}));
    Type("{C-;}");
    EXPECT_TRUE(MarkedLines().empty());
}

TEST_F(BookmarkStatus, EditModeAndLineEndPanes)
{
    OpenMarked("a|");
    EXPECT_EQ(PaneText(ID_INDICATOR_EDIT_MODE), " Write ");
    Type("{C-r}");
    EXPECT_EQ(PaneText(ID_INDICATOR_EDIT_MODE), " Read ");

    const std::pair<int, const char*> styles[] = {
        {kLineEndDos, " DOS "}, {kLineEndUnix, " UNIX "}, {kLineEndMac, " MAC "}};
    for (auto [style, text] : styles) {
        m_buffer->SetLineEndStyle(style);
        const CCmdUI ui = Update(ID_INDICATOR_LINE_END);
        EXPECT_EQ(ui.Text().value_or(QString()).toStdString(), text);
        EXPECT_TRUE(ui.IsEnabled());
    }
    // 7 matches none of the three styles above, which disables the pane.
    m_buffer->SetLineEndStyle(7);
    EXPECT_FALSE(Update(ID_INDICATOR_LINE_END).IsEnabled());

    // This pane shows its state by being enabled or not, rather than by its text.
    EXPECT_FALSE(Update(ID_INDICATOR_OVR).IsEnabled());
    Type("{Ins}");
    EXPECT_TRUE(Update(ID_INDICATOR_OVR).IsEnabled());

    m_view->DetachBuffer();
    const CCmdUI none = Update(ID_INDICATOR_LINE_END);
    // Without a buffer the pane is set to an empty text, which differs from being given none.
    EXPECT_EQ(none.Text(), QString());
    EXPECT_FALSE(none.IsEnabled());
    EXPECT_EQ(PaneText(ID_INDICATOR_EDIT_MODE), " Read ");
}

TEST_F(BookmarkStatus, PositionPane)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool readOnly;
        const char* pane;
    };
    const Case cases[] = {
        {"Caret", "ab\ncd|e\n", false, "\tLine: 2/3, symbol: 3/4, selected: 0\t"},
        {"TwoWholeLines", "^12345\n1234567\n|x", false, "\tLine: 3/3, symbol: 1/2, selected: 12\t"},
        {"InsideOneLine", "a^bc|d", false, "\tLine: 1/1, symbol: 4/5, selected: 2\t"},
        {"ReadOnly", "^12345\n1234567\n|x", true, "\tLines: 3, selected: 12\t"},
    };
    for (const Case& c : cases) {
        OpenMarked(c.text);
        m_buffer->SetReadOnly(c.readOnly);
        EXPECT_EQ(PaneText(ID_INDICATOR_POSITION), c.pane) << c.name;
    }
    // The cached count follows a change that keeps both ends where they are.
    OpenMarked("^12345\n1234567\n|x");
    EXPECT_EQ(m_view->StatusPanes().SelectedCount(), 12);
    m_buffer->InsertText(nullptr, {0, 1}, "++", UndoAction::Typing);
    EXPECT_EQ(m_view->StatusPanes().SelectedCount(), 14);
}

TEST_F(BookmarkStatus, PositionPaneWhileLoading)
{
    const std::string path = WriteFile("big.txt", std::string(3000, 'x') + "\r\nend");
    CQueueDispatcher dispatcher;
    OpenFile(path, 1251, &dispatcher);
    ASSERT_TRUE(m_buffer->IsLoading());
    EXPECT_EQ(PaneText(ID_INDICATOR_POSITION), "\tWorking: file " + path + "\t");
    EXPECT_EQ(PaneText(ID_INDICATOR_EDIT_MODE), " Read ");
    Type("x{C-'}");
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return !m_buffer->IsLoading(); }));
    dispatcher.Drain();
    // The "x" typed during the load came in at its end.
    EXPECT_EQ(PaneText(ID_INDICATOR_POSITION), "\tLine: 1/2, symbol: 2/3002, selected: 0\t");
}

} // namespace
} // namespace corla::test
