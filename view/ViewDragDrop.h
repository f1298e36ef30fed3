#pragma once

#include "text/TextTypes.h"

#include <QPoint>
#include <QTimer>

#include <functional>
#include <span>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace corla {

class CCorlaTextView;

/// What tests put in place of the desktop's drag loop and of the menu after a right-button
/// drag.
struct CDragHooks
{
    /// Runs the drag of `mime` (ownership passes) offering `actions`; the action the target
    /// took, IgnoreAction when none. QDrag::exec when empty.
    std::function<Qt::DropAction(QMimeData* mime, Qt::DropActions actions)> runDrag;
    /// The menu at `globalPos`: ID_DROP_COPY, ID_DROP_MOVE or ID_DROP_CANCEL (also when nothing
    /// was chosen). A menu of IDS_DROP_COPY, IDS_DROP_MOVE and IDS_DROP_CANCEL when empty.
    std::function<int(QPoint globalPos)> chooseDropCommand;
};

/// Drag and drop of text for one text view, which owns it: dragging the selection out, the grey
/// drop caret and the scrolling while a drag hovers, and taking a drop as one "Dragging" step.
/// A move within one buffer deletes the dragged text in the drop's step. UI thread only.
class CViewDragDrop
{
public:
    explicit CViewDragDrop(CCorlaTextView& view);
    ~CViewDragDrop();
    CViewDragDrop(const CViewDragDrop&) = delete;
    CViewDragDrop& operator=(const CViewDragDrop&) = delete;

    /// Drags the selection out of the view: copy or move when the view is editable, else
    /// copy only. Returns when the desktop's drag ends.
    void StartDrag();
    /// This view's drag runs: the caret is not scrolled into view meanwhile.
    bool IsDragging() const { return m_dragging; }
    /// Moves the dragged range with a change of the text while the drag runs.
    void AdjustForEdit(const CUpdateHint& hint);
    void AdjustForEdits(std::span<const CUpdateHint> hints);
    /// Forgets the dragged range (the text was replaced).
    void Reset();

    /// Suppresses the normal caret and shows the grey drop caret at the text position under
    /// `point` (hidden when that lies left of the first column).
    void ShowDropCaret(QPoint point);
    /// Takes the drop caret away and gives the normal caret back; nothing when not shown.
    void HideDropCaret();
    bool IsDropCaretShown() const { return m_dropCaretShown; }
    /// The text position under the drop caret.
    CTextPos DropPosition() const { return m_dropPosition; }
    /// Inserts the text `mime` carries at the position under `point` as one "Dragging" step
    /// and selects it, caret at its end. Refused (false, only the caret moves) for a point
    /// strictly inside the text this program is dragging from the same buffer, and without
    /// text or an editable buffer.
    bool DropText(const QMimeData* mime, QPoint point);

    // The view's drag events.
    void DragEnter(QDragEnterEvent* event);
    void DragMove(QDragMoveEvent* event);
    void DragLeave();
    void Drop(QDropEvent* event);

    void SetHooks(CDragHooks hooks) { m_hooks = std::move(hooks); }

private:
    /// After this view's drag: with a move the dragged text is deleted (joining the drop's undo
    /// step when the drop went into the same buffer); the caret goes to the selection's end.
    void Finished(Qt::DropAction effect);
    bool AcceptsText(const QMimeData* mime) const;
    /// Scrolls when `point` is near an edge during a drag hover; true when it scrolled.
    bool Scroll(QPoint point);
    Qt::DropAction RunDrag(QMimeData* mime, Qt::DropActions actions);
    int ChooseDropCommand(QPoint globalPos);

    CCorlaTextView& m_view;
    CDragHooks m_hooks;
    bool m_dragging = false;
    CTextPos m_dragged[2] {}; // the ordered selection being dragged out
    bool m_dropCaretShown = false;
    QWidget* m_dropCaret = nullptr; // the grey caret, a child of the viewport
    CTextPos m_savedCaret {};
    CTextPos m_dropPosition {};
    QPoint m_hoverPoint; // the pointer during a drag hover
    bool m_rightButton = false; // the hovering drag runs with the right button
    QTimer m_scrollTimer;
};

} // namespace corla
