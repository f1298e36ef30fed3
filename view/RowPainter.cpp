#include "view/RowPainter.h"

#include "platform/Assert.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace corla {

void CRowPainter::AddDecoration(IRowDecoration* decoration)
{
    // Decorations draw in the order they were added, and a second registration would draw one
    // twice. The list holds plain pointers, so a decoration has to be removed before it is
    // destroyed.
    if (decoration != nullptr
        && std::find(m_decorations.begin(), m_decorations.end(), decoration)
            == m_decorations.end()) {
        m_decorations.push_back(decoration);
    }
}

void CRowPainter::RemoveDecoration(IRowDecoration* decoration)
{
    std::erase(m_decorations, decoration);
}

void CRowPainter::PaintGutter(
    QPainter& dc, const QRect& rect, const CRowStyle& style, int line, bool marked)
{
    dc.setClipping(false);
    const int w = rect.width();
    const int h = rect.height();
    if (!style.showGutter) {
        dc.fillRect(rect, style.Ui(UiColour::RowBackground));
        return;
    }
    dc.fillRect(QRect(w - 7, 0, 9, h), style.Ui(UiColour::RowBackground));
    dc.fillRect(QRect(0, 0, w - 8, h), style.Ui(UiColour::Gutter));
    // Filled, not stroked: a one-pixel rectangle covers whole device pixels at any ratio,
    // where a stroked line would stand half a pixel off.
    dc.fillRect(QRect(w - 21, 0, 1, h), style.Ui(UiColour::GutterLines));
    dc.fillRect(QRect(w - 8, 0, 1, h), style.Ui(UiColour::GutterLines));
    if (line >= 0 && style.font != nullptr) {
        const std::string number = std::to_string(line + 1);
        const CScreenFont& font = *style.font;
        const int cw = font.CharWidth();
        const int textWidth = static_cast<int>(number.size()) * cw;
        const int x = (w - 20 - textWidth) / 2;
        m_glyphs.clear();
        m_glyphPositions.clear();
        for (size_t i = 0; i < number.size(); ++i) {
            m_glyphs.push_back(font.Glyph(static_cast<unsigned char>(number[i])));
            m_glyphPositions.emplace_back(x + static_cast<int>(i) * cw, font.Ascent());
        }
        dc.setClipRect(QRect(0, 0, std::max(0, w - 20), h));
        DrawGlyphs(dc, font, QColor(0, 0, 0), m_glyphs, m_glyphPositions);
        dc.setClipping(false);
    }
    if (line >= 0 && marked) {
        dc.fillRect(QRect(w - 20, 0, 13, h), style.Ui(UiColour::Bookmark));
    }
}

void CRowPainter::PaintLine(
    QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row)
{
    dc.setClipRect(rect);
    if (row.line < 0) {
        dc.fillRect(rect, style.Ui(UiColour::RowBackground));
        return;
    }
    CORLA_ASSERT(
        style.font != nullptr && style.boldFont != nullptr && style.classColours != nullptr,
        dc.fillRect(rect, style.Ui(UiColour::RowBackground));
        return );
    const int cw = style.charWidth;
    const int h = rect.height();
    const int left = rect.left();
    const int right = rect.right() + 1;
    const int line = row.line;
    const QColor rowBackground =
        style.Ui(row.caretLine ? UiColour::CaretLine : UiColour::RowBackground);
    const QColor selection = style.SelectionColour();
    // A selection hidden while the view has no focus hides its line-end cells too.
    const bool selectionShown = style.SelectionShown();

    const std::string_view text = row.text;
    const int textLength = static_cast<int>(text.size());
    if (textLength == 0) {
        int x = left;
        // An empty line's end stands in column 0, so its selection cell shows just when the view
        // is not scrolled sideways.
        if (style.drawWhitespaces && style.firstColumn == 0 && selectionShown
            && row.IsInsideSelection({0, line})) {
            dc.fillRect(QRect(x, 0, cw, h), selection);
            x += cw;
        }
        dc.fillRect(QRect(x, 0, right - x, h), rowBackground);
        for (IRowDecoration* decoration : m_decorations) {
            decoration->DecorateRow(dc, rect, style, row);
        }
        return;
    }

    // The text and the backgrounds, run after run, then the line-end cells.
    auto drawText = [&] {
        CPen pen;
        pen.font = style.font;
        pen.background = rowBackground;
        auto selectClass = [&](int colourClass) {
            // A colour class outside 0 to 12 takes the nearest valid entry instead of reading past
            // the table.
            const CClassColours& colours =
                (*style.classColours)[static_cast<size_t>(std::clamp(colourClass, 0, 12))];
            pen.text = colours.text;
            // On the caret line the pen keeps the row's background, so that the highlight is not
            // broken up by class backgrounds.
            if (!row.caretLine) {
                pen.background = colours.background;
            }
        };
        // x is where column 0 would stand, which lies left of the text area when scrolled: left
        // 60, 10 columns of 8 pixels off give -20. DrawSegment advances x and column together from
        // here.
        int x = left - cw * style.firstColumn;
        int column = 0;
        // Class 1 colours the text before the first run, or the whole line when there are no runs.
        selectClass(1);
        const std::span<const CLineRun> runs = row.runs;
        const int runCount = static_cast<int>(runs.size());
        if (runCount == 0) {
            DrawSegment(dc, style, row, pen, x, column, rect, 0, textLength);
        } else {
            const int firstStart = std::clamp(runs[0].position, 0, textLength);
            DrawSegment(dc, style, row, pen, x, column, rect, 0, firstStart);
            int drawn = firstStart;
            for (int i = 0; i < runCount; ++i) {
                // The clamps make the pieces follow each other without gap or overlap, even for
                // runs out of order or past the text. With 10 characters and runs at 0, 4 and 12,
                // the pieces are 0 to 4, 4 to 10 and an empty one.
                const int start =
                    std::clamp(runs[static_cast<size_t>(i)].position, drawn, textLength);
                const int end = i + 1 < runCount
                    ? std::clamp(runs[static_cast<size_t>(i + 1)].position, start, textLength)
                    : textLength;
                selectClass(runs[static_cast<size_t>(i)].colour);
                DrawSegment(dc, style, row, pen, x, column, rect, start, end - start);
                drawn = end;
            }
        }
        // When the text ends left of the visible area, x is still below left, and the fill has to
        // begin at the edge.
        int rest = std::max(left, x);
        if (style.drawWhitespaces && row.displayWidth >= style.firstColumn && selectionShown
            && row.IsInsideSelection({textLength, line})) {
            Fill(dc, rest, rest + cw, h, selection);
            rest += cw;
        }
        if (rest < right) {
            Fill(dc, rest, right, h, rowBackground);
        }
    };
    // When every glyph shown keeps inside its cell the order of drawing does not show: the
    // row's backgrounds are gathered and filled first, adjacent ones of one colour as one, then
    // its text with one call per colour, instead of a fill and a text call for every run. A row
    // showing a glyph that reaches out of its cell is drawn again run after run, as the
    // neighbouring cells' fills and glyphs cover its ink in that order only.
    m_gathering = style.oneCallPerColour && style.charWidth >= style.font->CharWidth();
    m_inkOut = false;
    m_fills.clear();
    m_batchCount = 0;
    drawText();
    // The gathering pass has put nothing on the painter yet, so the row can be drawn again from
    // the start; what it gathered is dropped when the next row begins. Without gathering the first
    // pass has already drawn the row, and Flush finds nothing to do.
    if (m_gathering && m_inkOut) {
        m_gathering = false;
        drawText();
    } else {
        Flush(dc, h);
    }
    // The bracket cells below have to draw directly; gathered now, their glyphs would come after
    // the last Flush and not appear.
    m_gathering = false;

    for (IRowDecoration* decoration : m_decorations) {
        decoration->DecorateRow(dc, rect, style, row);
    }

    if (style.bracketHighlighting && row.brackets[0].line >= 0 && row.brackets[1].line >= 0) {
        for (size_t which = 0; which < row.brackets.size(); ++which) {
            const CTextPos bracket = row.brackets[which];
            if (bracket.line != line || bracket.index >= textLength) {
                continue;
            }
            CORLA_ASSERT(bracket.index >= 0, continue);
            int bracketColumn = row.bracketColumns[which];
            int bx = CellLeft(rect, style, bracketColumn);
            // DrawSegment paints the character at the selection's start as selected, so the start
            // counts here as well and the cell keeps the same background.
            const bool selected = selectionShown
                && (row.IsInsideSelection(bracket)
                    || (row.HasSelection() && bracket == row.selStart));
            // Wipes the normal-weight glyph already drawn in this cell, which would otherwise show
            // beneath the bold one.
            dc.fillRect(QRect(bx, 0, cw, h), selected ? selection : rowBackground);
            CPen bold;
            bold.font = style.boldFont;
            bold.text = style.Ui(UiColour::Bracket);
            // The background was filled just above, so DrawPlain must add the glyph alone.
            bold.opaque = false;
            DrawSegment(dc, style, row, bold, bx, bracketColumn, rect, bracket.index, 1);
        }
    }
}

void CRowPainter::DrawSegment(QPainter& dc, const CRowStyle& style, const CRowContent& row,
    CPen& pen, int& x, int& column, const QRect& rect, int start, int length)
{
    // Cuts the segment into the parts before, inside and after the selection. For characters 5 to
    // 14 and a selection from index 8 to 12 on this line, before is 3 and upTo is 7: the pieces
    // are 5 to 7, 8 to 11 and 12 to 14. A line wholly inside gets 0 and the full length. Each
    // DrawPlain call moves x and column on, so the pieces must be drawn from left to right.
    if (length <= 0) {
        return;
    }
    if (!style.SelectionShown()) {
        DrawPlain(dc, style, pen, x, column, rect, row.text, start, length);
        return;
    }
    const int line = row.line;
    const CTextPos selStart = row.selStart;
    const CTextPos selEnd = row.selEnd;
    int before = 0; // characters before the selection's start
    if (line < selStart.line) {
        before = length;
    } else if (line == selStart.line) {
        before = std::clamp(selStart.index - start, 0, length);
    }
    int upTo = 0; // characters before the selection's end
    if (line < selEnd.line) {
        upTo = length;
    } else if (line == selEnd.line) {
        upTo = std::clamp(selEnd.index - start, 0, length);
    }
    // An end that lies before the start gives an empty middle piece rather than a negative length.
    upTo = std::max(upTo, before);

    DrawPlain(dc, style, pen, x, column, rect, row.text, start, before);
    if (before < upTo) {
        // A copy, so that the piece after the selection returns to the run's own colours.
        CPen selected = pen;
        selected.background = style.SelectionColour();
        selected.text = style.invertColorsOnSelection
            ? QColor(255 - pen.text.red(), 255 - pen.text.green(), 255 - pen.text.blue())
            : style.Ui(UiColour::SelectedText);
        DrawPlain(dc, style, selected, x, column, rect, row.text, start + before, upTo - before);
    }
    DrawPlain(dc, style, pen, x, column, rect, row.text, start + upTo, length - upTo);
}

// Expands the characters from the column they stand in (tabs reach the same stops whatever
// the segment), then draws only the cells that can show: from the text area's left edge to
// one past its right edge.
void CRowPainter::DrawPlain(QPainter& dc, const CRowStyle& style, const CPen& pen, int& x,
    int& column, const QRect& rect, std::string_view text, int start, int length)
{
    if (length <= 0) {
        return;
    }
    const int cw = style.charWidth;
    const int right = rect.right() + 1;
    if (x >= right) {
        return; // the row is full; nothing after this can show
    }
    // Cells from x that can show; the expansion stops there, which keeps a long line's
    // paint proportional to the window's width.
    const long long room = (static_cast<long long>(right) - x) / cw + 1;
    // The column is taken modulo this value, so a tab size of 0 must not get through.
    const int tab = std::max(1, style.tabSize);
    const int end = std::min(start + length, static_cast<int>(text.size()));
    // Cells left of the text area (scrolled off) are counted, not expanded: between tabs the
    // characters are stepped over at once.
    const long long hidden = x < rect.left() ? (rect.left() - x) / cw : 0;
    long long cells = 0;
    int i = start;
    while (i < end && cells < hidden) {
        const char* from = text.data() + i;
        const void* nextTab = std::memchr(from, '\t', static_cast<size_t>(end - i));
        const int plain = nextTab != nullptr
            ? static_cast<int>(static_cast<const char*>(nextTab) - from)
            : end - i;
        if (plain > 0) {
            const int step = static_cast<int>(std::min<long long>(plain, hidden - cells));
            i += step;
            cells += step;
            continue;
        }
        // A tab fills up to the next stop: with size 4 at column 6 it takes 4 - 2 = 2 cells and
        // ends at column 8.
        const int spaces = tab - static_cast<int>((column + cells) % tab);
        // With 10 hidden cells, a tab of 4 standing at cell 8 would end at 12. It is left for the
        // expansion, its first two cells fall outside the clip, and skipped stays 8.
        if (cells + spaces > hidden) {
            break; // a tab reaching into the text area is expanded below
        }
        cells += spaces;
        ++i;
    }
    // m_expanded holds the cells from `skipped` on.
    const int skipped = static_cast<int>(cells);
    m_expanded.clear();
    for (; i < end && skipped + static_cast<long long>(m_expanded.size()) < room; ++i) {
        const char ch = text[static_cast<size_t>(i)];
        if (ch == '\t') {
            const int spaces = tab - (column + skipped + static_cast<int>(m_expanded.size())) % tab;
            m_expanded.append(static_cast<size_t>(spaces), ' ');
        } else {
            // Control characters below 0x1F share the glyph of 0x1F and take one cell each, so
            // they stay visible and keep the columns right.
            m_expanded.push_back(static_cast<unsigned char>(ch) < 0x1F ? '\x1F' : ch);
        }
    }
    const int count = skipped + static_cast<int>(m_expanded.size());
    // A tab at the right edge can expand past room, so the drawn cells are limited once more.
    const int shown = static_cast<int>(std::min<long long>(count, room));
    // Text scrolled off entirely draws nothing but still has to advance x and column below.
    if (shown > skipped) {
        if (pen.opaque) {
            Fill(dc, x + skipped * cw, x + shown * cw, rect.height(), pen.background);
        }
        const CScreenFont& font = *pen.font;
        std::vector<quint32>* glyphs = &m_glyphs;
        std::vector<QPointF>* positions = &m_glyphPositions;
        // A batch collects glyphs from many segments and is not cleared here; the member buffers
        // hold a single segment and are drawn at once.
        if (m_gathering) {
            CTextBatch& batch = Batch(pen.text, pen.font);
            glyphs = &batch.glyphs;
            positions = &batch.positions;
        } else {
            m_glyphs.clear();
            m_glyphPositions.clear();
        }
        const qreal baseline = font.Ascent();
        for (int cell = skipped; cell < shown; ++cell) {
            const unsigned char ch =
                static_cast<unsigned char>(m_expanded[static_cast<size_t>(cell - skipped)]);
            // A blank has no ink; its background is already filled.
            if (ch == ' ') {
                continue;
            }
            glyphs->push_back(font.Glyph(ch));
            positions->emplace_back(x + cell * cw, baseline);
            // One glyph reaching out of its cell is enough to make PaintLine draw the whole row
            // again in run order.
            m_inkOut = m_inkOut || !font.InkStaysInCell(ch);
        }
        if (!m_gathering) {
            DrawGlyphs(dc, font, pen.text, m_glyphs, m_glyphPositions);
        }
    }
    if (i < end) {
        // Later segments of the row then return at the check near the top, and PaintLine finds no
        // rest to fill. The column is left behind, which matters no more.
        x = right; // characters were left unexpanded: they all lie past the right edge
    } else {
        x += count * cw;
        column += count;
    }
}

void CRowPainter::Fill(QPainter& dc, int left, int right, int height, const QColor& colour)
{
    if (!m_gathering) {
        dc.fillRect(QRect(left, 0, right - left, height), colour);
        return;
    }
    // Neighbouring pieces of one colour grow into one rectangle: 60 to 100 and 100 to 140 become
    // 60 to 140.
    if (!m_fills.empty() && m_fills.back().right == left && m_fills.back().colour == colour) {
        m_fills.back().right = right;
        return;
    }
    m_fills.push_back({left, right, colour});
}

CRowPainter::CTextBatch& CRowPainter::Batch(const QColor& colour, const CScreenFont* font)
{
    // Entries below m_batchCount belong to the current row. Those beyond it are left from earlier
    // rows and keep their vectors' storage for reuse. The returned reference holds until the next
    // call, which may grow m_batches and move its elements.
    for (size_t i = 0; i < m_batchCount; ++i) {
        CTextBatch& batch = m_batches[i];
        if (batch.font == font && batch.colour == colour) {
            return batch;
        }
    }
    if (m_batchCount == m_batches.size()) {
        m_batches.emplace_back();
    }
    CTextBatch& batch = m_batches[m_batchCount++];
    batch.colour = colour;
    batch.font = font;
    batch.glyphs.clear();
    batch.positions.clear();
    return batch;
}

void CRowPainter::Flush(QPainter& dc, int height)
{
    // The fills go first, as a background drawn later would cover the glyphs.
    for (const CFill& fill : m_fills) {
        dc.fillRect(QRect(fill.left, 0, fill.right - fill.left, height), fill.colour);
    }
    m_fills.clear();
    for (size_t i = 0; i < m_batchCount; ++i) {
        const CTextBatch& batch = m_batches[i];
        DrawGlyphs(dc, *batch.font, batch.colour, batch.glyphs, batch.positions);
    }
    m_batchCount = 0;
}

void CRowPainter::DrawGlyphs(QPainter& dc, const CScreenFont& font, const QColor& colour,
    const std::vector<quint32>& glyphs, const std::vector<QPointF>& positions)
{
    if (glyphs.empty()) {
        return;
    }
    // The font is set again just when it differs from the run's current one, since consecutive
    // calls often share it.
    if (m_run.rawFont() != font.RawFont()) {
        m_run.setRawFont(font.RawFont());
    }
    // setRawData keeps pointers to the arrays instead of copying them, so both vectors must stay
    // alive and unchanged until the run is drawn. The positions are baseline points, and positions
    // needs an entry for each glyph.
    m_run.setRawData(glyphs.data(), positions.data(), static_cast<int>(glyphs.size()));
    dc.setPen(colour);
    dc.drawGlyphRun(QPointF(0, 0), m_run);
}

} // namespace corla
