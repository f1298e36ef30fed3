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

// Takes a byte as unsigned char, since the tests for values above 0x7F would fail on a negative
// plain char. The apostrophe counts, so "don't" is one word.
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

// Moves left while the character before index belongs to the run. In "foo bar", index 6 gives 4,
// the start of "bar". An index outside the text is clamped first.
template <class Pred> int ScanBack(std::string_view text, int index, Pred inRun)
{
    index = std::clamp(index, 0, static_cast<int>(text.size()));
    while (index > 0 && inRun(static_cast<unsigned char>(text[static_cast<size_t>(index - 1)]))) {
        --index;
    }
    return index;
}

// Counterpart of ScanBack that tests the character at index itself. In "foo bar", index 5 gives 7,
// the end of the text. The result is one past the run's last character.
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
    // Built on the first call rather than at program start, because a QPixmap needs the
    // application object to exist. The hot spot (15, 0) is the arrow's tip, the first point of the
    // polygon.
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

void CCorlaTextView::InitMouse()
{
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    m_autoScrollTimer.setInterval(kAutoScrollPeriod);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this] { OnAutoScrollTimer(); });
}

// Selecting with the mouse.

void CCorlaTextView::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    m_dragEnded = false;
    m_contextMenuPending = false;
    const int g = GutterWidth();
    // Half a character is added to x so that the press is taken to the nearest gap between
    // characters. With a character width of 8, a press at x 45 is looked up at x 49.
    const CTextPos pos = PixelToPosition({point.x() + CharWidth() / 2, point.y()});
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;

    if (event->button() == Qt::RightButton) {
        if (point.x() < g) {
            return;
        }
        m_lastMultiClickPoint = {point.x() + CharWidth() / 2, point.y()};
        CTextPos start;
        CTextPos end;
        GetOrderedSelection(start, end);
        // A right press away from the selection moves the caret there, so the context menu applies
        // to the place clicked. On the selection it is kept, and a drag may follow.
        if (!IsInsideSelection(pos) && !(pos == start)) {
            CollapseTo(pos);
        } else if (!m_settings.dragDisabled) {
            m_dragPending = true;
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }

    if (point.x() < g) {
        // The gutter is split by distance from the text. With a gutter of 30 pixels, x 22 to 29
        // selects lines and x 9 to 21 toggles the line mark; further left nothing is hit.
        if (point.x() > g - 9) {
            m_gutterSelecting = true;
            m_mouseSelecting = true;
            if (ctrl) {
                SelectAll();
            } else {
                // Without Shift the press sets a new anchor; with it the old anchor stays and the
                // selection is extended from there.
                if (!shift) {
                    m_sel.SetAnchor(pos);
                }
                SelectLines(m_sel.Anchor().line, pos.line);
            }
        } else if (point.x() > g - 22) {
            if (m_buffer != nullptr) {
                m_buffer->SetLineMark(pos.line, m_buffer->GetLineMark(pos.line) != 0 ? 0 : 1);
            }
        }
    } else if (!BelongsToMultiClick(point)) {
        CTextPos start;
        CTextPos end;
        GetOrderedSelection(start, end);
        // A press at the caret with nothing selected starts a selection, not a drag of nothing.
        if (!m_settings.dragDisabled && HasSelection()
            && (IsInsideSelection(pos) || pos == start)) {
            // What the press means is still open: a move with the button held starts the drag,
            // while a release without one collapses the selection. Returning here leaves
            // m_mouseSelecting false, which the release relies on.
            m_dragPending = true;
            return;
        }
        m_mouseSelecting = true;
        m_gutterSelecting = false;
        if (!shift) {
            m_sel.SetAnchor(pos);
        }
        if (ctrl) {
            SelectWords(m_sel.Anchor(), pos);
        } else {
            PlaceCaret(pos, true);
            SetSelectionRange(m_sel.Anchor(), pos);
        }
    } else {
        m_multiClickClock.restart(); // the next double-click continues the cycle
    }

    if (m_mouseSelecting) {
        RefreshCaret();
        m_autoScrollTimer.start();
    }
}

void CCorlaTextView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    UpdateMouseCursor(point);
    const int g = GutterWidth();
    const CTextPos pos = PixelToPosition({point.x() + CharWidth() / 2, point.y()});
    if (m_mouseSelecting) {
        if (m_gutterSelecting && point.x() > g - 21 && point.x() < g) {
            SelectLines(m_sel.Anchor().line, pos.line);
        } else if (event->modifiers() & Qt::ControlModifier) {
            SelectWords(m_sel.Anchor(), pos);
        } else {
            SetSelectionRange(m_sel.Anchor(), pos);
            PlaceCaret(pos, false);
        }
    }
    // Only a move with the button still held turns a press on the selection into a drag.
    if (m_dragPending && (event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        m_dragPending = false;
        m_dragEnded = true; // whether or not the drag comes about, the button's release is its own
        m_dragDrop.StartDrag();
    }
}

void CCorlaTextView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept(); // not on to the window around the view
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    if (event->button() != Qt::LeftButton) {
        // The pending flag is cleared whichever button was released, but the menu opens only for
        // the right button and only if no drag took place since the press.
        const bool menu = std::exchange(m_contextMenuPending, false)
            && event->button() == Qt::RightButton && !m_dragEnded;
        m_dragPending = false;
        m_dragEnded = false;
        if (menu) {
            ShowContextMenu(event->globalPosition().toPoint());
        }
        return;
    }
    // The flag is read and cleared in one step. After a drag the release must not collapse the
    // selection, which may be the text just dropped.
    const bool afterDrag = std::exchange(m_dragEnded, false);
    if (!afterDrag && !BelongsToMultiClick(point) && !m_mouseSelecting) {
        // A click on the selection that did not become a drag, or a click in the gutter.
        CollapseTo(PixelToPosition({point.x() + CharWidth() / 2, point.y()}));
    }
    m_autoScrollTimer.stop();
    m_dragPending = false;
    m_mouseSelecting = false;
    RefreshCaret();
}

void CCorlaTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    m_lastMousePoint = point;
    const int g = GutterWidth();
    if (point.x() < g) {
        if (point.x() > g - 9) {
            SelectAll();
            m_multiClickState = 0;
            m_mouseSelecting = true;
        }
    } else {
        const QPoint rounded {point.x() + CharWidth() / 2, point.y()};
        const CTextPos pos = PixelToPosition(rounded);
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
            SelectLines(m_sel.Caret().line, -1);
            m_multiClickState = 2;
            break;
        default:
            SelectAll();
            m_multiClickState = 0;
            break;
        }
        m_multiClickClock.restart();
    }
    HideCaret(); // until the release: the selection is what the user looks at
}

// The stored point is a rounded pixel point; a press counts as the same multi-click when it
// is on the same row of pixels, within the desktop's double-click distance of it and within
// its double-click time of the last step, so that a later click on the same line is a click.
bool CCorlaTextView::BelongsToMultiClick(QPoint point)
{
    if (!m_multiClickClock.isValid() || point.y() != m_lastMultiClickPoint.y()) {
        return false;
    }
    // The stored x already includes the half character, so the new one needs it as well before the
    // two are compared. With a character width of 8 and a stored x of 104, a press at x 98 becomes
    // 102 and is 2 pixels away.
    const int x = point.x() + CharWidth() / 2;
    const int distance =
        std::max(QGuiApplication::styleHints()->mouseDoubleClickDistance(), CharWidth());
    return std::abs(x - m_lastMultiClickPoint.x()) <= distance
        && m_multiClickClock.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// Scrolls while the pointer is held outside the viewport and extends the selection to match. No
// mouse move is needed, as it works from the last point recorded by the mouse handlers.
void CCorlaTextView::OnAutoScrollTimer()
{
    if (!m_mouseSelecting) {
        m_autoScrollTimer.stop();
        return;
    }
    const QPoint p = m_lastMousePoint;
    const QRect r = viewport()->rect();
    const int h = LineHeight();
    const int oldTop = m_topLine;
    const int oldColumn = m_firstColumn;
    int top = m_topLine;
    if (p.y() < r.top()) {
        top -= r.top() - p.y() > h ? 3 : 1;
    } else if (p.y() > r.bottom()) {
        top += p.y() - r.bottom() > h ? 3 : 1;
    }
    if (top != m_topLine) {
        ScrollToTopLine(top, false, true);
    }
    int column = m_firstColumn;
    if (p.x() < r.left()) {
        column = std::max(0, column - 1);
    } else if (p.x() > r.right()) {
        column += 1;
    }
    if (column != m_firstColumn) {
        ScrollToFirstColumn(column, false, true);
        RefreshCaret();
    }
    if (m_topLine == oldTop && m_firstColumn == oldColumn) {
        return;
    }
    // The point is kept on the viewport's rows, so that making the caret visible does not
    // scroll a second time.
    const int rows = std::max(1, VisibleLineCount());
    // With 20 visible rows of 16 pixels, y is held to 0 to 319, so a pointer at y 400 selects up
    // to the last visible row.
    const QPoint inside {std::clamp(p.x(), 0, std::max(0, r.right())) + CharWidth() / 2,
        std::clamp(p.y(), 0, rows * h - 1)};
    const CTextPos pos = PixelToPosition(inside);
    if (m_gutterSelecting && p.x() > GutterWidth() - 21 && p.x() < GutterWidth()) {
        SelectLines(m_sel.Anchor().line, pos.line);
    } else if (!(pos == m_sel.Caret())) {
        PlaceCaret(pos, true);
        SetSelectionRange(m_sel.Anchor(), pos);
    }
}

void CCorlaTextView::UpdateMouseCursor(QPoint point)
{
    const int g = GutterWidth();
    if (point.x() < g) {
        viewport()->setCursor(
            point.x() > g - 9 ? SelectionStripCursor() : QCursor(Qt::ArrowCursor));
        return;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    const CTextPos pos = PixelToPosition(point);
    // The same test as for a left press that may become a drag, so the arrow appears where such a
    // press would pick the text up. The start is compared separately from IsInsideSelection.
    const bool overSelection = !m_mouseSelecting && !m_settings.dragDisabled && HasSelection()
        && (IsInsideSelection(pos) || pos == start);
    viewport()->setCursor(overSelection ? Qt::ArrowCursor : Qt::IBeamCursor);
}

// Widens both ends outwards to whole words. If b lies before a, the scan directions swap, so that
// the caret end still grows away from the anchor.
void CCorlaTextView::SelectWords(CTextPos a, CTextPos b)
{
    const auto ends = [&](auto inRun) {
        CTextPos caret = b;
        CTextPos anchor = a;
        if (b < a) {
            caret.index = ScanBack(LineText(b.line), b.index, inRun);
            anchor.index = ScanForward(LineText(a.line), a.index, inRun);
        } else {
            caret.index = ScanForward(LineText(b.line), b.index, inRun);
            anchor.index = ScanBack(LineText(a.line), a.index, inRun);
        }
        return std::pair {anchor, caret};
    };
    auto [anchor, caret] = ends(IsWordChar);
    // Nothing was gained with word characters, so runs of non-blanks are tried. In "a+=b" with
    // both ends at index 2, the first pass finds nothing and the second selects the whole text.
    // Between two blanks the result stays empty.
    if (anchor == caret) {
        std::tie(anchor, caret) = ends(IsNonBlank);
    }
    m_sel.SetAnchor(anchor);
    PlaceCaret(caret, true);
    SetSelectionRange(m_sel.Anchor(), m_sel.Caret());
}

// Drag and drop is CViewDragDrop's; the view's drag events go to it.

void CCorlaTextView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragDrop.DragEnter(event);
}

void CCorlaTextView::dragMoveEvent(QDragMoveEvent* event)
{
    m_dragDrop.DragMove(event);
}

void CCorlaTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    (void)event;
    m_dragDrop.DragLeave();
}

void CCorlaTextView::dropEvent(QDropEvent* event)
{
    m_dragDrop.Drop(event);
}

} // namespace corla
