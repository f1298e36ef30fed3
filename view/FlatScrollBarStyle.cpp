/*
 * Paints scroll bars as flat colour fills and passes other controls and metrics on to a base style
 * created for this proxy alone. The drawing asks subControlRect where the buttons and the thumb
 * lie and then fills those rectangles, so what is seen matches where the mouse hits. The hot
 * tracking choice is fixed at construction and affects nothing but the colours picked for the
 * active part.
 */
#include "view/FlatScrollBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace corla {

namespace {

QStyle* BaseStyle()
{
    // A proxy owns its base style; a style of our own keeps the application's untouched.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    // The factory returns null for a name it cannot create, for example that of a custom style
    // class; Fusion is built into Qt and steps in then.
    return base != nullptr ? base : QStyleFactory::create(QStringLiteral("Fusion"));
}

} // namespace

CFlatScrollBarStyle::CFlatScrollBarStyle(bool hotTracking)
    : QProxyStyle(BaseStyle())
    , m_hotTracking(hotTracking)
{ }

int CFlatScrollBarStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent) {
        return 16;
    }
    // The thumb shrinks as the scroll range grows; this floor keeps it large enough to grab.
    if (metric == PM_ScrollBarSliderMin) {
        return 16;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CFlatScrollBarStyle::drawComplexControl(ComplexControl control,
    const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool enabled = (bar->state & State_Enabled) != 0;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool sunken = (bar->state & State_Sunken) != 0;
    const bool over = (bar->state & State_MouseOver) != 0;
    // The colour of a part: pressed, under the mouse (hot tracking only) or at rest.
    auto partColour = [&](SubControl part, QColor rest, QColor hot, QColor pressed) {
        // With tracking, pressing the thumb takes its fill from 200 to 120; without it, to 154, so
        // a press shows in either mode.
        if (!enabled || (bar->activeSubControls & part) == 0) {
            return rest;
        }
        if (sunken) {
            return m_hotTracking ? pressed : hot;
        }
        return m_hotTracking && over ? hot : rest;
    };

    painter->save();
    painter->fillRect(bar->rect, QColor(240, 240, 240));

    struct CButton
    {
        SubControl part;
        PrimitiveElement arrow;
    };
    const CButton buttons[] = {
        {SC_ScrollBarSubLine, horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp},
        {SC_ScrollBarAddLine, horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown},
    };
    for (const CButton& button : buttons) {
        const QRect rect = subControlRect(CC_ScrollBar, bar, button.part, widget);
        if (rect.isEmpty()) {
            continue;
        }
        painter->fillRect(rect,
            partColour(
                button.part, QColor(228, 228, 228), QColor(200, 200, 200), QColor(154, 154, 154)));
        // Copying into the base class drops the slider fields an arrow does not need. The pressed
        // and hover flags are cleared so that the base style adds no look of its own over the
        // fill.
        QStyleOption arrow = *bar;
        arrow.rect = rect.adjusted(3, 3, -3, -3);
        arrow.state &= ~(State_Sunken | State_MouseOver);
        arrow.palette.setColor(
            QPalette::ButtonText, enabled ? QColor(80, 80, 80) : QColor(176, 176, 176));
        proxy()->drawPrimitive(button.arrow, &arrow, painter, widget);
    }

    // With minimum equal to maximum there is nothing to scroll, and the bar shows no thumb.
    if (enabled && bar->maximum > bar->minimum) {
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        painter->fillRect(thumb,
            partColour(SC_ScrollBarSlider, QColor(200, 200, 200), QColor(154, 154, 154),
                QColor(120, 120, 120)));
    }
    painter->restore();
}

} // namespace corla
