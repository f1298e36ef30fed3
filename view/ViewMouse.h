#pragma once

#include "text/TextTypes.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>

class QMouseEvent;

namespace corla {

class CCorlaTextView;

/// Selecting with the mouse in one text view, which owns it: clicks, the double-click cycle
/// (word, line, all), Ctrl for words, the gutter's selection strip and bookmark zone, the
/// auto-scroll while the pointer is outside the viewport, the pointer's shape, and a press on
/// the selection that becomes a drag (CViewDragDrop) once the mouse moves. UI thread only.
class CViewMouse
{
public:
    explicit CViewMouse(CCorlaTextView& view);
    CViewMouse(const CViewMouse&) = delete;
    CViewMouse& operator=(const CViewMouse&) = delete;

    // The view's mouse events.
    void Press(QMouseEvent* event);
    void Move(QMouseEvent* event);
    void Release(QMouseEvent* event);
    void DoubleClick(QMouseEvent* event);

    /// Word-wise selection from `a` to `b`: each end goes out to the edge of its run of word
    /// characters (letters, digits, ' _ ` and the Cyrillic bytes); when both ends come out
    /// equal, runs of non-blanks are used instead. The caret goes to `b`'s side.
    void SelectWords(CTextPos a, CTextPos b);
    /// One tick of the auto-scroll that runs while the mouse selects: scrolls towards the
    /// pointer when it is outside the viewport and extends the selection to it.
    void AutoScrollStep();

    bool IsSelecting() const { return m_selecting; }
    /// The selection runs from the gutter's strip, by whole lines.
    bool IsGutterSelecting() const { return m_gutterSelecting; }
    bool IsDragPending() const { return m_dragPending; }
    bool IsAutoScrollRunning() const { return m_autoScrollTimer.isActive(); }
    /// The context menu waits for the right button's release (unless a drag runs first).
    void MenuAtRelease() { m_contextMenuPending = true; }
    /// No selection or drag under way.
    void Reset();
    /// The view lost the focus: a mouse selection ends.
    void FocusLost();

private:
    /// The press, release or double-click at `point` continues the last multi-click.
    bool BelongsToMultiClick(QPoint point) const;
    void UpdateCursor(QPoint point);

    CCorlaTextView& m_view;
    bool m_selecting = false;
    bool m_gutterSelecting = false;
    bool m_dragPending = false;
    bool m_dragEnded = false; // a drag ran since the press: its release places nothing
    // A right press asked for the context menu; it opens at the release unless a drag ran.
    bool m_contextMenuPending = false;
    QPoint m_lastMultiClickPoint {-1, -1};
    QElapsedTimer m_multiClickClock; // since the last step of a multi-click
    int m_multiClickState = 0;
    QPoint m_lastMousePoint; // the pointer as the last mouse event gave it
    QTimer m_autoScrollTimer;
};

} // namespace corla
