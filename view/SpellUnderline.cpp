#include "view/SpellUnderline.h"

#include <QPainter>

#include <algorithm>

namespace corla {

void CSpellUnderline::DecorateRow(
    QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row)
{
    if (row.misspelt.empty()) {
        return;
    }
    const std::string_view text = row.text;
    const int size = static_cast<int>(text.size());
    const int tab = std::max(1, style.tabSize);
    const int y = rect.bottom();
    const QColor red(255, 0, 0);
    // Columns expand tabs: one walk along the line gives each mark's edges in turn.
    int column = 0;
    int index = 0;
    auto columnOf = [&](int target) {
        for (target = std::min(target, size); index < target; ++index) {
            column =
                text[static_cast<size_t>(index)] == '\t' ? column + tab - column % tab : column + 1;
        }
        return column;
    };
    for (const CSpellSegment& mark : row.misspelt) {
        const int x1 = CRowPainter::CellLeft(rect, style, columnOf(mark.start));
        const int x2 = CRowPainter::CellLeft(rect, style, columnOf(mark.end));
        if (x2 > x1) {
            dc.fillRect(QRect(x1, y, x2 - x1, 1), red); // whole device pixels at any ratio
        }
    }
}

} // namespace corla
