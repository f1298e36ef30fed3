#pragma once

#include "view/RowPainter.h"

namespace corla {

class CCorlaTextView;

/// The red line under the misspelt words of a row: a decoration of the view's row painter that
/// asks the view for the row's marks (cached per line, so a repaint asks the dictionary
/// nothing). UI thread only.
class CSpellUnderline final : public IRowDecoration
{
public:
    explicit CSpellUnderline(CCorlaTextView& view)
        : m_view(view)
    { }

    void DecorateRow(
        QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row) override;

private:
    CCorlaTextView& m_view;
};

} // namespace corla
