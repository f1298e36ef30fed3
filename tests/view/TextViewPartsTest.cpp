#include "ViewFixture.h"

#include <QImage>
#include <QPainter>

namespace corla::test {
namespace {

class TextViewParts : public ViewFixture
{ };

TEST_F(TextViewParts, ASearchDrivesTheViewThroughItsSearchTarget)
{
    CCorlaTextView& view = Open({"alpha beta", "gamma beta"});
    ISearchTarget& target = view.SearchTarget();
    EXPECT_EQ(target.LineCount(), 2);
    EXPECT_EQ(target.LineText(1), "gamma beta");

    target.Select({6, 0}, {10, 0}, true);
    EXPECT_EQ(view.GetCaret(), (CTextPos {10, 0}));
    EXPECT_EQ(target.GetCaret(), (CTextPos {10, 0}));
    CTextPos start;
    CTextPos end;
    target.GetSelection(start, end);
    EXPECT_EQ(start, (CTextPos {6, 0}));
    EXPECT_EQ(end, (CTextPos {10, 0}));

    // Two replacements in one group undo as one step.
    target.BeginUndoGroup();
    EXPECT_TRUE(target.ReplaceSelection("B"));
    target.Select({6, 1}, {10, 1}, true);
    EXPECT_TRUE(target.ReplaceSelection("B"));
    target.EndUndoGroup();
    EXPECT_EQ(view.LineText(0), "alpha B");
    EXPECT_EQ(view.LineText(1), "gamma B");
    target.GetSelection(start, end);
    EXPECT_EQ(start, (CTextPos {6, 1}));
    EXPECT_EQ(end, (CTextPos {7, 1}));
    ASSERT_TRUE(m_buffer->Undo().has_value());
    EXPECT_EQ(view.LineText(0), "alpha beta");
    EXPECT_EQ(view.LineText(1), "gamma beta");

    target.SetBookmark(1);
    EXPECT_NE(m_buffer->GetLineMark(1), 0);
    target.SetBookmark(1); // stays set
    EXPECT_NE(m_buffer->GetLineMark(1), 0);
    target.SetBookmark(2); // outside the text: nothing
    EXPECT_EQ(m_buffer->GetLineMark(0), 0);
    m_buffer->SetLineMark(0, 3);
    target.SetBookmark(0); // a line's own mark stays
    EXPECT_EQ(m_buffer->GetLineMark(0), 3);
    m_buffer->SetLineMark(0, 0);

    // A match replaced as Replace All does: the inserted text is held as the selection.
    target.BeginUndoGroup();
    CTextPos insertedEnd;
    EXPECT_TRUE(target.ReplaceMatch({6, 1}, {10, 1}, "delta", insertedEnd));
    EXPECT_EQ(insertedEnd, (CTextPos {11, 1}));
    target.GetSelection(start, end);
    EXPECT_EQ(start, (CTextPos {6, 1}));
    EXPECT_EQ(end, (CTextPos {11, 1}));
    target.EndUndoGroup();
    EXPECT_EQ(view.LineText(1), "gamma delta");
    ASSERT_TRUE(m_buffer->Undo().has_value());

    m_buffer->SetReadOnly(true);
    target.Select({0, 0}, {5, 0}, false);
    EXPECT_FALSE(target.ReplaceSelection("x"));
    target.BeginUndoGroup();
    EXPECT_FALSE(target.ReplaceMatch({0, 0}, {5, 0}, "x", insertedEnd));
    target.EndUndoGroup();
    EXPECT_EQ(view.LineText(0), "alpha beta");
}

/// Paints the cell of one index red on every row it is asked about, and notes the lines.
class CMarkCell final : public IRowDecoration
{
public:
    int index = 2;
    std::vector<int> lines;
    void DecorateRow(
        QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row) override
    {
        lines.push_back(row.line);
        // Cells count from 0, so "xyz" with size 3 still has a cell 2.
        if (static_cast<int>(row.text.size()) > index) {
            const int x = CRowPainter::CellLeft(rect, style, index);
            // The y here is counted from the row's own top, while the test finds the mark of row 2
            // at 2 * h + h - 1 in the whole image.
            dc.fillRect(QRect(x, rect.height() - 2, style.charWidth, 2), QColor(255, 0, 0));
        }
    }
};

TEST_F(TextViewParts, RowDecorationsDrawOnTheTextOfEachShownLine)
{
    CCorlaTextView& view = Open({"abcdef", "", "xyz"}, 5, 20, false);
    CMarkCell mark;
    view.RowPainter().AddDecoration(&mark);
    QImage image;
    view.RenderRows(image);
    // The window has five rows, but the two past the text are not asked about; the empty line is.
    EXPECT_EQ(mark.lines, (std::vector<int> {0, 1, 2}));
    const int g = view.GutterWidth();
    const int w = view.CharWidth();
    const int h = view.LineHeight();
    const auto red = [&](int row, int cell) {
        return image.pixelColor(g + cell * w + w / 2, row * h + h - 1) == QColor(255, 0, 0);
    };
    EXPECT_TRUE(red(0, 2));
    EXPECT_FALSE(red(0, 1));
    EXPECT_FALSE(red(1, 2)); // an empty line has no cell 2
    EXPECT_TRUE(red(2, 2));

    // Once removed it is asked about no row.
    view.RowPainter().RemoveDecoration(&mark);
    mark.lines.clear();
    view.RenderRows(image);
    EXPECT_TRUE(mark.lines.empty());
    EXPECT_FALSE(red(0, 2));
}

} // namespace
} // namespace corla::test
