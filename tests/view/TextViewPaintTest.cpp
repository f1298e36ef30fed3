#include "ViewFixture.h"

#include <QImage>

namespace corla::test {
namespace {

// Pixel checks on the rows as the view composes them. Cells are 8 x 15 pixels with the
// default font; text is RGB(60, 60, 60) on white.
class TextViewPaint : public ViewFixture
{
protected:
    QImage Render()
    {
        QImage image;
        m_view->RenderRows(image);
        return image;
    }
    int G() { return m_view->GutterWidth(); }
    int H() { return m_view->LineHeight(); }
    int W() { return m_view->CharWidth(); }
    /// The rectangle of cell `column` (on screen) of row `row`.
    QRect Cell(int row, int column) { return {G() + column * W(), row * H(), W(), H()}; }

    static int CountColour(const QImage& image, const QRect& rect, QColor colour)
    {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                count += image.pixelColor(x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }
    static bool AllColour(const QImage& image, const QRect& rect, QColor colour)
    {
        return CountColour(image, rect, colour) == rect.width() * rect.height();
    }
    static bool SamePixels(const QImage& image, const QRect& a, const QRect& b)
    {
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (image.pixel(a.left() + x, a.top() + y)
                    != image.pixel(b.left() + x, b.top() + y)) {
                    return false;
                }
            }
        }
        return true;
    }

    const QColor kText {60, 60, 60};
    const QColor kInverted {195, 195, 195};
    const QColor kWhite {255, 255, 255};
    const QColor kCaretLine {200, 255, 255};
};

TEST_F(TextViewPaint, GutterHasNumbersSeparatorsAndBookmarks)
{
    CCorlaTextView& view = Open({"a", "b", "c"}, 5, 20, false);
    m_buffer->SetLineMark(1, 1);
    const QImage image = Render();
    const int w = G();
    const QColor gutter = view.UiColor(10);
    const QColor separator(172, 166, 155);
    const QColor mark(191, 191, 191);
    for (int row = 0; row < 5; ++row) {
        const int y = row * H();
        SCOPED_TRACE(row);
        EXPECT_TRUE(AllColour(image, QRect(w - 21, y, 1, H()), separator));
        EXPECT_TRUE(AllColour(image, QRect(w - 7, y, 7, H()), kWhite));
        EXPECT_TRUE(AllColour(image, QRect(w - 20, y, 1, H()), row == 1 ? mark : gutter));
        EXPECT_TRUE(AllColour(image, QRect(w - 8, y, 1, H()), row == 1 ? mark : separator));
        EXPECT_TRUE(AllColour(image, QRect(0, y, 1, H()), gutter));
        // A line number is drawn in black where there is a line, nothing past the end.
        const QRect numbers(0, y, w - 21, H());
        EXPECT_EQ(
            CountColour(image, numbers, gutter) < numbers.width() * numbers.height(), row < 3);
    }
    // The numbers differ from each other.
    EXPECT_FALSE(SamePixels(image, QRect(0, 0, w - 21, H()), QRect(0, H(), w - 21, H())));

    WriteSettings("[Editor]\nMargin=0\n");
    view.LoadSettings();
    const QImage hidden = Render();
    EXPECT_EQ(G(), 5);
    EXPECT_TRUE(AllColour(hidden, QRect(0, 0, 5, 5 * H()), kWhite));
}

TEST_F(TextViewPaint, CaretLineIsHighlightedOnlyWhileEditable)
{
    CCorlaTextView& view = Open({"ab", "cd", "ef"}, 4, 20);
    view.PlaceCaret({1, 1}, false);
    QImage image = Render();
    // Right of the text: row 1 in the caret line colour, the other rows white, and the rows
    // past the end white too.
    const QRect tail0(G() + 4 * W(), 0, 10 * W(), H());
    EXPECT_TRUE(AllColour(image, tail0, kWhite));
    EXPECT_TRUE(AllColour(image, tail0.translated(0, H()), kCaretLine));
    EXPECT_TRUE(AllColour(image, tail0.translated(0, 3 * H()), kWhite));
    // Behind the characters too: the top pixel row of each cell is background.
    EXPECT_TRUE(AllColour(image, QRect(G() + 2 * W(), H(), 2, 1), kCaretLine));
    // The caret itself: two pixels at its cell's left, inverted.
    EXPECT_TRUE(view.IsCaretShown());
    const QRect caret = view.CaretRect();
    EXPECT_EQ(caret, QRect(G() + W(), H(), 2, H()));

    m_buffer->SetReadOnly(true);
    view.RefreshCaret();
    image = Render();
    EXPECT_FALSE(view.IsCaretShown());
    EXPECT_TRUE(AllColour(image, tail0.translated(0, H()), kWhite));
    EXPECT_TRUE(AllColour(image, QRect(G() + W(), H(), 2, 1), kWhite));
}

TEST_F(TextViewPaint, SelectionUsesItsBackgroundAndInvertsTheTextColour)
{
    CCorlaTextView& view = Open({"HHHHHH", "x"}, 4, 20);
    view.PlaceCaret({0, 1}, false);
    view.SetSelectionRange({1, 0}, {3, 0});
    const QColor active = view.UiColor(3);
    QImage image = Render();
    struct CellCase
    {
        int column;
        bool selected;
    };
    for (const CellCase c :
        {CellCase {0, false}, CellCase {1, true}, CellCase {2, true}, CellCase {3, false}}) {
        SCOPED_TRACE(c.column);
        const QRect cell = Cell(0, c.column);
        EXPECT_EQ(image.pixelColor(cell.topLeft()), c.selected ? active : kWhite);
        EXPECT_GT(CountColour(image, cell, c.selected ? kInverted : kText), 0);
        EXPECT_EQ(CountColour(image, cell, c.selected ? kText : kInverted), 0);
    }

    // Without inversion the selected text is black.
    WriteSettings("[Editor]\nInvertColorsOnSelection=0\n");
    view.LoadSettings();
    image = Render();
    EXPECT_GT(CountColour(image, Cell(0, 1), QColor(0, 0, 0)), 0);
    EXPECT_EQ(CountColour(image, Cell(0, 1), kInverted), 0);
}

TEST_F(TextViewPaint, UnfocusedSelectionTakesTheInactiveColourOrDisappears)
{
    CCorlaTextView& view = Open({"HHHH", "", "x"}, 3, 20, false);
    view.PlaceCaret({0, 2}, false);
    view.SetSelectionRange({0, 0}, {0, 2}); // with both line breaks
    const QColor inactive = view.UiColor(4);
    EXPECT_NE(inactive, view.UiColor(3));
    QImage image = Render();
    EXPECT_EQ(image.pixelColor(Cell(0, 0).topLeft()), inactive);
    EXPECT_TRUE(AllColour(image, Cell(0, 4), inactive));
    EXPECT_TRUE(AllColour(image, Cell(1, 0), inactive));

    WriteSettings("[Editor]\nShowInactiveSelection=0\n");
    view.LoadSettings();
    image = Render();
    EXPECT_EQ(image.pixelColor(Cell(0, 0).topLeft()), kWhite);
    EXPECT_EQ(CountColour(image, Cell(0, 0), kInverted), 0);
    // The line-end cells hide with the rest of the selection.
    EXPECT_TRUE(AllColour(image, Cell(0, 4), kWhite));
    EXPECT_TRUE(AllColour(image, Cell(1, 0), kWhite));
}

TEST_F(TextViewPaint, SelectedLineBreaksShowOneCellExceptOnTheSelectionsEnds)
{
    CCorlaTextView& view = Open({"", "ab", "", "", "cd"}, 6, 20);
    view.PlaceCaret({0, 4}, false);
    view.SetSelectionRange({0, 0}, {0, 3});
    const QColor s = view.UiColor(3);
    const QImage image = Render();
    // Row 0: an empty line at the selection's start: no cell. Row 1: after "ab". Row 2: an
    // empty line inside. Row 3: the selection's end.
    EXPECT_EQ(image.pixelColor(Cell(0, 0).topLeft()), kWhite);
    EXPECT_TRUE(AllColour(image, Cell(1, 2), s));
    EXPECT_EQ(image.pixelColor(Cell(1, 3).topLeft()), kWhite);
    EXPECT_TRUE(AllColour(image, Cell(2, 0), s));
    EXPECT_EQ(image.pixelColor(Cell(2, 1).topLeft()), kWhite);
    EXPECT_EQ(image.pixelColor(Cell(3, 0).topLeft()), kWhite);

    WriteSettings("[Editor]\nDrawWhitespaces=0\n");
    view.LoadSettings();
    const QImage plain = Render();
    EXPECT_EQ(plain.pixelColor(Cell(1, 2).topLeft()), kWhite);
    EXPECT_EQ(plain.pixelColor(Cell(2, 0).topLeft()), kWhite);
}

TEST_F(TextViewPaint, ScrolledPastAShortLineShowsOnlyBackground)
{
    CCorlaTextView& view = Open({"abc", std::string(80, 'x'), "", "z"}, 5, 20);
    view.PlaceCaret({0, 3}, false);
    view.SetSelectionRange({0, 0}, {0, 3});
    view.ScrollToFirstColumn(10, true, true);
    ASSERT_EQ(view.GetFirstColumn(), 10);
    const QImage image = Render();
    const QRect textArea(G(), 0, 20 * W(), H());
    EXPECT_TRUE(AllColour(image, textArea, kWhite)); // "abc" ends left of column 10
    EXPECT_TRUE(AllColour(image, textArea.translated(0, 2 * H()), kWhite)); // empty line
}

TEST_F(TextViewPaint, TabsReachTheSameStopWhenASegmentStartsMidLine)
{
    CCorlaTextView& view = Open({"ab\tHc", "ab\tHc", ""}, 3, 20, false);
    view.PlaceCaret({0, 2}, false);
    view.SetSelectionRange({1, 1}, {2, 1}); // splits row 1 before and after "b"
    const QImage image = Render();
    const QRect whole(G() + 4 * W(), 0, 2 * W(), H());
    EXPECT_TRUE(SamePixels(image, whole, whole.translated(0, H())));
    EXPECT_GT(CountColour(image, whole, kText), 0);
}

TEST_F(TextViewPaint, ZeroByteIsDrawnAsTheOneFCharacter)
{
    std::string zero = "a?b";
    zero[1] = '\0';
    std::string oneF = "a?b";
    oneF[1] = '\x1F';
    std::string other = "a?b";
    other[1] = '\x05';
    CCorlaTextView& view = Open({zero, oneF, other, "a b", ""}, 5, 20, false);
    view.PlaceCaret({0, 4}, false);
    ASSERT_EQ(view.LineLength(0), 3);
    const QImage image = Render();
    const QRect row0(G(), 0, 3 * W(), H());
    EXPECT_TRUE(SamePixels(image, row0, row0.translated(0, H())));
    EXPECT_TRUE(SamePixels(image, row0, row0.translated(0, 2 * H())));
    // The 0x1F cell is not blank like a space.
    EXPECT_FALSE(SamePixels(image, row0, row0.translated(0, 3 * H())));
    EXPECT_FALSE(AllColour(image, Cell(1, 1), kWhite));
}

TEST_F(TextViewPaint, BracketPairIsDrawnInBlackBold)
{
    // Read-only: no caret and no caret line, so that only the brackets differ.
    CCorlaTextView& view = Open({"a(b)c", "(x", "(x"}, 3, 20, false);
    m_buffer->SetReadOnly(true);
    view.PlaceCaret({2, 0}, true);
    ASSERT_EQ(view.BracketPosition(1), (CTextPos {3, 0}));
    const QImage image = Render();
    const QColor black(0, 0, 0);
    EXPECT_GT(CountColour(image, Cell(0, 1), black), 0);
    EXPECT_GT(CountColour(image, Cell(0, 3), black), 0);
    EXPECT_EQ(CountColour(image, Cell(0, 2), black), 0);
    // An unmatched bracket is drawn as normal text.
    view.PlaceCaret({1, 1}, true);
    const QImage unmatched = Render();
    EXPECT_EQ(CountColour(unmatched, Cell(1, 0), black), 0);
    EXPECT_TRUE(SamePixels(unmatched, Cell(1, 0), Cell(2, 0)));
    EXPECT_FALSE(SamePixels(image, Cell(0, 1), Cell(2, 0)));
}

TEST_F(TextViewPaint, ThePaintEventShowsTheComposedRows)
{
    CCorlaTextView& view = Open({"one", "two"}, 4, 20, false);
    view.SetSelectionRange({1, 0}, {2, 1});
    const QImage composed = Render();
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), composed.size());
    EXPECT_EQ(shown, composed);
}

} // namespace
} // namespace corla::test
