#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "view/ClipboardText.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace corla {

void CCorlaTextView::OnEditCut()
{
    if (!HasKeyboardFocus() || !IsEditable() || !HasSelection()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    if (!ClipboardTakes(start, end)) {
        return;
    }
    // The text goes even when the clipboard refused it: cutting is deleting first.
    PutTextOnClipboard(CopyRangeText(start, end));
    CollapseTo(start);
    m_buffer->DeleteText(this, start, end, UndoAction::Cut);
}

void CCorlaTextView::OnEditCopy()
{
    if (!HasKeyboardFocus() || !HasSelection()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    if (!ClipboardTakes(start, end)) {
        return;
    }
    PutTextOnClipboard(CopyRangeText(start, end));
}

bool CCorlaTextView::ClipboardTakes(CTextPos start, CTextPos end)
{
    // A selection of gigabytes in a huge text would exhaust the memory as one string.
    constexpr std::uint64_t kLimitMB = 256;
    if (!HugeText() || m_buffer->GetLinesSize(start.line, end.line) <= (kLimitMB << 20)) {
        return true;
    }
    MessageBoxId(this, IDS_CLIPBOARD_TOO_BIG, {QString::number(kLimitMB)});
    return false;
}

void CCorlaTextView::OnEditPaste()
{
    if (!HasKeyboardFocus() || !IsEditable()) {
        return;
    }
    // The step is opened before the selection is deleted, so that one undo takes back both the
    // deletion and the insertion.
    CEditStep step(*m_buffer, this);
    CTextPos at = m_sel.Caret();
    if (HasSelection()) {
        CTextPos end;
        GetOrderedSelection(at, end);
        CollapseTo(at);
        m_buffer->DeleteText(this, at, end, UndoAction::DeleteSelection);
    }
    std::string text;
    CTextPos after;
    if (GetTextFromClipboard(text) && !text.empty()
        && m_buffer->InsertText(this, at, text, UndoAction::Paste, &after)) {
        CollapseTo(after);
    }
}

void CCorlaTextView::OnUpdatePaste(CCmdUI& ui)
{
    ui.Enable(IsEditable() && ClipboardHasText());
}

bool CCorlaTextView::PutTextOnClipboard(std::string_view text)
{
    // An empty text leaves the present content of the clipboard alone.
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

bool CCorlaTextView::GetTextFromClipboard(std::string& out)
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return MimeDataToDisplay(mime, out);
}

bool CCorlaTextView::ClipboardHasText() const
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    // This asks whether text is on offer and converts nothing, which keeps the update of the Paste
    // command cheap.
    return mime != nullptr && mime->hasText();
}

} // namespace corla
