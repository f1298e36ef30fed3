#pragma once

#include "view/RowPainter.h"

namespace corla {

/// The red line under the misspelt segments a row brings (CRowContent::misspelt): a
/// decoration of the row painter that draws from the row alone.
class CSpellUnderline final : public IRowDecoration
{
public:
    void DecorateRow(
        QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row) override;
};

} // namespace corla
