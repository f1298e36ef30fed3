/*
 * Lets a search read, select and replace text in a view through a weak pointer, so calls check it
 * for null before use. A selection is either held here or shown in the view, and while one is held
 * it is what the caret and selection queries return. ReplaceSelection acts on that selection and
 * then moves it to the inserted text. Closing an undo group hands a held selection to the view.
 */
#include "view/ViewSearchTarget.h"

#include "view/CorlaTextView.h"

#include <optional>

namespace corla {

CViewSearchTarget::CViewSearchTarget(CCorlaTextView* view)
    : m_view(view)
{ }

void CViewSearchTarget::SetView(CCorlaTextView* view)
{
    // Must run before m_view changes, because EndUndoGroup closes the step and shows the held
    // selection through m_view.
    if (m_groupOpen) {
        EndUndoGroup();
    }
    m_held = false;
    m_view = view;
}

int CViewSearchTarget::LineCount() const
{
    return m_view != nullptr ? m_view->LineCount() : 0;
}

std::string_view CViewSearchTarget::LineText(int line) const
{
    return m_view != nullptr ? m_view->LineText(line) : std::string_view();
}

CTextPos CViewSearchTarget::GetCaret() const
{
    if (m_held) {
        return m_heldEnd;
    }
    return m_view != nullptr ? m_view->GetCaret() : CTextPos {};
}

void CViewSearchTarget::GetSelection(CTextPos& start, CTextPos& end) const
{
    if (m_held) {
        start = m_heldStart;
        end = m_heldEnd;
    } else if (m_view != nullptr) {
        m_view->GetOrderedSelection(start, end);
    } else {
        start = end = CTextPos {};
    }
}

void CViewSearchTarget::ShowSelection(CTextPos start, CTextPos end, bool reveal)
{
    m_held = false;
    if (m_view == nullptr) {
        return;
    }
    m_view->SetAnchor(start);
    m_view->SetSelectionRange(start, end);
    m_view->PlaceCaret(end, reveal);
}

void CViewSearchTarget::Select(CTextPos start, CTextPos end, bool reveal)
{
    if (reveal) {
        ShowSelection(start, end, true);
        return;
    }
    m_held = true;
    m_heldStart = start;
    m_heldEnd = end;
}

bool CViewSearchTarget::ReplaceSelection(std::string_view text)
{
    if (m_view == nullptr || !m_view->IsEditable()) {
        return false;
    }
    CCorlaTextBuffer& buffer = *m_view->GetBuffer();
    CTextPos start;
    CTextPos end;
    GetSelection(start, end);
    // Outside a group, the delete and insert share this local step, which lives until return;
    // inside one, the step from BeginUndoGroup is already open.
    std::optional<CEditStep> step;
    if (!m_groupOpen) {
        step.emplace(buffer, m_view);
    }
    const std::string removed = start == end ? std::string() : m_view->CopyRangeText(start, end);
    if (start != end && !buffer.DeleteText(m_view, start, end, UndoAction::Replace)) {
        return false;
    }
    // Stays at start when text is empty, so replacing columns 4 to 7 with nothing leaves an empty
    // selection at 4.
    CTextPos inserted = start;
    if (!text.empty() && !buffer.InsertText(m_view, start, text, UndoAction::Replace, &inserted)) {
        // The replacement does not fit (a line would grow past its limit): the matched text
        // goes back, so a refused replacement loses nothing.
        if (!removed.empty()) {
            buffer.InsertText(m_view, start, removed, UndoAction::Replace);
        }
        return false;
    }
    if (m_held) {
        m_heldStart = start;
        m_heldEnd = inserted;
    } else {
        ShowSelection(start, inserted, true);
    }
    return true;
}

void CViewSearchTarget::SetBookmark(int line)
{
    CCorlaTextBuffer* buffer = m_view != nullptr ? m_view->GetBuffer() : nullptr;
    // A line whose mark is already nonzero keeps it unchanged.
    if (buffer != nullptr && line >= 0 && line < buffer->GetLineCount()
        && buffer->GetLineMark(line) == 0) {
        buffer->SetLineMark(line, 1);
    }
}

void CViewSearchTarget::BeginUndoGroup()
{
    CCorlaTextBuffer* buffer = m_view != nullptr ? m_view->GetBuffer() : nullptr;
    if (m_groupOpen || buffer == nullptr) {
        return;
    }
    buffer->BeginEditStep();
    m_groupOpen = true;
}

void CViewSearchTarget::EndUndoGroup()
{
    if (!m_groupOpen) {
        return;
    }
    // Cleared even if the view has gone, so a later BeginUndoGroup can open a step on another
    // view.
    m_groupOpen = false;
    if (m_view != nullptr && m_view->GetBuffer() != nullptr) {
        m_view->GetBuffer()->EndEditStep(m_view);
    }
    if (m_held) {
        ShowSelection(m_heldStart, m_heldEnd, false);
    }
}

} // namespace corla
