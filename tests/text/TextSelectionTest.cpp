#include "text/TextSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corla::test {
namespace {

/// Lines handed out the way a code-page conversion does: every call overwrites the one copy,
/// so a view of an earlier line is garbage after the next call.
class CScratchLines final : public ITextLines
{
public:
    explicit CScratchLines(std::vector<std::string> lines)
        : m_lines(std::move(lines))
    { }
    int LineCount() const override { return std::max(1, static_cast<int>(m_lines.size())); }
    std::string_view LineText(int line) const override
    {
        if (line < 0 || line >= static_cast<int>(m_lines.size())) {
            return {};
        }
        m_copy.assign(m_lines[static_cast<size_t>(line)]);
        return m_copy;
    }
    std::vector<std::string> m_lines;

private:
    mutable std::string m_copy;
};

TEST(CTextSelection, CaretIsKeptInsideTheTextAndRemembersItsColumn)
{
    CScratchLines lines({"\tab", "xyz"});
    CTextSelection sel(lines);
    struct Case
    {
        const char* name;
        CTextPos to, caret;
        int column;
    };
    const Case cases[] = {
        {"PastTheLineEnd", {9, 0}, {3, 0}, 6},
        {"BelowTheLastLine", {1, 7}, {1, 1}, 1},
        {"BeforeTheStart", {-3, -2}, {0, 0}, 0},
        {"AfterTheTab", {1, 0}, {1, 0}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sel.MoveCaret(c.to), c.caret) << c.name;
        EXPECT_EQ(sel.PreferredColumn(), c.column) << c.name;
    }
}

TEST(CTextSelection, AnEditMovesSelectionAndAnchorButLeavesTheCaretToTheCaller)
{
    CScratchLines lines({"0123456789", "abc"});
    CTextSelection sel(lines);
    sel.MoveCaret({8, 0});
    sel.SetAnchor({4, 0});
    sel.SetSelection({4, 0}, {8, 0});
    // "XY\r\n" typed at index 2 of line 0.
    sel.AdjustForEdit(CUpdateHint(CUpdateHint::Kind::Insert, {2, 0}, {0, 1}));
    EXPECT_EQ(sel.Anchor(), (CTextPos {2, 1}));
    EXPECT_EQ(sel.SelectionStart(), (CTextPos {2, 1}));
    EXPECT_EQ(sel.SelectionEnd(), (CTextPos {6, 1}));
    EXPECT_EQ(sel.Caret(), (CTextPos {8, 0}));
    CTextPos start;
    CTextPos end;
    sel.SetSelection({1, 1}, {0, 0}); // set backwards
    sel.GetOrdered(start, end);
    EXPECT_EQ(start, (CTextPos {0, 0}));
    EXPECT_EQ(end, (CTextPos {1, 1}));
    EXPECT_TRUE(sel.IsInside({5, 0}));
    EXPECT_FALSE(sel.IsInside({1, 1}));
}

TEST(CTextSelection, ColumnsFollowAChangedLineOnlyAfterTheChangeIsReported)
{
    CScratchLines lines({"abcdef"});
    CTextSelection sel(lines);
    EXPECT_EQ(sel.IndexToColumn(0, 4), 4);
    lines.m_lines[0] = "\t\tcdef";
    sel.TextChanged();
    EXPECT_EQ(sel.IndexToColumn(0, 4), 10);
    EXPECT_EQ(sel.IndexAtColumn(0, 5), 1); // a click in the second tab
    EXPECT_EQ(sel.ColumnToIndex(0, 7), 2); // the last half of the second tab goes after it
    sel.SetTabSize(0); // read as 1
    EXPECT_EQ(sel.IndexToColumn(0, 4), 4);
}

// The line of the caret is read again after the partner search has read other lines.
TEST(CTextSelection, BracketPairAcrossLinesWhenEachReadOverwritesTheLast)
{
    CScratchLines lines({"f(a,", "  b", "  c)"});
    CTextSelection sel(lines);
    sel.MoveCaret({2, 0}); // after "("
    sel.UpdateBrackets();
    EXPECT_EQ(sel.Bracket(0), (CTextPos {1, 0}));
    EXPECT_EQ(sel.Bracket(1), (CTextPos {3, 2}));
    sel.MoveCaret({4, 2}); // after ")"
    sel.UpdateBrackets();
    EXPECT_EQ(sel.Bracket(0), (CTextPos {1, 0}));
    EXPECT_EQ(sel.Bracket(1), (CTextPos {3, 2}));
    sel.SetBracketBudget(5); // the first line's 4 characters, then the budget is gone
    sel.UpdateBrackets();
    EXPECT_EQ(sel.Bracket(0), CTextSelection::kNoPosition);
    EXPECT_EQ(sel.Bracket(1), (CTextPos {3, 2}));
    sel.MoveCaret({1, 1});
    sel.UpdateBrackets();
    EXPECT_EQ(sel.Bracket(0), CTextSelection::kNoPosition);
    EXPECT_EQ(sel.Bracket(1), CTextSelection::kNoPosition);
}

} // namespace
} // namespace corla::test
