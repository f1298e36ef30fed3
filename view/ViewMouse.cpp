#include "view/ViewMouse.h"

#include "view/CorlaTextView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace corla {

namespace {

constexpr int kAutoScrollPeriod = 100; // milliseconds

bool IsWordChar(unsigned char ch)
{
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
        return true;
    }
    switch (ch) {
    case '\'':
    case '_':
    case '`':
    case 0xA1:
    case 0xA2:
    case 0xA5:
    case 0xAF:
        return true;
    default:
        return (ch >= 0xB2 && ch <= 0xB4) || ch >= 0xBF;
    }
}

bool IsNonBlank(unsigned char ch)
{
    return ch != ' ' && ch != '\t';
}

template <class Pred> int ScanBack(std::string_view text, int index, Pred inRun)
{
    index = std::clamp(index, 0, static_cast<int>(text.size()));
    while (index > 0 && inRun(static_cast<unsigned char>(text[static_cast<size_t>(index - 1)]))) {
        --index;
    }
    return index;
}

template <class Pred> int ScanForward(std::string_view text, int index, Pred inRun)
{
    const int length = static_cast<int>(text.size());
    index = std::clamp(index, 0, length);
    while (index < length && inRun(static_cast<unsigned char>(text[static_cast<size_t>(index)]))) {
        ++index;
    }
    return index;
}

// The pointer over the gutter's selection strip: an arrow leaning to the right, at the text.
const QCursor& SelectionStripCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(16, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QPoint arrow[] = {{15, 0}, {15, 16}, {11, 12}, {8, 18}, {6, 17}, {9, 11}, {4, 11}};
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawPolygon(arrow, static_cast<int>(std::size(arrow)));
        painter.end();
        return QCursor(pixmap, 15, 0);
    }();
    return cursor;
}

} // namespace

CViewMouse::CViewMouse(CCorlaTextView& view)
    : m_view(view)
{
    m_view.viewport()->setMouseTracking(true);
    m_autoScrollTimer.setInterval(kAutoScrollPeriod);
    QObject::connect(&m_autoScrollTimer, &QTimer::timeout, [this] { AutoScrollStep(); });
}

// Selecting with the mouse.

void CViewMouse::Press(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    m_dragEnded = false;
    m_contextMenuPending = false;
    const int g = m_view.GutterWidth();
    const CTextPos pos = m_view.PixelToPosition({point.x() + m_view.CharWidth() / 2, point.y()});
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;

    if (event->button() == Qt::RightButton) {
        if (point.x() < g) {
            return;
        }
        m_lastMultiClickPoint = {point.x() + m_view.CharWidth() / 2, point.y()};
        CTextPos start;
        CTextPos end;
        m_view.GetOrderedSelection(start, end);
        if (!m_view.IsInsideSelection(pos) && !(pos == start)) {
            m_view.CollapseTo(pos);
        } else if (!m_view.Settings().dragDisabled) {
            m_dragPending = true;
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }

    if (point.x() < g) {
        if (point.x() > g - 9) {
            m_gutterSelecting = true;
            m_selecting = true;
            if (ctrl) {
                m_view.SelectAll();
            } else {
                if (!shift) {
                    m_view.SetAnchor(pos);
                }
                m_view.SelectLines(m_view.GetAnchor().line, pos.line);
            }
        } else if (point.x() > g - 22) {
            m_view.Bookmarks().Toggle(pos.line);
        }
    } else if (!BelongsToMultiClick(point)) {
        CTextPos start;
        CTextPos end;
        m_view.GetOrderedSelection(start, end);
        // A press at the caret with nothing selected starts a selection, not a drag of nothing.
        if (!m_view.Settings().dragDisabled && m_view.HasSelection()
            && (m_view.IsInsideSelection(pos) || pos == start)) {
            m_dragPending = true;
            return;
        }
        m_selecting = true;
        m_gutterSelecting = false;
        if (!shift) {
            m_view.SetAnchor(pos);
        }
        if (ctrl) {
            SelectWords(m_view.GetAnchor(), pos);
        } else {
            m_view.PlaceCaret(pos, true);
            m_view.SetSelectionRange(m_view.GetAnchor(), pos);
        }
    } else {
        m_multiClickClock.restart(); // the next double-click continues the cycle
    }

    if (m_selecting) {
        m_view.RefreshCaret();
        m_autoScrollTimer.start();
    }
}

void CViewMouse::Move(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    UpdateCursor(point);
    const int g = m_view.GutterWidth();
    const CTextPos pos = m_view.PixelToPosition({point.x() + m_view.CharWidth() / 2, point.y()});
    if (m_selecting) {
        if (m_gutterSelecting && point.x() > g - 21 && point.x() < g) {
            m_view.SelectLines(m_view.GetAnchor().line, pos.line);
        } else if (event->modifiers() & Qt::ControlModifier) {
            SelectWords(m_view.GetAnchor(), pos);
        } else {
            m_view.SetSelectionRange(m_view.GetAnchor(), pos);
            m_view.PlaceCaret(pos, false);
        }
    }
    // Only a move with the button still held turns a press on the selection into a drag.
    if (m_dragPending && (event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        m_dragPending = false;
        m_dragEnded = true; // whether or not the drag comes about, the button's release is its own
        m_view.DragDrop().StartDrag();
    }
}

void CViewMouse::Release(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    if (event->button() != Qt::LeftButton) {
        const bool menu = std::exchange(m_contextMenuPending, false)
            && event->button() == Qt::RightButton && !m_dragEnded;
        m_dragPending = false;
        m_dragEnded = false;
        if (menu) {
            m_view.ContextMenu().Show(event->globalPosition().toPoint());
        }
        return;
    }
    const bool afterDrag = std::exchange(m_dragEnded, false);
    if (!afterDrag && !BelongsToMultiClick(point) && !m_selecting) {
        // A click on the selection that did not become a drag, or a click in the gutter.
        m_view.CollapseTo(m_view.PixelToPosition({point.x() + m_view.CharWidth() / 2, point.y()}));
    }
    m_autoScrollTimer.stop();
    m_dragPending = false;
    m_selecting = false;
    m_view.RefreshCaret();
}

void CViewMouse::DoubleClick(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    const int g = m_view.GutterWidth();
    if (point.x() < g) {
        if (point.x() > g - 9) {
            m_view.SelectAll();
            m_multiClickState = 0;
            m_selecting = true;
        }
    } else {
        const QPoint rounded {point.x() + m_view.CharWidth() / 2, point.y()};
        const CTextPos pos = m_view.PixelToPosition(rounded);
        if (!BelongsToMultiClick(point)) {
            m_multiClickState = 0;
        }
        switch (m_multiClickState) {
        case 0:
            SelectWords(pos, pos);
            m_lastMultiClickPoint = rounded;
            m_multiClickState = 1;
            break;
        case 1:
            m_view.SelectLines(m_view.GetCaret().line, -1);
            m_multiClickState = 2;
            break;
        default:
            m_view.SelectAll();
            m_multiClickState = 0;
            break;
        }
        m_multiClickClock.restart();
    }
    m_view.HideCaret(); // until the release: the selection is what the user looks at
}

// The stored point is a rounded pixel point; a press counts as the same multi-click when it
// is on the same row of pixels, within the desktop's double-click distance of it and within
// its double-click time of the last step, so that a later click on the same line is a click.
bool CViewMouse::BelongsToMultiClick(QPoint point) const
{
    if (!m_multiClickClock.isValid() || point.y() != m_lastMultiClickPoint.y()) {
        return false;
    }
    const int x = point.x() + m_view.CharWidth() / 2;
    const int distance =
        std::max(QGuiApplication::styleHints()->mouseDoubleClickDistance(), m_view.CharWidth());
    return std::abs(x - m_lastMultiClickPoint.x()) <= distance
        && m_multiClickClock.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void CViewMouse::AutoScrollStep()
{
    if (!m_selecting) {
        m_autoScrollTimer.stop();
        return;
    }
    const QPoint p = m_lastMousePoint;
    const QRect r = m_view.viewport()->rect();
    const int h = m_view.LineHeight();
    const int oldTop = m_view.GetTopLine();
    const int oldColumn = m_view.GetFirstColumn();
    int top = m_view.GetTopLine();
    if (p.y() < r.top()) {
        top -= r.top() - p.y() > h ? 3 : 1;
    } else if (p.y() > r.bottom()) {
        top += p.y() - r.bottom() > h ? 3 : 1;
    }
    if (top != m_view.GetTopLine()) {
        m_view.ScrollToTopLine(top, false, true);
    }
    int column = m_view.GetFirstColumn();
    if (p.x() < r.left()) {
        column = std::max(0, column - 1);
    } else if (p.x() > r.right()) {
        column += 1;
    }
    if (column != m_view.GetFirstColumn()) {
        m_view.ScrollToFirstColumn(column, false, true);
        m_view.RefreshCaret();
    }
    if (m_view.GetTopLine() == oldTop && m_view.GetFirstColumn() == oldColumn) {
        return;
    }
    // The point is kept on the viewport's rows, so that making the caret visible does not
    // scroll a second time.
    const int rows = std::max(1, m_view.VisibleLineCount());
    const QPoint inside {std::clamp(p.x(), 0, std::max(0, r.right())) + m_view.CharWidth() / 2,
        std::clamp(p.y(), 0, rows * h - 1)};
    const CTextPos pos = m_view.PixelToPosition(inside);
    if (m_gutterSelecting && p.x() > m_view.GutterWidth() - 21 && p.x() < m_view.GutterWidth()) {
        m_view.SelectLines(m_view.GetAnchor().line, pos.line);
    } else if (!(pos == m_view.GetCaret())) {
        m_view.PlaceCaret(pos, true);
        m_view.SetSelectionRange(m_view.GetAnchor(), pos);
    }
}

void CViewMouse::UpdateCursor(QPoint point)
{
    const int g = m_view.GutterWidth();
    if (point.x() < g) {
        m_view.viewport()->setCursor(
            point.x() > g - 9 ? SelectionStripCursor() : QCursor(Qt::ArrowCursor));
        return;
    }
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    const CTextPos pos = m_view.PixelToPosition(point);
    const bool overSelection = !m_selecting && !m_view.Settings().dragDisabled
        && m_view.HasSelection() && (m_view.IsInsideSelection(pos) || pos == start);
    m_view.viewport()->setCursor(overSelection ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void CViewMouse::SelectWords(CTextPos a, CTextPos b)
{
    const auto ends = [&](auto inRun) {
        CTextPos caret = b;
        CTextPos anchor = a;
        if (b < a) {
            caret.index = ScanBack(m_view.LineText(b.line), b.index, inRun);
            anchor.index = ScanForward(m_view.LineText(a.line), a.index, inRun);
        } else {
            caret.index = ScanForward(m_view.LineText(b.line), b.index, inRun);
            anchor.index = ScanBack(m_view.LineText(a.line), a.index, inRun);
        }
        return std::pair {anchor, caret};
    };
    auto [anchor, caret] = ends(IsWordChar);
    if (anchor == caret) {
        std::tie(anchor, caret) = ends(IsNonBlank);
    }
    m_view.SetAnchor(anchor);
    m_view.PlaceCaret(caret, true);
    m_view.SetSelectionRange(m_view.GetAnchor(), m_view.GetCaret());
}

void CViewMouse::Reset()
{
    m_dragPending = false;
    m_selecting = false;
    m_gutterSelecting = false;
}

void CViewMouse::FocusLost()
{
    if (m_selecting) {
        m_view.releaseMouse();
        m_selecting = false;
    }
}

} // namespace corla
