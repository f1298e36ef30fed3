#include "view/ViewBookmarks.h"

#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"

namespace corla {

std::span<const CCmdEntry<CViewBookmarks>> CViewBookmarks::CommandMap()
{
    using B = CViewBookmarks;
    static const CCmdEntry<B> map[] = {
        {ID_EDIT_TOGGLE_BOOKMARK, &B::OnToggle, nullptr},
        {ID_EDIT_NEXT_BOOKMARK, &B::OnNext, nullptr},
        {ID_EDIT_PREV_BOOKMARK, &B::OnPrevious, nullptr},
        {ID_EDIT_CLEAR_BOOKMARKS, &B::OnClear, nullptr},
    };
    return map;
}

void CViewBookmarks::Toggle(int line)
{
    if (CCorlaTextBuffer* buffer = m_view.GetBuffer()) {
        buffer->SetLineMark(line, buffer->GetLineMark(line) != 0 ? 0 : 1);
    }
}

void CViewBookmarks::OnToggle()
{
    Toggle(m_view.GetCaret().line);
}

void CViewBookmarks::OnNext()
{
    const CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (buffer == nullptr) {
        return;
    }
    if (const int line = buffer->FindNextMarkedLine(m_view.GetCaret().line); line >= 0) {
        m_view.CollapseTo({0, line});
    }
}

void CViewBookmarks::OnPrevious()
{
    const CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (buffer == nullptr) {
        return;
    }
    if (const int line = buffer->FindPrevMarkedLine(m_view.GetCaret().line); line >= 0) {
        m_view.CollapseTo({0, line});
    }
}

void CViewBookmarks::OnClear()
{
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (buffer == nullptr) {
        return;
    }
    // Only marked lines are touched, so that each notification stands for a real change.
    if (m_view.HugeText()) {
        // Found by the marks, never by reading every line of the file.
        for (int line = buffer->FindNextMarkedLine(-1); line >= 0;
             line = buffer->FindNextMarkedLine(-1)) {
            buffer->SetLineMark(line, 0);
        }
    } else {
        const int count = buffer->GetLineCount();
        for (int line = 0; line < count; ++line) {
            if (buffer->GetLineMark(line) != 0) {
                buffer->SetLineMark(line, 0);
            }
        }
    }
    m_view.viewport()->update();
}

} // namespace corla
