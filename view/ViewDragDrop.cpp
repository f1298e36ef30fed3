#include "view/ViewDragDrop.h"

#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "view/ClipboardText.h"
#include "view/CorlaTextView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace corla {

namespace {

constexpr int kScrollPeriod = 100; // milliseconds
constexpr int kScrollMargin = 5; // pixels from an edge where a drag hover scrolls

// The drag of this program's text that runs, and the buffer the last drop went into: a drop
// and the deletion of the dragged text may be one undo step, and a drop into the dragged text
// itself must be refused.
const CViewDragDrop* g_dragSource = nullptr;
CCorlaTextBuffer* g_dropBuffer = nullptr;

// Files dropped on a view are opened by the main window, not inserted as their names.
bool IsFileDrop(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

Qt::DropAction ProposedAction(const QDropEvent* event)
{
    const Qt::DropActions possible = event->possibleActions();
    Qt::DropAction action =
        (event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    if (!(possible & action)) {
        action = action == Qt::MoveAction ? Qt::CopyAction : Qt::MoveAction;
    }
    return (possible & action) ? action : Qt::IgnoreAction;
}

} // namespace

CViewDragDrop::CViewDragDrop(CCorlaTextView& view)
    : m_view(view)
{
    m_view.viewport()->setAcceptDrops(true);
    m_scrollTimer.setInterval(kScrollPeriod);
    QObject::connect(&m_scrollTimer, &QTimer::timeout, [this] {
        if (!m_dropCaretShown || !Scroll(m_hoverPoint)) {
            m_scrollTimer.stop();
        }
    });
}

CViewDragDrop::~CViewDragDrop()
{
    if (g_dragSource == this) {
        g_dragSource = nullptr;
    }
}

// Dragging text out of the view.

void CViewDragDrop::StartDrag()
{
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    const std::string text = start == end ? std::string() : m_view.CopyRangeText(start, end);
    QMimeData* mime = DisplayTextMimeData(text);
    if (mime == nullptr) {
        return;
    }
    m_dragged[0] = start;
    m_dragged[1] = end;
    m_dragging = true;
    g_dragSource = this;
    g_dropBuffer = nullptr;
    // A view that cannot change its text lets it be copied only.
    const Qt::DropActions actions =
        m_view.IsEditable() ? Qt::CopyAction | Qt::MoveAction : Qt::DropActions(Qt::CopyAction);
    const QPointer<CCorlaTextView> alive(&m_view);
    const Qt::DropAction result = RunDrag(mime, actions);
    if (alive == nullptr) {
        g_dropBuffer = nullptr;
        return;
    }
    if (result != Qt::IgnoreAction) {
        Finished(result);
    }
    m_dragging = false;
    g_dragSource = nullptr;
    g_dropBuffer = nullptr;
}

Qt::DropAction CViewDragDrop::RunDrag(QMimeData* mime, Qt::DropActions actions)
{
    if (m_hooks.runDrag) {
        return m_hooks.runDrag(mime, actions);
    }
    auto* drag = new QDrag(&m_view);
    drag->setMimeData(mime);
    return drag->exec(actions, Qt::MoveAction);
}

void CViewDragDrop::Finished(Qt::DropAction effect)
{
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (effect != Qt::MoveAction || buffer == nullptr) {
        return;
    }
    m_view.HideCaret();
    {
        // Moved within one buffer: taking the text away belongs to the drop's step.
        CEditStep step(*buffer, &m_view, g_dropBuffer == buffer);
        buffer->DeleteText(&m_view, m_dragged[0], m_dragged[1], UndoAction::Drag);
    }
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    m_view.PlaceCaret(end, true);
}

void CViewDragDrop::AdjustForEdit(const CUpdateHint& hint)
{
    if (m_dragging) {
        m_dragged[0] = hint.AdjustPosition(m_dragged[0]);
        m_dragged[1] = hint.AdjustPosition(m_dragged[1]);
    }
}

void CViewDragDrop::AdjustForEdits(std::span<const CUpdateHint> hints)
{
    if (m_dragging) {
        for (const CUpdateHint& hint : hints) {
            AdjustForEdit(hint);
        }
    }
}

void CViewDragDrop::Reset()
{
    m_dragged[0] = m_dragged[1] = CTextPos {};
}

// Taking drops.

void CViewDragDrop::ShowDropCaret(QPoint point)
{
    if (!m_dropCaretShown) {
        m_view.SuppressCaret(true);
        m_savedCaret = m_view.GetCaret();
        m_dropCaretShown = true;
        if (m_dropCaret == nullptr) {
            m_dropCaret = new QWidget(m_view.viewport());
            m_dropCaret->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_dropCaret->setAutoFillBackground(true);
            QPalette palette = m_dropCaret->palette();
            palette.setColor(QPalette::Window, QColor(128, 128, 128));
            m_dropCaret->setPalette(palette);
        }
        m_dropCaret->resize(2, m_view.LineHeight());
    }
    m_dropPosition = m_view.PixelToPosition(point);
    if (m_view.IndexToColumn(m_dropPosition.line, m_dropPosition.index) < m_view.GetFirstColumn()) {
        m_dropCaret->hide();
    } else {
        m_dropCaret->move(m_view.PositionToPixel(m_dropPosition));
        m_dropCaret->show();
    }
}

void CViewDragDrop::HideDropCaret()
{
    if (!m_dropCaretShown) {
        return;
    }
    if (m_dropCaret != nullptr) {
        m_dropCaret->hide();
    }
    // The caret itself never moved; it is not made visible again, which would undo the
    // scrolling the hover did.
    m_view.PlaceCaret(m_savedCaret, false);
    m_view.SuppressCaret(false);
    m_dropCaretShown = false;
}

bool CViewDragDrop::AcceptsText(const QMimeData* mime) const
{
    return mime != nullptr && mime->hasText() && !IsFileDrop(mime)
        && !m_view.Settings().dragDisabled && m_view.IsEditable();
}

void CViewDragDrop::DragEnter(QDragEnterEvent* event)
{
    if (!AcceptsText(event->mimeData())) {
        HideDropCaret();
        event->ignore(); // files go on to the main window
        return;
    }
    const QPoint point = event->position().toPoint();
    ShowDropCaret(point);
    m_hoverPoint = point;
    m_rightButton = event->buttons() == Qt::RightButton;
    const Qt::DropAction action = ProposedAction(event);
    if (action == Qt::IgnoreAction) {
        HideDropCaret();
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CViewDragDrop::DragMove(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_hoverPoint = point;
    const Qt::DropAction action = ProposedAction(event);
    if (!AcceptsText(event->mimeData()) || action == Qt::IgnoreAction) {
        m_scrollTimer.stop();
        HideDropCaret();
        event->ignore();
        return;
    }
    // Resting the pointer near an edge keeps scrolling, as the timer repeats the step.
    if (Scroll(point)) {
        m_scrollTimer.start();
    } else {
        m_scrollTimer.stop();
    }
    ShowDropCaret(point);
    event->setDropAction(action);
    event->accept();
}

void CViewDragDrop::DragLeave()
{
    m_scrollTimer.stop();
    HideDropCaret();
}

void CViewDragDrop::Drop(QDropEvent* event)
{
    m_scrollTimer.stop();
    HideDropCaret();
    const QPoint point = event->position().toPoint();
    Qt::DropAction action = ProposedAction(event);
    if (!AcceptsText(event->mimeData()) || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    if (m_rightButton) {
        m_rightButton = false;
        ShowDropCaret(point);
        const int command = ChooseDropCommand(m_view.viewport()->mapToGlobal(point));
        HideDropCaret();
        action = command == ID_DROP_COPY ? Qt::CopyAction
            : command == ID_DROP_MOVE    ? Qt::MoveAction
                                         : Qt::IgnoreAction;
        if (!(event->possibleActions() & action)) {
            action = Qt::IgnoreAction;
        }
        if (action == Qt::IgnoreAction) {
            event->ignore();
            return;
        }
    }
    if (!DropText(event->mimeData(), point)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

int CViewDragDrop::ChooseDropCommand(QPoint globalPos)
{
    if (m_hooks.chooseDropCommand) {
        return m_hooks.chooseDropCommand(globalPos);
    }
    QMenu menu(&m_view);
    QAction* copy = menu.addAction(ResourceText(IDS_DROP_COPY));
    QAction* move = menu.addAction(ResourceText(IDS_DROP_MOVE));
    menu.addSeparator();
    menu.addAction(ResourceText(IDS_DROP_CANCEL));
    const QAction* chosen = menu.exec(globalPos);
    return chosen == copy ? ID_DROP_COPY : chosen == move ? ID_DROP_MOVE : ID_DROP_CANCEL;
}

bool CViewDragDrop::Scroll(QPoint point)
{
    const QRect r = m_view.viewport()->rect();
    const int topLine = m_view.GetTopLine();
    const int column = m_view.GetFirstColumn();
    if (point.y() < r.top() + kScrollMargin) {
        m_view.ScrollToTopLine(topLine - 1, false, true);
    } else if (point.y() >= r.bottom() + 1 - kScrollMargin) {
        m_view.ScrollToTopLine(topLine + 1, false, true);
    } else if (point.x() < m_view.GutterWidth() + kScrollMargin) {
        if (column > 0) {
            m_view.ScrollToFirstColumn(column - 1, false, true);
        }
    } else if (point.x() >= r.right() + 1 - kScrollMargin) {
        m_view.ScrollToFirstColumn(column + 1, false, true);
    }
    if (m_view.GetTopLine() == topLine && m_view.GetFirstColumn() == column) {
        return false;
    }
    HideDropCaret();
    m_view.viewport()->update();
    ShowDropCaret(point);
    return true;
}

bool CViewDragDrop::DropText(const QMimeData* mime, QPoint point)
{
    std::string text;
    if (!m_view.IsEditable() || !MimeDataToDisplay(mime, text) || text.empty()) {
        return false;
    }
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    const CTextPos pos = m_view.PixelToPosition(point);
    // Into the text being dragged out of the same buffer (this view or another on it): the
    // move would delete the drop with the source.
    const CViewDragDrop* source = g_dragSource;
    if (source != nullptr && source->m_dragging && source->m_view.GetBuffer() == buffer
        && source->m_dragged[0] < pos && pos < source->m_dragged[1]) {
        m_view.CollapseTo(pos);
        return false;
    }
    CTextPos end;
    if (!buffer->InsertText(&m_view, pos, text, UndoAction::Drag, &end)) {
        return false;
    }
    g_dropBuffer = buffer;
    m_view.PlaceCaret(end, true);
    m_view.SetAnchor(pos);
    m_view.SetSelectionRange(pos, end);
    return true;
}

} // namespace corla
