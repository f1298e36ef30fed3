#include "ViewFixture.h"

#include <QFontInfo>

namespace corla::test {
namespace {

class TextViewGeometry : public ViewFixture
{ };

// Serves both directions with the same field order, so in kColumnToIndex the second number is the
// input and the first the result.
struct ColumnCase
{
    const char* name;
    const char* line;
    int index;
    int column;
};

// Tab size 4. Columns count from 0; a tab reaches the next multiple of 4.
const ColumnCase kIndexToColumn[] = {
    {"LoneTabEndsAtTabStop", "\t", 1, 4},
    {"PlainCharactersOneEach", "abc", 2, 2},
    {"TabAfterTwoCharactersIsTwoWide", "ab\tc", 3, 4},
    {"TabOnTabStopIsFullWidth", "abcd\tx", 5, 8},
    {"TwoTabs", "\t\tx", 2, 8},
    {"IndexPastTheEndStopsAtTheEnd", "a\t", 9, 4},
};

TEST_F(TextViewGeometry, IndexToColumnExpandsTabsToTheNextStop)
{
    // Each case becomes one line of a single document, so the row number i is also the line to
    // ask.
    std::vector<std::string> lines;
    for (const ColumnCase& c : kIndexToColumn) {
        lines.push_back(c.line);
    }
    CCorlaTextView& view = Open(lines);
    for (size_t i = 0; i < std::size(kIndexToColumn); ++i) {
        const ColumnCase& c = kIndexToColumn[i];
        EXPECT_EQ(view.IndexToColumn(static_cast<int>(i), c.index), c.column) << c.name;
    }
}

// The column that ColumnToIndex is given, and the index it gives back.
const ColumnCase kColumnToIndex[] = {
    {"ColumnZero", "\t", 0, 0},
    {"FirstQuarterOfTabBeforeIt", "\t", 0, 1},
    {"SecondQuarterOfTabBeforeIt", "\t", 0, 2},
    {"LastHalfOfTabAfterIt", "\t", 1, 3},
    {"TabStopAfterIt", "\t", 1, 4},
    {"PastTheEndGivesLength", "\t", 1, 9},
    {"PlainCharacterBoundary", "abcdef", 3, 3},
    {"BeforeShortTab", "ab\tcd", 2, 2},
    {"InsideShortTabCountsHalfTheTabSize", "ab\tcd", 3, 3},
    {"ShortTabStop", "ab\tcd", 3, 4},
    {"AfterTab", "ab\tcd", 4, 5},
};

TEST_F(TextViewGeometry, ColumnToIndexLandsAfterATabOnlyInItsLastHalf)
{
    std::vector<std::string> lines;
    for (const ColumnCase& c : kColumnToIndex) {
        lines.push_back(c.line);
    }
    CCorlaTextView& view = Open(lines);
    // Inside a tab the result is the index after it once less than half the tab size is left to
    // the stop. With size 4, column 3 of "\t" has 1 left and gives 1; column 2 has 2 left and
    // gives 0. The limit is the same for the short tab in "ab\tcd", where column 3 gives 3.
    for (size_t i = 0; i < std::size(kColumnToIndex); ++i) {
        const ColumnCase& c = kColumnToIndex[i];
        EXPECT_EQ(view.ColumnToIndex(static_cast<int>(i), c.column), c.index) << c.name;
    }
}

TEST_F(TextViewGeometry, TabSizeOneKeepsPlainCharactersOnTheirColumns)
{
    // Written before Open, which takes the settings up. A size of 0 becomes 1, so the tab is one
    // column wide.
    WriteSettings("[Editor]\nTabSize=0\n");
    CCorlaTextView& view = Open({"ab\tcd"});
    EXPECT_EQ(view.Settings().tabSize, 1);
    EXPECT_EQ(view.IndexToColumn(0, 5), 5);
    for (int column = 0; column <= 5; ++column) {
        EXPECT_EQ(view.ColumnToIndex(0, column), column) << "column " << column;
    }
}

TEST_F(TextViewGeometry, PixelToPositionMapsTheGutterToTheLineStart)
{
    CCorlaTextView& view = Open({"hello", "\tworld"});
    const int h = view.LineHeight();
    const int cw = view.CharWidth();
    const int g = view.GutterWidth();
    struct Case
    {
        const char* name;
        QPoint point;
        CTextPos pos;
    };
    // A point inside a tab belongs to the tab: column 3 of "\tworld" gives index 0, although
    // ColumnToIndex would give 1.
    const Case cases[] = {
        {"FarLeftOfGutter", {0, 0}, {0, 0}},
        {"JustLeftOfText", {g - 1, h + 2}, {0, 1}},
        {"FirstCell", {g, 0}, {0, 0}},
        {"ThirdCell", {g + 2 * cw + 1, 0}, {2, 0}},
        {"InsideTabIsTheTab", {g + 3 * cw, h}, {0, 1}},
        {"AfterTab", {g + 4 * cw, h}, {1, 1}},
        {"PastLineEnd", {g + 30 * cw, 0}, {5, 0}},
        {"BelowTheTextClampsToLastLine", {g, 8 * h}, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.PixelToPosition(c.point), c.pos) << c.name;
    }
    EXPECT_EQ(view.PositionToPixel({1, 1}), QPoint(g + 4 * cw, h));
}

TEST_F(TextViewGeometry, GutterWidthFollowsTheDigitsOfTheLineCount)
{
    CCorlaTextView& view = Open(NumberedLines(9));
    const int cw = view.CharWidth();
    EXPECT_EQ(view.GutterWidth(), 1 * (cw + 1) + 22);
    m_buffer->InsertText(nullptr, {0, 8}, "\r\n", UndoAction::Typing);
    EXPECT_EQ(view.GutterWidth(), 2 * (cw + 1) + 22);

    WriteSettings("[Editor]\nMargin=0\n");
    view.LoadSettings();
    EXPECT_EQ(view.GutterWidth(), 5);
}

TEST_F(TextViewGeometry, DefaultFontGivesFifteenPixelRowsAndABoldFontOnePixelTaller)
{
    CCorlaTextView& view = Open({"x"});
    // The tests' own face (tests/TestFonts.h), whatever fonts the machine has.
    EXPECT_EQ(QFontInfo(view.GetFont(false, false).Font()).family(), "DejaVu Sans Mono");
    EXPECT_EQ(view.LineHeight(), 15);
    EXPECT_EQ(view.GetFont(false, true).Height(), 16);
    EXPECT_EQ(view.GetFont(false, true).Font().weight(), QFont::Bold);
    EXPECT_TRUE(view.GetFont(true, false).Font().italic());
    // Every display character of the face has the width of "A".
    const QFontMetrics metrics(view.GetFont(false, false).Font());
    for (QChar ch : QStringLiteral("WiЖщ№—")) {
        EXPECT_EQ(metrics.horizontalAdvance(ch), view.CharWidth()) << int(ch.unicode());
    }
}

TEST_F(TextViewGeometry, WidestLineFollowsEditsWithoutARescan)
{
    CCorlaTextView& view = Open({"ab", "abcdef", "a\tb"});
    EXPECT_EQ(view.WidestLineWidth(), 6);
    m_buffer->InsertText(nullptr, {1, 0}, "0123456789", UndoAction::Typing);
    EXPECT_EQ(view.WidestLineWidth(), 12);
    m_buffer->DeleteText(nullptr, {1, 0}, {11, 0}, UndoAction::Delete);
    EXPECT_EQ(view.WidestLineWidth(), 6);
    // Inserting lines moves the widths below; deleting the widest line forgets it.
    m_buffer->InsertText(nullptr, {0, 0}, "x\r\ny\r\n", UndoAction::Typing);
    EXPECT_EQ(view.LineDisplayWidth(3), 6);
    EXPECT_EQ(view.LineDisplayWidth(4), 5);
    m_buffer->DeleteText(nullptr, {0, 3}, {0, 4}, UndoAction::Delete);
    EXPECT_EQ(view.WidestLineWidth(), 5);
    EXPECT_EQ(view.GetScrollInfo(false).max, 4);
}

// Asked in any order, between lines, after edits and after a tab size change, the columns
// are those of a walk from the line's start.
TEST_F(TextViewGeometry, IndexToColumnAnswersInAnyOrderAndAfterChanges)
{
    CCorlaTextView& view = Open({"ab\tcdef\t\tghij\tk", "xyz\t\tw", ""});
    // The reference walks from index 0 of the current text on each call. At column 2 a tab of 4
    // adds 4 - 2 = 2.
    auto walk = [&](int line, int index, int tab) {
        const std::string text(m_buffer->GetLineChars(line));
        int column = 0;
        for (int i = 0; i < index && i < static_cast<int>(text.size()); ++i) {
            column += text[static_cast<size_t>(i)] == '\t' ? tab - column % tab : 1;
        }
        return column;
    };
    struct Query
    {
        int line;
        int index;
    };
    const Query queries[] = {{0, 17}, {0, 15}, {0, 12}, {0, 9}, {0, 3}, {0, 2}, {0, 16}, {1, 5},
        {0, 16}, {0, 4}, {0, 0}, {1, 3}, {1, 7}, {1, 4}, {0, 99}};
    auto check = [&](int tab) {
        for (const Query& q : queries) {
            EXPECT_EQ(view.IndexToColumn(q.line, q.index), walk(q.line, q.index, tab))
                << "line " << q.line << " index " << q.index << " tab " << tab;
        }
    };
    check(4);
    // A tab typed before the last position asked, and a character removed after it.
    EXPECT_EQ(view.IndexToColumn(0, 16), walk(0, 16, 4));
    m_buffer->InsertText(nullptr, {1, 0}, "\t", UndoAction::Typing);
    EXPECT_EQ(view.IndexToColumn(0, 16), walk(0, 16, 4));
    m_buffer->DeleteText(nullptr, {5, 0}, {6, 0}, UndoAction::Delete);
    check(4);
    WriteSettings("[Editor]\nTabSize=3\n");
    view.LoadSettings();
    // Only the tab size has changed since the last check, so columns remembered for size 4 would
    // fail here.
    check(3);
}

} // namespace
} // namespace corla::test
