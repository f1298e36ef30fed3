#include "view/HeldKeys.h"

#include "view/CorlaTextView.h"

#include <algorithm>

namespace corla {

namespace {

CTextPos Adjusted(const CUpdateHint& hint, CTextPos pos)
{
    if (hint.GetKind() == CUpdateHint::Kind::Insert && pos == hint.GetStart())
        return hint.GetEnd();
    return hint.AdjustPosition(pos);
}

} // namespace

bool CHeldKeys::Hold(Key key, unsigned char ch)
{
    if (!m_view.HoldsKeys()) {
        return false;
    }
    HoldAtSelection(key, ch);
    return true;
}

void CHeldKeys::HoldAtSelection(Key key, unsigned char ch)
{
    const CTextSelection& sel = m_view.Selection();
    m_keys.push_back({key, ch, sel.SelectionStart(), sel.SelectionEnd(), sel.Caret()});
}

void CHeldKeys::Apply()
{
    if (m_keys.empty()) {
        return;
    }
    if (!m_view.IsEditable()) {
        // The load failed (the part read is read-only) or the text went: nothing may change.
        Drop();
        return;
    }
    // The caret may have moved on after the last key (Page Down, a click): the user ends
    // where they left it, on the same row of the view.
    HoldAtSelection(Key::None, 0);
    const int caretRow = m_view.GetCaret().line - m_view.GetTopLine();
    // One step for them all: one undo takes back what was typed during the load.
    CEditStep step(*m_view.GetBuffer(), &m_view);
    while (!m_keys.empty()) {
        const CHeld held = m_keys.front();
        m_keys.pop_front();
        m_view.SetAnchor(held.caret == held.selEnd ? held.selStart : held.selEnd);
        m_view.SetSelectionRange(held.selStart, held.selEnd);
        m_view.PlaceCaret(held.caret, true);
        switch (held.key) {
        case Key::Char:
            m_view.TypeChar(held.ch);
            if (held.ch == '}') {
                m_view.AfterEditAction(UndoAction::Typing, "}");
            }
            break;
        case Key::Enter:
            m_view.BreakLine();
            m_view.AfterEditAction(UndoAction::Typing, "\r\n");
            break;
        case Key::Backspace:
            if (!m_view.DeleteSelection()) {
                m_view.DeletePrevious();
            }
            break;
        case Key::Delete:
            if (!m_view.DeleteSelection()) {
                m_view.DeleteNext();
            }
            break;
        case Key::None:
            m_view.ScrollToTopLine(std::max(0, held.caret.line - caretRow), true, true);
            m_view.PlaceCaret(held.caret, true);
            break;
        }
    }
}

void CHeldKeys::Drop()
{
    if (!m_keys.empty()) {
        const int count = Count();
        m_keys.clear();
        m_view.OnHeldKeysDropped(count);
    }
}

void CHeldKeys::AdjustForEdit(const CUpdateHint& hint)
{
    for (CHeld& held : m_keys) {
        held.selStart = Adjusted(hint, held.selStart);
        held.selEnd = Adjusted(hint, held.selEnd);
        held.caret = Adjusted(hint, held.caret);
    }
}

} // namespace corla
