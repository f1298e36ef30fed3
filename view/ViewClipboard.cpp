#include "view/ViewClipboard.h"

#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "view/ClipboardText.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace corla {

std::span<const CCmdEntry<CViewClipboard>> CViewClipboard::CommandMap()
{
    using C = CViewClipboard;
    static const CCmdEntry<C> map[] = {
        {ID_EDIT_CUT, &C::OnCut, &C::OnUpdateCut},
        {ID_EDIT_COPY, &C::OnCopy, &C::OnUpdateCopy},
        {ID_EDIT_PASTE, &C::OnPaste, &C::OnUpdatePaste},
    };
    return map;
}

void CViewClipboard::OnCut()
{
    if (!m_view.HasKeyboardFocus() || !m_view.IsEditable() || !m_view.HasSelection()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    if (!Takes(start, end)) {
        return;
    }
    // The text goes even when the clipboard refused it: cutting is deleting first.
    Put(m_view.CopyRangeText(start, end));
    m_view.CollapseTo(start);
    m_view.GetBuffer()->DeleteText(&m_view, start, end, UndoAction::Cut);
}

void CViewClipboard::OnCopy()
{
    if (!m_view.HasKeyboardFocus() || !m_view.HasSelection()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    if (!Takes(start, end)) {
        return;
    }
    Put(m_view.CopyRangeText(start, end));
}

bool CViewClipboard::Takes(CTextPos start, CTextPos end)
{
    // A selection of gigabytes in a huge text would exhaust the memory as one string.
    constexpr std::uint64_t kLimitMB = 256;
    if (!m_view.HugeText()
        || m_view.GetBuffer()->GetLinesSize(start.line, end.line) <= (kLimitMB << 20)) {
        return true;
    }
    MessageBoxId(&m_view, IDS_CLIPBOARD_TOO_BIG, {QString::number(kLimitMB)});
    return false;
}

void CViewClipboard::OnPaste()
{
    if (!m_view.HasKeyboardFocus() || !m_view.IsEditable()) {
        return;
    }
    CCorlaTextBuffer& buffer = *m_view.GetBuffer();
    CEditStep step(buffer, &m_view);
    CTextPos at = m_view.GetCaret();
    if (m_view.HasSelection()) {
        CTextPos end;
        m_view.GetOrderedSelection(at, end);
        m_view.CollapseTo(at);
        buffer.DeleteText(&m_view, at, end, UndoAction::DeleteSelection);
    }
    std::string text;
    CTextPos after;
    if (Get(text) && !text.empty()
        && buffer.InsertText(&m_view, at, text, UndoAction::Paste, &after)) {
        m_view.CollapseTo(after);
    }
}

void CViewClipboard::OnUpdateCut(CCmdUI& ui)
{
    ui.Enable(m_view.HasSelection() && m_view.IsEditable());
}

void CViewClipboard::OnUpdateCopy(CCmdUI& ui)
{
    ui.Enable(m_view.HasSelection());
}

void CViewClipboard::OnUpdatePaste(CCmdUI& ui)
{
    ui.Enable(m_view.IsEditable() && HasText());
}

bool CViewClipboard::Put(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clipboard->setMimeData(DisplayTextMimeData(text));
    QApplication::restoreOverrideCursor();
    return true;
}

bool CViewClipboard::Get(std::string& out) const
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return MimeDataToDisplay(mime, out);
}

bool CViewClipboard::HasText() const
{
    if (m_hasTextHook) {
        return m_hasTextHook();
    }
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return mime != nullptr && mime->hasText();
}

} // namespace corla
