/*
 * Keeps the first visible line and column, the pixels on screen and the two scroll bars in step.
 * Bar actions, wheel turns and bar values set from outside become a wanted position, which
 * ScrollToTopLine and ScrollToFirstColumn clamp, store and show by shifting the existing picture.
 * The new position then goes back to the bar, unless it came from the bar's own value.
 * m_settingBars is above zero while the view writes to a bar, so the callbacks this causes are
 * ignored.
 */
#include "view/CorlaTextView.h"
#include "view/FlatScrollBarStyle.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace corla {

// Call this once per view: a second call would connect the handlers again, and each bar action
// would be handled twice.
void CCorlaTextView::SetupScrollBars()
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
        &CCorlaTextView::OnVScrollAction);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
        &CCorlaTextView::OnHScrollAction);
}

// "ScrollbarsAppearance": 0 the application's own bars, 1 flat, 2 flat with hot tracking.
void CCorlaTextView::ApplyScrollbarsAppearance()
{
    const int appearance = m_settings.scrollbarsAppearance;
    const bool hot = appearance >= 2;
    // A new style is built only when there is none yet or the hot flag changes: going from 1 to 2
    // replaces it, while 2 to 3 keeps it, since both count as hot.
    if (appearance >= 1 && (m_barStyle == nullptr || m_barStyle->HotTracking() != hot)) {
        auto fresh = std::make_unique<CFlatScrollBarStyle>(hot);
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            bar->setAttribute(Qt::WA_Hover, hot);
            // setStyle does not take ownership, so m_barStyle has to keep the style alive for as
            // long as the bars use it.
            bar->setStyle(fresh.get());
        }
        m_barStyle = std::move(fresh); // the bars let go of the old one above
    } else if (appearance < 1 && m_barStyle != nullptr) {
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            // A null style returns the bar to the application's style. This has to come before the
            // reset below, or the bars would point at a destroyed object.
            bar->setStyle(nullptr);
        }
        m_barStyle.reset();
    }
}

// Shifts what is already painted, with positive values moving it right and down; Qt schedules
// painting of the uncovered strip. Callers store the new position first, because that painting
// reads it. With textAreaOnly the gutter stays in place, as a sideways scroll needs.
void CCorlaTextView::ScrollWindowContents(int dx, int dy, bool textAreaOnly)
{
    if (!viewport()->isVisible()) {
        return;
    }
    if (textAreaOnly) {
        const int gutter = GutterWidth();
        viewport()->scroll(
            dx, dy, QRect(gutter, 0, viewport()->width() - gutter, viewport()->height()));
    } else {
        viewport()->scroll(dx, dy);
    }
    // The caret's pixels moved with the text.
    m_caretPainted.translate(dx, dy);
}

// Out-of-range lines are accepted and clamped: with 100 lines and 30 visible, the top line stays
// within 0 to 70. Pass updateBar as false when the bar already holds the value.
void CCorlaTextView::ScrollToTopLine(int line, bool immediate, bool updateBar)
{
    const int maxTop = std::max(0, LineCount() - VisibleLineCount());
    const int target = std::clamp(line, 0, maxTop);
    if (target == m_topLine) {
        return;
    }
    const int h = LineHeight();
    if (!m_settings.smoothScroll || immediate) {
        const int old = m_topLine;
        m_topLine = target;
        // Further than a window away nothing of the old picture stays.
        if (std::abs(old - target) < VisibleLineCount()) {
            ScrollWindowContents(0, (old - target) * h, false);
        }
        if (updateBar) {
            UpdateVertScrollBar(true);
        }
    } else {
        // The step is fixed from the whole distance, so far jumps take bigger steps instead of
        // more of them: 20 lines give 20 / 6 + 1 = 4, hence five steps; 60 lines give 11, hence
        // five full steps and a last one of 5.
        const int step = std::abs(m_topLine - target) / 6 + 1;
        // At most seven steps for any distance; the bound is a guard only.
        for (int round = 0; round < 8 && m_topLine != target; ++round) {
            // The min and max shorten the last step so that it lands on the target instead of
            // passing it.
            const int next = m_topLine < target ? std::min(target, m_topLine + step)
                                                : std::max(target, m_topLine - step);
            const int moved = m_topLine - next;
            m_topLine = next;
            // Only the rows that the move uncovered are painted at each step.
            QRect exposed = viewport()->rect();
            if (std::abs(moved) < VisibleLineCount()) {
                ScrollWindowContents(0, moved * h, false);
                const int dy = moved * h;
                // Content that moves down uncovers a strip at the top, content that moves up one
                // at the bottom. Four lines forward at 16 pixels give dy = -64, so the lowest 64
                // pixels are painted.
                exposed = dy > 0 ? QRect(0, 0, exposed.width(), dy)
                                 : QRect(0, exposed.height() + dy, exposed.width(), -dy);
            }
            if (viewport()->isVisible()) {
                // repaint draws at once, which makes each step visible; update would merge all the
                // steps into one later paint.
                viewport()->repaint(exposed);
            }
            if (updateBar) {
                UpdateVertScrollBar(true);
            }
        }
        m_topLine = target;
    }
    viewport()->update();
}

// Works like ScrollToTopLine, counted in columns: a widest line of 120 columns with 80 visible
// allows first columns 0 to 40.
void CCorlaTextView::ScrollToFirstColumn(int column, bool immediate, bool updateBar)
{
    (void)immediate; // there is no smooth horizontal scrolling
    const int maxFirst = std::max(0, WidestLineWidth() - VisibleColumnCount());
    const int target = std::clamp(column, 0, maxFirst);
    if (target == m_firstColumn) {
        return;
    }
    const int old = m_firstColumn;
    m_firstColumn = target;
    if (std::abs(old - target) < VisibleColumnCount()) {
        ScrollWindowContents((old - target) * CharWidth(), 0, true);
    }
    if (updateBar) {
        UpdateHorzScrollBar(true);
    }
    viewport()->update();
}

// setValue calls scrollContentsBy before it returns, so the counter must be raised around it.
// Being a counter, it stays above zero until the outermost of any nested changes has ended.
void CCorlaTextView::SetBarPosition(bool vertical, int pos)
{
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    ++m_settingBars;
    bar->setValue(pos);
    --m_settingBars;
}

void CCorlaTextView::UpdateVertScrollBar(bool positionOnly)
{
    if (positionOnly) {
        m_vertInfo.pos = m_topLine;
        SetBarPosition(true, m_topLine);
        return;
    }
    const int rows = VisibleLineCount();
    const int count = LineCount();
    if (rows >= count && m_topLine != 0) {
        m_topLine = 0;
        viewport()->update();
        RefreshCaret();
    }
    // This record holds the last line itself, while the Qt bar holds the last possible top line:
    // 100 lines with 30 rows give 99 here and a maximum of 70 below.
    m_vertInfo = {0, count - 1, rows, m_topLine};
    QScrollBar* bar = verticalScrollBar();
    // The guard covers setRange too, since a smaller range can change the bar's value by itself.
    ++m_settingBars;
    bar->setRange(0, std::max(0, count - rows));
    bar->setPageStep(std::max(1, rows));
    bar->setSingleStep(1);
    bar->setValue(m_topLine);
    // Shown but disabled when everything fits.
    bar->setEnabled(rows < count);
    --m_settingBars;
}

void CCorlaTextView::UpdateHorzScrollBar(bool positionOnly)
{
    if (positionOnly) {
        m_horzInfo.pos = m_firstColumn;
        SetBarPosition(false, m_firstColumn);
        return;
    }
    const int columns = VisibleColumnCount();
    const int widest = WidestLineWidth();
    if (columns >= widest && m_firstColumn != 0) {
        m_firstColumn = 0;
        viewport()->update();
        RefreshCaret();
    }
    m_horzInfo = {0, widest - 1, columns, m_firstColumn};
    QScrollBar* bar = horizontalScrollBar();
    ++m_settingBars;
    // Hidden (as needed) when the range is empty, that is when every column fits.
    bar->setRange(0, std::max(0, widest - columns));
    bar->setPageStep(std::max(1, columns));
    bar->setSingleStep(1);
    bar->setValue(m_firstColumn);
    --m_settingBars;
}

// Turns a scroll code into a wanted top line without checking its range, because ScrollToTopLine
// clamps it. LineUp at the top asks for -1 and stays at 0. trackPos counts only for the two thumb
// codes.
void CCorlaTextView::OnVScroll(ScrollCode code, int trackPos)
{
    const int rows = VisibleLineCount();
    int top = m_topLine;
    switch (code) {
    case ScrollCode::LineUp:
        top = m_topLine - 1;
        break;
    case ScrollCode::LineDown:
        top = m_topLine + 1;
        break;
    case ScrollCode::PageUp:
        top = m_topLine - rows;
        break;
    case ScrollCode::PageDown:
        top = m_topLine + rows;
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        top = trackPos;
        break;
    case ScrollCode::Top:
        top = 0;
        break;
    case ScrollCode::Bottom:
        // One past the last valid top line, which the clamp brings back: 100 lines with 30 rows
        // give 71, then 70.
        top = LineCount() - rows + 1;
        break;
    case ScrollCode::EndScroll:
        return;
    }
    ScrollToTopLine(top, false, true);
}

// Differs from the vertical handler in ignoring ThumbPosition, so a drag takes effect through
// ThumbTrack alone, and in refreshing the caret afterwards.
void CCorlaTextView::OnHScroll(ScrollCode code, int trackPos)
{
    const int columns = VisibleColumnCount();
    int first = m_firstColumn;
    switch (code) {
    case ScrollCode::LineUp:
        first = m_firstColumn - 1;
        break;
    case ScrollCode::LineDown:
        first = m_firstColumn + 1;
        break;
    case ScrollCode::PageUp:
        first = m_firstColumn - columns;
        break;
    case ScrollCode::PageDown:
        first = m_firstColumn + columns;
        break;
    case ScrollCode::ThumbTrack:
        first = trackPos;
        break;
    case ScrollCode::Top:
        first = 0;
        break;
    case ScrollCode::Bottom:
        first = WidestLineWidth() - columns + 1;
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::EndScroll:
        return;
    }
    ScrollToFirstColumn(first, true, true);
    RefreshCaret();
}

namespace {

// Returns false and leaves code unset for actions without a counterpart, so callers must test the
// result before they read code.
bool ScrollCodeOfAction(int action, ScrollCode& code)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = ScrollCode::LineDown;
        return true;
    case QAbstractSlider::SliderSingleStepSub:
        code = ScrollCode::LineUp;
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        code = ScrollCode::PageDown;
        return true;
    case QAbstractSlider::SliderPageStepSub:
        code = ScrollCode::PageUp;
        return true;
    case QAbstractSlider::SliderToMinimum:
        code = ScrollCode::Top;
        return true;
    case QAbstractSlider::SliderToMaximum:
        code = ScrollCode::Bottom;
        return true;
    case QAbstractSlider::SliderMove:
        code = ScrollCode::ThumbTrack;
        return true;
    default:
        return false;
    }
}

} // namespace

// The bar has already moved its slider for the action; the view decides the position
// instead and hands it back, so that the value the bar then takes is the view's.
void CCorlaTextView::OnVScrollAction(int action)
{
    ScrollCode code;
    QScrollBar* bar = verticalScrollBar();
    if (m_settingBars == 0 && ScrollCodeOfAction(action, code)) {
        OnVScroll(code, bar->sliderPosition());
    }
    // This also runs when the action was not handled, which puts the slider back on the current
    // top line.
    bar->setSliderPosition(m_topLine);
}

void CCorlaTextView::OnHScrollAction(int action)
{
    ScrollCode code;
    QScrollBar* bar = horizontalScrollBar();
    if (m_settingBars == 0 && ScrollCodeOfAction(action, code)) {
        OnHScroll(code, bar->sliderPosition());
    }
    bar->setSliderPosition(m_firstColumn);
}

void CCorlaTextView::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    // A bar value set from outside the view's own handling: take it as a thumb position.
    if (m_settingBars > 0) {
        return;
    }
    // After the view's own handling both values already match and nothing happens here. The bar is
    // not updated again, as it is the source of the new position.
    if (verticalScrollBar()->value() != m_topLine) {
        ScrollToTopLine(verticalScrollBar()->value(), true, false);
    }
    if (horizontalScrollBar()->value() != m_firstColumn) {
        ScrollToFirstColumn(horizontalScrollBar()->value(), true, false);
        RefreshCaret();
    }
}

void CCorlaTextView::wheelEvent(QWheelEvent* event)
{
    // Partial deltas (touchpads) add up until they make whole steps of 120.
    m_wheelRemainder += event->angleDelta().y();
    // Division drops the fraction towards zero, so the remainder keeps its sign: three deltas of
    // 50 give one step and leave 30, and -150 gives -1 and leaves -30.
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    event->accept();
    if (steps == 0) {
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        SetFontSize(m_settings.fontSize + steps);
    } else {
        ScrollToTopLine(m_topLine - steps * QApplication::wheelScrollLines(), false, true);
    }
}

} // namespace corla
