/*
 * Underlines a row's marks in red, walking the text once to find the shown index range to ask the
 * view about and again to turn mark ends into pixels.
 */
#include "view/SpellUnderline.h"

#include "view/CorlaTextView.h"

#include <QPainter>

#include <algorithm>

namespace corla {

void CSpellUnderline::DecorateRow(
    QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row)
{
    if (row.line < 0 || row.text.empty() || m_view.GetSpeller() == nullptr) {
        return;
    }
    const std::string_view text = row.text;
    const int tab = std::max(1, style.tabSize);
    const int cw = std::max(1, style.charWidth);
    const int lastColumn = style.firstColumn + rect.width() / cw + 1;
    // Columns expand tabs; a single walk gives the shown index range and then each mark's edges.
    auto columnAfter = [&](int column, int index) {
        // A tab runs to the next multiple of the tab size: with size 4, one at column 5 ends at 5
        // + 4 - 1 = 8.
        return text[static_cast<size_t>(index)] == '\t' ? column + tab - column % tab : column + 1;
    };
    int firstIndex = 0;
    int lastIndex = 0;
    {
        int column = 0;
        const int size = static_cast<int>(text.size());
        int i = 0;
        // A tab straddling the left edge stays in the range, since it ends past the first column.
        for (; i < size && columnAfter(column, i) <= style.firstColumn; ++i) {
            column = columnAfter(column, i);
        }
        firstIndex = i;
        for (; i < size && column <= lastColumn; ++i) {
            column = columnAfter(column, i);
        }
        lastIndex = i;
    }
    const std::span<const CSpellSegment> marks =
        m_view.SpellMarks(row.line, text, firstIndex, lastIndex + 1);
    if (marks.empty()) {
        return;
    }
    const int y = rect.bottom();
    dc.setPen(QPen(QColor(255, 0, 0), 1));
    int column = 0;
    int index = 0;
    // The walk only moves forward, carrying on from mark to mark, so marks must come in text order
    // and end within the text.
    auto columnOf = [&](int target) {
        for (; index < target; ++index) {
            column = columnAfter(column, index);
        }
        return column;
    };
    for (const CSpellSegment& mark : marks) {
        const int x1 = CRowPainter::CellLeft(rect, style, columnOf(mark.start));
        const int x2 = CRowPainter::CellLeft(rect, style, columnOf(mark.end));
        if (x2 > x1) {
            // x2 is one pixel past the mark, and drawLine includes its end point.
            dc.drawLine(x1, y, x2 - 1, y);
        }
    }
}

} // namespace corla
