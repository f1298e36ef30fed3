#include "view/RowPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corla::test {
namespace {

// Rows painted with one call per colour must equal rows painted run after run, pixel for
// pixel: the painter fills a row's backgrounds first and draws its text by colour only where
// that cannot show.
class RowPainterPixels : public ::testing::Test
{
protected:
    RowPainterPixels()
    {
        CFontDescription description;
        description.height = 15;
        m_font = std::make_unique<CScreenFont>(description);
        description.height = 16;
        description.weight = 700;
        m_bold = std::make_unique<CScreenFont>(description);
        // Every class its own text colour; the comment and string classes their own
        // backgrounds too, one of them equal to the row's.
        for (int i = 0; i < kClassColourCount; ++i) {
            m_colours[static_cast<size_t>(i)] = {
                QColor(20 * i, 255 - 15 * i, (70 * i) % 256), QColor(255, 255, 255)};
        }
        m_colours[3].background = QColor(255, 250, 200);
        m_colours[5].background = QColor(230, 230, 255);
        m_colours[6] = m_colours[1]; // two classes of one colour
        m_style.charWidth = m_font->CharWidth();
        m_style.font = m_font.get();
        m_style.boldFont = m_bold.get();
        m_style.classColours = &m_colours;
        m_style.ui = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(60, 60, 60),
            QColor(50, 100, 200), QColor(128, 128, 128), QColor(), QColor(200, 255, 255),
            QColor(0, 0, 0), QColor(191, 191, 191), QColor(172, 166, 155), QColor(240, 240, 240)};
        m_style.focused = true;
    }

    /// The row as the view composes it: gutter, then the text area of `columns` cells.
    QImage Paint(const CRowStyle& style, const CRowContent& row, int columns = 40)
    {
        const int gutter = 40;
        const int h = m_font->Height();
        QImage image(gutter + columns * style.charWidth, h, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        QPainter dc(&image);
        m_painter.PaintGutter(dc, QRect(0, 0, gutter, h), style, row.line, false);
        m_painter.PaintLine(dc, QRect(gutter, 0, image.width() - gutter, h), style, row);
        return image;
    }

    /// Paints `row` both ways and compares.
    void ExpectSamePixels(const CRowStyle& style, const CRowContent& row, int columns = 40)
    {
        CRowStyle separate = style;
        separate.oneCallPerColour = false;
        CRowStyle batched = style;
        batched.oneCallPerColour = true;
        const QImage reference = Paint(separate, row, columns);
        const QImage image = Paint(batched, row, columns);
        ASSERT_EQ(image.size(), reference.size());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ASSERT_EQ(image.pixel(x, y), reference.pixel(x, y)) << "at " << x << ", " << y;
            }
        }
    }

    std::unique_ptr<CScreenFont> m_font;
    std::unique_ptr<CScreenFont> m_bold;
    CClassColourTable m_colours {};
    CRowStyle m_style;
    CRowPainter m_painter;
};

TEST_F(RowPainterPixels, TheDefaultFaceKeepsItsLettersInTheirCells)
{
    // Otherwise no row below would take the one-call path and the comparisons prove nothing.
    for (unsigned char ch = 0x21; ch < 0x7F; ++ch) {
        EXPECT_TRUE(m_font->InkStaysInCell(ch)) << static_cast<int>(ch);
    }
}

TEST_F(RowPainterPixels, RowsWithRunsSelectionTabsAndBracketsMatchRunAfterRun)
{
    // 0         1         2         3         4
    // 01234567890123456789012345678901234567890123456
    const std::string text = "if (x[1] > 0)\t{ return \"a\tb\"; } // end \x01 of it";
    const std::vector<CLineRun> runs = {{0, 2}, {2, 1}, {6, 4}, {7, 1}, {11, 4}, {12, 1}, {14, 6},
        {16, 2}, {22, 1}, {23, 5}, {28, 1}, {32, 3}, {38, 3}, {40, 7}};
    struct CCase
    {
        const char* what;
        CTextPos selStart;
        CTextPos selEnd;
        bool caretLine;
        int firstColumn;
        bool focused;
        bool invert;
        int columns;
    };
    const CCase cases[] = {
        {"no selection", {0, 0}, {0, 0}, false, 0, true, true, 60},
        {"selection inside runs", {4, 0}, {25, 0}, false, 0, true, true, 60},
        {"selection from another line over the line end", {3, 0}, {0, 1}, false, 0, true, false,
            60},
        {"caret line", {9, 0}, {9, 0}, true, 0, true, true, 60},
        {"scrolled into the tab, unfocused", {0, 0}, {30, 0}, false, 15, false, true, 60},
        {"cut at the right edge", {20, 0}, {44, 0}, false, 0, true, true, 20},
        {"scrolled past the text", {0, 0}, {0, 1}, false, 70, true, true, 20},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CRowStyle style = m_style;
        style.firstColumn = c.firstColumn;
        style.focused = c.focused;
        style.invertColorsOnSelection = c.invert;
        CRowContent row;
        row.line = 0;
        row.text = text;
        row.runs = runs;
        row.selStart = c.selStart;
        row.selEnd = c.selEnd;
        row.caretLine = c.caretLine;
        row.displayWidth = 54;
        row.brackets = {CTextPos {5, 0}, CTextPos {7, 0}};
        row.bracketColumns = {5, 7};
        ExpectSamePixels(style, row, c.columns);
    }
}

TEST_F(RowPainterPixels, RowsWithoutRunsAndWithRunsPastTheTextMatchToo)
{
    const std::string text = "\tplain text with\ta tab";
    const std::vector<CLineRun> none;
    const std::vector<CLineRun> past = {{3, 2}, {80, 3}, {90, 4}};
    for (const std::vector<CLineRun>* runs : {&none, &past}) {
        CRowContent row;
        row.line = 7;
        row.text = text;
        row.runs = *runs;
        row.selStart = {10, 7};
        row.selEnd = {12, 7};
        ExpectSamePixels(m_style, row);
    }
}

TEST_F(RowPainterPixels, AGlyphReachingOutOfItsCellIsDrawnRunAfterRun)
{
    // The face's wide Cyrillic capitals (Windows-1251 0x80 to 0x8F) are the likeliest to
    // reach into the next cell; the row must look the same whichever they are.
    std::string text = "ab";
    bool reachesOut = false;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        text.push_back(static_cast<char>(byte));
        reachesOut = reachesOut || !m_font->InkStaysInCell(static_cast<unsigned char>(byte));
    }
    if (!reachesOut) {
        GTEST_SKIP() << "no glyph of this face reaches out of its cell";
    }
    std::vector<CLineRun> runs;
    for (int i = 0; i < static_cast<int>(text.size()); i += 2) {
        runs.push_back({i, 1 + (i / 2) % 5});
    }
    CRowContent row;
    row.line = 0;
    row.text = text;
    row.runs = runs;
    row.selStart = {3, 0};
    row.selEnd = {9, 0};
    ExpectSamePixels(m_style, row, 140);
}

} // namespace
} // namespace corla::test
