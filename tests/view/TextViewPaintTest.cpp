#include "ViewFixture.h"

#include <QImage>

#include <cmath>
#include <map>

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
    /// The contrast ratio of two colours by their relative luminance (1 to 21).
    static double ContrastRatio(QColor a, QColor b)
    {
        auto luminance = [](QColor c) {
            auto part = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * part(c.redF()) + 0.7152 * part(c.greenF()) + 0.0722 * part(c.blueF());
        };
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
    const QColor gutter = view.UiColor(UiColour::Gutter);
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

TEST_F(TextViewPaint, AtRatioTwoRowsAreDrawnAtTheScreensPixelsInProportion)
{
    CCorlaTextView& view = Open({"Whiskey Жщ", "x"}, 4, 20);
    view.SetSelectionRange({1, 0}, {4, 0});
    const QImage one = Render();
    QImage two;
    view.RenderRows(two, 2);
    ASSERT_EQ(two.size(), one.size() * 2);
    // The columns of a colour along a row of pixels.
    const auto columns = [](const QImage& image, int y, QColor colour) {
        std::vector<int> found;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                found.push_back(x);
            }
        }
        return found;
    };
    // The gutter's separators land on exactly twice their places, two pixels wide (none
    // vanishes); the selection spans twice its cells.
    std::vector<int> doubled;
    for (const int x : columns(one, 1, view.UiColor(UiColour::GutterLines))) {
        doubled.push_back(2 * x);
        doubled.push_back(2 * x + 1);
    }
    ASSERT_EQ(doubled.size(), 4u);
    EXPECT_EQ(columns(two, 2, view.UiColor(UiColour::GutterLines)), doubled);
    EXPECT_EQ(columns(two, 3, view.UiColor(UiColour::GutterLines)), doubled);
    const std::vector<int> selected = columns(two, 2, view.UiColor(UiColour::Selection));
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front(), 2 * Cell(0, 1).left());
    EXPECT_EQ(selected.back(), 2 * Cell(0, 4).left() - 1);
    // The letters are drawn at the finer pixels, not enlarged: an enlargement would make
    // every two-by-two block of one colour.
    int fine = 0;
    const QRect text(2 * G(), 0, 2 * 10 * W(), 2 * H());
    for (int y = text.top(); y < text.bottom(); y += 2) {
        for (int x = text.left(); x < text.right(); x += 2) {
            const QRgb p = two.pixel(x, y);
            fine +=
                p != two.pixel(x + 1, y) || p != two.pixel(x, y + 1) || p != two.pixel(x + 1, y + 1)
                ? 1
                : 0;
        }
    }
    EXPECT_GT(fine, 40);
}

TEST_F(TextViewPaint, SelectionUsesItsBackgroundAndInvertsTheTextColour)
{
    CCorlaTextView& view = Open({"HHHHHH", "x"}, 4, 20);
    view.PlaceCaret({0, 1}, false);
    view.SetSelectionRange({1, 0}, {3, 0});
    const QColor active = view.UiColor(UiColour::Selection);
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
    const QColor inactive = view.UiColor(UiColour::InactiveSelection);
    EXPECT_NE(inactive, view.UiColor(UiColour::Selection));
    // The default text in inverted colours stays legible on the inactive background, as it
    // does on the active one.
    EXPECT_GE(ContrastRatio(kInverted, inactive), 1.8);
    EXPECT_GE(ContrastRatio(kInverted, view.UiColor(UiColour::Selection)), 1.8);
    QImage image = Render();
    EXPECT_EQ(image.pixelColor(Cell(0, 0).topLeft()), inactive);
    EXPECT_GT(CountColour(image, Cell(0, 0), kInverted), 0);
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
    const QColor s = view.UiColor(UiColour::Selection);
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

// Scrolled right by any number of columns, inside a tab or not, a line with tabs shows the
// same cells as the same line with its tabs written out as spaces.
TEST_F(TextViewPaint, ScrolledLineWithTabsShowsTheCellsOfItsExpansion)
{
    std::string tabs;
    for (int i = 0; i < 30; ++i) {
        tabs += "a\tbc\t\tdef\tH" + std::to_string(i);
    }
    std::string spaces;
    for (const char ch : tabs) {
        if (ch == '\t') {
            spaces.append(4 - spaces.size() % 4, ' ');
        } else {
            spaces.push_back(ch);
        }
    }
    CCorlaTextView& view = Open({tabs, spaces, ""}, 3, 20, false);
    view.PlaceCaret({0, 2}, false);
    const QRect textArea(G(), 0, 20 * W(), H());
    for (const int first : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 37, 100, 301}) {
        SCOPED_TRACE(first);
        view.ScrollToFirstColumn(first, true, true);
        ASSERT_EQ(view.GetFirstColumn(), first);
        const QImage image = Render();
        EXPECT_TRUE(SamePixels(image, textArea, textArea.translated(0, H())));
        EXPECT_GT(CountColour(image, textArea, kText), 0);
    }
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

namespace corla::test {
namespace {

/// Colours characters 2 and 3 of every line in class 9; each line's end state is the
/// previous one plus 1, so the state of line L is L + 1 when parsed from the top.
class CRunView : public CCorlaTextView
{
public:
    unsigned ParseLineColours(
        unsigned startState, int line, CLineRun* runs, int capacity, int& runCount) override
    {
        ++(runs != nullptr ? paintCalls : stateCalls);
        if (runs != nullptr) {
            capacities[line] = capacity;
        }
        runCount = 0;
        if (runs != nullptr && capacity >= 2) {
            runs[0] = {2, 9};
            runs[1] = {4, 1};
            runCount = 2;
        }
        return startState + 1;
    }
    bool LineStatesMatter() override { return true; } // states without a scheme
    void ParseLineStates(unsigned startState, int first, int count, int* states) override
    {
        ParseLineStatesOneByOne(startState, first, count, states);
    }
    int paintCalls = 0;
    int stateCalls = 0;
    std::map<int, int> capacities; // the room for runs each painted line was given
};

class TextViewRuns : public TextViewPaint
{ };

TEST_F(TextViewRuns, RunsTakeTheirClassColoursExceptTheBackgroundOnTheCaretLine)
{
    Open({""}, 4, 20, false);
    auto* view = new CRunView;
    m_view.reset(view);
    m_buffer->InsertText(nullptr, {0, 0}, "HHHHHH\r\nHHHHHH\r\nx", UndoAction::Typing);
    view->AttachBuffer(m_buffer.get());
    view->SetClassColours(9, {QColor(0, 0, 255), QColor(255, 255, 0)});
    view->show();
    SetViewportCells(4, 20);
    view->clearFocus();
    view->PlaceCaret({0, 1}, false);
    const QImage image = Render();
    const QColor yellow(255, 255, 0);
    const QColor blue(0, 0, 255);
    // Row 0: normal, then class 9 on cells 2 and 3, then normal again.
    EXPECT_EQ(image.pixelColor(Cell(0, 1).topLeft()), kWhite);
    EXPECT_GT(CountColour(image, Cell(0, 1), kText), 0);
    for (int column : {2, 3}) {
        EXPECT_EQ(image.pixelColor(Cell(0, column).topLeft()), yellow);
        EXPECT_GT(CountColour(image, Cell(0, column), blue), 0);
    }
    EXPECT_EQ(image.pixelColor(Cell(0, 4).topLeft()), kWhite);
    // Row 1 is the caret's line: the run's text colour, the row's background.
    EXPECT_EQ(image.pixelColor(Cell(1, 2).topLeft()), kCaretLine);
    EXPECT_GT(CountColour(image, Cell(1, 2), blue), 0);
}

TEST_F(TextViewRuns, EndStatesAreCachedAndForgottenFromAChangedLineOn)
{
    Open({""}, 3, 20, false);
    auto* view = new CRunView;
    m_view.reset(view);
    m_buffer->InsertText(
        nullptr, {0, 0}, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh", UndoAction::Typing);
    view->AttachBuffer(m_buffer.get());
    view->show();
    SetViewportCells(3, 20);
    // Showing painted rows 0 to 2, which wrote their end states.
    EXPECT_EQ(view->GetLineEndState(2), 3u);
    view->ScrollToTopLine(5, true, true);
    view->PlaceCaret({0, 6}, false);
    view->paintCalls = view->stateCalls = 0;
    Render();
    // Rows 5 to 7 are painted with runs; lines 3 and 4 are parsed once for their state.
    EXPECT_EQ(view->paintCalls, 3);
    EXPECT_EQ(view->stateCalls, 2);
    EXPECT_EQ(view->GetLineEndState(7), 8u);
    Render();
    EXPECT_EQ(view->stateCalls, 2);

    view->stateCalls = 0;
    m_buffer->InsertText(nullptr, {0, 2}, "x", UndoAction::Typing);
    EXPECT_EQ(view->GetLineEndState(4), 5u);
    EXPECT_EQ(view->stateCalls, 3); // lines 2, 3 and 4
    EXPECT_EQ(view->GetLineEndState(-1), 0u);
}

// Without a scheme every state is 0: the state of a far line costs no walk over the lines above.
TEST_F(TextViewRuns, WithoutASchemeNoLineIsParsedForItsState)
{
    Open({""}, 3, 20, false);
    struct CCountingView : CCorlaTextView
    {
        unsigned ParseLineColours(
            unsigned startState, int line, CLineRun* runs, int capacity, int& runCount) override
        {
            calls += runs == nullptr ? 1 : 0;
            return CCorlaTextView::ParseLineColours(startState, line, runs, capacity, runCount);
        }
        int calls = 0;
    };
    auto* view = new CCountingView;
    m_view.reset(view);
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "/* open\r\n";
    }
    m_buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
    view->AttachBuffer(m_buffer.get());
    ASSERT_EQ(view->Scheme().IsLoaded(), false);
    EXPECT_EQ(view->GetLineEndState(1999), 0u);
    EXPECT_EQ(view->GetLineEndState(2000), 0u);
    EXPECT_EQ(view->calls, 0);
}

// Room for three runs per character, up to a bound: a line of megabytes does not ask for
// gigabytes of runs, and its first runs still show.
TEST_F(TextViewRuns, RoomForRunsIsBoundedOnHugeLines)
{
    m_view.reset();
    CBufferTuning tuning;
    tuning.maxLineLength = 8'000'000; // as a loaded file may hold
    m_buffer = std::make_unique<CCorlaTextBuffer>(tuning);
    m_buffer->InitNew(0);
    ASSERT_TRUE(m_buffer->InsertText(
        nullptr, {0, 0}, "HHHHH\r\n" + std::string(4'000'000, 'H'), UndoAction::Typing));
    ASSERT_EQ(m_buffer->GetLineLength(1), 4'000'000);
    auto* view = new CRunView;
    m_view.reset(view);
    view->AttachBuffer(m_buffer.get());
    view->SetClassColours(9, {QColor(0, 0, 255), QColor(255, 255, 0)});
    view->show();
    SetViewportCells(3, 20);
    view->PlaceCaret({0, 0}, false);
    const QImage image = Render();
    ASSERT_EQ(view->capacities.count(0), 1u);
    ASSERT_EQ(view->capacities.count(1), 1u);
    EXPECT_EQ(view->capacities[0], 15);
    EXPECT_GE(view->capacities[1], 3 * 65536);
    EXPECT_LE(view->capacities[1], 3 * 1'000'000);
    EXPECT_EQ(image.pixelColor(Cell(1, 2).topLeft()), QColor(255, 255, 0));
}

} // namespace
} // namespace corla::test
