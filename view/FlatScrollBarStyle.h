#pragma once

#include <QProxyStyle>

namespace corla {

/// The flat scroll bar looks of the text view: plain fills without bevels, arrow buttons at
/// both ends and the thumb between them; with hot tracking the part under the mouse (and the
/// pressed part) is drawn darker. Everything else, the bars' geometry included, comes from the
/// application's style.
class CFlatScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit CFlatScrollBarStyle(bool hotTracking);

    bool HotTracking() const { return m_hotTracking; }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
        QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;

private:
    bool m_hotTracking;
};

} // namespace corla
