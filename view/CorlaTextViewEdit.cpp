#include "framework/Prompts.h"
#include "framework/UndoNames.h"
#include "platform/Assert.h"
#include "resources/ResourceIds.h"
#include "view/ClipboardText.h"
#include "view/CorlaTextView.h"
#include "view/DisplayCodePage.h"
#include "view/EditRules.h"
#include "view/GoToLineDialog.h"
#include "view/TextCase.h"

#include <QApplication>
#include <QFile>

#include <sys/stat.h>

namespace corla {

namespace {

bool MouseButtonHeld()
{
    return (QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

bool FileExists(const std::string& path)
{
    struct stat info
    { };
    // An empty path is answered without asking the system. Since stat follows symbolic links, a
    // link whose target is gone counts as missing.
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::span<const CCmdEntry<CCorlaTextView>> CCorlaTextView::EditCommandMap()
{
    using V = CCorlaTextView;
    static const CCmdEntry<V> map[] = {
        {ID_EDIT_DELETE, &V::OnEditDelete, &V::OnUpdateDelete},
        {ID_EDIT_CLEAR, &V::OnEditDelete, &V::OnUpdateDelete},
        {ID_EDIT_DELETE_BACK, &V::OnEditDeleteBack, nullptr},
        {ID_EDIT_TAB, &V::OnEditTab, nullptr},
        {ID_EDIT_UNTAB, &V::OnEditUntab, nullptr},
        {ID_EDIT_TOGGLE_OVERWRITE, &V::OnEditToggleOverwrite, nullptr},
        {ID_EDIT_SELECT_ALL, &V::OnEditSelectAll, nullptr},
        {ID_EDIT_UNDO, &V::OnEditUndo, &V::OnUpdateUndo},
        {ID_EDIT_REDO, &V::OnEditRedo, &V::OnUpdateRedo},
        {ID_EDIT_READ_ONLY, &V::OnEditReadOnly, &V::OnUpdateReadOnly},
        {ID_FILE_RELOAD, &V::OnFileReload, &V::OnUpdateFileExists},
        {ID_TOOLS_OPEN_DEFAULT, &V::OnOpenInDefaultProgram, &V::OnUpdateFileExists},
        {ID_EDIT_GOTO_LINE, &V::OnEditGoToLine, &V::OnUpdateGoToLine},
    };
    return map;
}

void CCorlaTextView::CollapseTo(CTextPos pos)
{
    // Anchor, selection and caret are set to the same place together; an anchor left behind would
    // be the starting point of the next extended move.
    m_sel.SetAnchor(pos);
    SetSelectionRange(pos, pos);
    PlaceCaret(pos, true);
}

bool CCorlaTextView::HasKeyboardFocus() const
{
    // A menu of the window takes the keyboard while it is open and sends the view a focus-out,
    // yet the view stays the window's focus widget; its commands still belong to the view.
    return m_focused || QApplication::focusWidget() == this;
}

// Typing

bool CCorlaTextView::OnTextInput(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (text.isEmpty()) {
        return false;
    }
    // Ctrl or Alt with a key is a shortcut, not a character; both together are how some
    // keyboards reach their third level, which types.
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool alt = (modifiers & Qt::AltModifier) != 0;
    if ((ctrl || alt || (modifiers & Qt::MetaModifier) != 0) && !(ctrl && alt)) {
        return false;
    }
    // The typed text may convert to several bytes; they are entered one at a time, each under the
    // rules of TypedChar.
    for (const char ch : TypedTextToDisplay(text)) {
        TypedChar(static_cast<unsigned char>(ch));
    }
    // The key counts as handled even if TypedChar ignored it, as it does for a letter in a
    // read-only view.
    return true;
}

void CCorlaTextView::TypedChar(unsigned char ch)
{
    if (MouseButtonHeld()) {
        return;
    }
    if (ch == '\r') {
        OnEnter();
        return;
    }
    if (ch < 32 || ch == 127 || m_heldKeys.Hold(CHeldKeys::Key::Char, ch) || !IsEditable()) {
        return;
    }
    // Every character but the space continues the last step, so that undo reverts typing
    // word by word.
    CEditStep step(*m_buffer, this, ch != ' ');
    TypeChar(ch);
}

void CCorlaTextView::TypeChar(unsigned char ch)
{
    DeleteSelection();
    CTextPos end;
    if (m_buffer->InsertText(
            this, m_sel.Caret(), std::string(1, static_cast<char>(ch)), UndoAction::Typing, &end)) {
        CollapseTo(end);
    }
}

void CCorlaTextView::OnEnter()
{
    if (m_overwrite) {
        if (m_sel.Caret().line + 1 < LineCount()) {
            CollapseTo({0, m_sel.Caret().line + 1});
        }
        return;
    }
    if (m_heldKeys.Hold(CHeldKeys::Key::Enter) || !IsEditable()) {
        return;
    }
    CEditStep step(*m_buffer, this);
    BreakLine();
}

void CCorlaTextView::BreakLine()
{
    DeleteSelection();
    CTextPos end;
    if (m_buffer->InsertText(this, m_sel.Caret(), "\r\n", UndoAction::Typing, &end)) {
        CollapseTo(end);
    }
}

// Keys held during a load

bool CCorlaTextView::HoldsKeys() const
{
    return m_buffer != nullptr && !m_buffer->IsReadOnly()
        && (m_buffer->IsLoading() || m_loadEndAwaited);
}

void CCorlaTextView::OnHeldKeysDropped(int count)
{
    (void)count;
    QApplication::beep();
}

// Adds automatic indentation after typing. It expects the caret to stand behind the typed text
// already: after a line break, the line above the caret is the one whose indentation is taken
// over. The changes made here carry the action AutoIndent, which the first test turns away, so
// they do not set off another round.
void CCorlaTextView::AfterEditAction(UndoAction action, std::string_view text)
{
    if (!m_settings.autoIndent || action != UndoAction::Typing || !IsEditable()) {
        return;
    }
    if (text == "\r\n" && !m_overwrite) {
        if (m_sel.Caret().line < 1) {
            return;
        }
        const std::string indent = AutoIndentFor(LineText(m_sel.Caret().line - 1));
        CTextPos end;
        if (!indent.empty()
            && m_buffer->InsertText(this, m_sel.Caret(), indent, UndoAction::AutoIndent, &end)) {
            CollapseTo(end);
        }
        return;
    }
    if (!text.empty() && text.front() == '}') {
        const std::string_view line = LineText(m_sel.Caret().line);
        // One leading space or tab is taken away for a closing brace: a brace typed after two tabs
        // ends up after one. A line that does not start with a blank stays as it is.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // The deletion moves the caret back by the one character it removes, so the caret
            // stays right after the brace.
            m_buffer->DeleteText(
                this, {0, m_sel.Caret().line}, {1, m_sel.Caret().line}, UndoAction::AutoIndent);
        }
    }
}

// Deleting

bool CCorlaTextView::DeleteSelection()
{
    // The result tells the caller whether a selection was removed; Delete and Backspace stop there
    // if so. No step is opened here, so a caller that goes on to insert opens one first, and both
    // changes are undone together.
    if (!HasSelection() || !IsEditable()) {
        return false;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    CollapseTo(start);
    m_buffer->DeleteText(this, start, end, UndoAction::Unknown);
    viewport()->update();
    return true;
}

bool CCorlaTextView::ReplaceSelection(std::string_view text, bool openStep)
{
    if (!IsEditable()) {
        return false;
    }
    // The step has to last to the end of the method, so it sits in an optional outside the if. A
    // caller that already has a step open passes false, since the buffer's steps do not nest.
    std::optional<CEditStep> step;
    if (openStep) {
        step.emplace(*m_buffer, this);
    }
    bool changed = DeleteSelection();
    const CTextPos start = m_sel.Caret();
    PlaceCaret(start, true);
    CTextPos end;
    if (!text.empty() && m_buffer->InsertText(this, start, text, UndoAction::Replace, &end)) {
        // The inserted text is left selected, with the anchor at its start and the caret at its
        // end. If the insertion is refused, the result still reports whether the old selection was
        // deleted.
        m_sel.SetAnchor(start);
        SetSelectionRange(start, end);
        PlaceCaret(end, true);
        changed = true;
    }
    return changed;
}

void CCorlaTextView::OnEditDelete()
{
    if (m_heldKeys.Hold(CHeldKeys::Key::Delete) || !IsEditable() || DeleteSelection()) {
        return;
    }
    DeleteNext();
}

void CCorlaTextView::DeleteNext()
{
    const CTextPos caret = m_sel.Caret();
    if (caret.index < LineLength(caret.line)) {
        m_buffer->DeleteText(this, caret, {caret.index + 1, caret.line}, UndoAction::Delete);
    } else if (caret.line + 1 < LineCount()) {
        m_buffer->DeleteText(this, caret, {0, caret.line + 1}, UndoAction::Delete);
    }
}

void CCorlaTextView::OnEditDeleteBack()
{
    if (m_heldKeys.Hold(CHeldKeys::Key::Backspace) || !IsEditable() || DeleteSelection()) {
        return;
    }
    DeletePrevious();
}

void CCorlaTextView::DeletePrevious()
{
    const CTextPos caret = m_sel.Caret();
    CTextPos before;
    if (caret.index > 0) {
        before = {caret.index - 1, caret.line};
    } else if (caret.line > 0) {
        before = {LineLength(caret.line - 1), caret.line - 1};
    } else {
        return;
    }
    CollapseTo(before);
    m_buffer->DeleteText(this, before, caret, UndoAction::Backspace);
}

// Tab and Shift+Tab

void CCorlaTextView::BlockIndent(bool unindent)
{
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    const int count = LineCount();
    CLineBlock block;
    if (!ComputeLineBlock(start, end, count, LineLength(count - 1), block)) {
        return;
    }
    CEditStep step(*m_buffer, this);
    // The selection is set to the bounds of the line block before any line changes.
    m_sel.SetAnchor(block.selectionStart);
    SetSelectionRange(block.selectionStart, block.selectionEnd);
    PlaceCaret(block.selectionEnd, true);
    // The flag is set around the edits of the single lines, and the horizontal scroll bar is then
    // brought up to date once for the whole block.
    m_bulkEdit = true;
    for (int line = block.firstLine; line <= block.lastLine; ++line) {
        if (!unindent) {
            m_buffer->InsertText(this, {0, line}, "\t", UndoAction::Indent);
            continue;
        }
        const int n = UnindentLength(LineText(line), m_settings.tabSize);
        // A line with no indentation to remove is passed over, while the rest of the block is
        // still unindented.
        if (n > 0) {
            m_buffer->DeleteText(this, {0, line}, {n, line}, UndoAction::Indent);
        }
    }
    m_bulkEdit = false;
    UpdateHorzScrollBar();
}

void CCorlaTextView::OnEditTab()
{
    if (!IsEditable()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    // A selection across lines is indented as a block; within one line, Tab enters a tab
    // character.
    if (start.line != end.line) {
        BlockIndent(false);
        return;
    }
    const CTextPos caret = m_sel.Caret();
    // At the end of a line there is nothing to overwrite, so the tab is then simply inserted
    // below.
    if (m_overwrite && caret.index < LineLength(caret.line)) {
        const int replaced =
            OverwriteTabEnd(LineText(caret.line), caret.index, m_settings.tabSize) - caret.index;
        CEditStep step(*m_buffer, this);
        // The tab goes in first, so that a refused insertion leaves the line untouched. It pushes
        // the characters to be replaced one place to the right: with the caret at 1 and 3
        // characters to replace, they stand from 2 up to 5 afterwards, and that range is deleted.
        if (m_buffer->InsertText(this, caret, "\t", UndoAction::Indent)) {
            m_buffer->DeleteText(this, {caret.index + 1, caret.line},
                {caret.index + 1 + replaced, caret.line}, UndoAction::Indent);
            CollapseTo({caret.index + 1, caret.line});
        }
        return;
    }
    CEditStep step(*m_buffer, this);
    DeleteSelection();
    CTextPos after;
    if (m_buffer->InsertText(this, m_sel.Caret(), "\t", UndoAction::Typing, &after)) {
        CollapseTo(after);
    }
}

void CCorlaTextView::OnEditUntab()
{
    if (!IsEditable()) {
        return;
    }
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    if (start.line != end.line) {
        BlockIndent(true);
        return;
    }
    // Within a single line Shift+Tab deletes nothing; it moves the caret back towards the line's
    // start.
    if (m_sel.Caret().index == 0) {
        return;
    }
    const std::string_view line = LineText(m_sel.Caret().line);
    // The stop is found in columns, which depend on the tab size, and is then turned back into an
    // index in the line.
    const int target = PreviousTabStop(
        ColumnOfIndex(line, m_sel.Caret().index, m_settings.tabSize), m_settings.tabSize);
    CollapseTo({IndexReachingColumn(line, target, m_settings.tabSize), m_sel.Caret().line});
}

void CCorlaTextView::OnEditToggleOverwrite()
{
    SetOverwriteMode(!m_overwrite);
    RefreshCaret();
}

// Select all, undo and redo

void CCorlaTextView::OnEditSelectAll()
{
    if (HasKeyboardFocus()) {
        SelectAll();
    }
}

void CCorlaTextView::OnEditUndo()
{
    if (!HasKeyboardFocus() || !IsEditable() || !m_buffer->CanUndo()) {
        return;
    }
    // The buffer returns where the change took place, if it has a position to give; otherwise the
    // caret is not moved.
    if (const std::optional<CTextPos> pos = m_buffer->Undo()) {
        CollapseTo(*pos);
    }
}

void CCorlaTextView::OnEditRedo()
{
    if (!HasKeyboardFocus() || !IsEditable() || !m_buffer->CanRedo()) {
        return;
    }
    if (const std::optional<CTextPos> pos = m_buffer->Redo()) {
        CollapseTo(*pos);
    }
}

// Go to line

void CCorlaTextView::GoToLine(int line)
{
    line = std::clamp(line, 0, std::max(0, LineCount() - 1));
    // Centred where the text allows: the first and the last screen cannot scroll that far.
    ScrollToTopLine(line - VisibleLineCount() / 2, true, true);
    CollapseTo({0, line});
}

void CCorlaTextView::OnEditGoToLine()
{
    if (m_buffer == nullptr || LineCount() == 0) {
        return;
    }
    // Window-modal without a nested event loop: the dialog goes when it closes. The text may
    // have grown meanwhile (a load), so the line is taken within the count at that moment.
    auto* dialog = new CGoToLineDialog(LineCount(), m_sel.Caret().line, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
        [this, dialog] { GoToLine(dialog->ChosenLine(LineCount())); });
    dialog->open();
}

void CCorlaTextView::OnUpdateGoToLine(CCmdUI& ui)
{
    ui.Enable(m_buffer != nullptr && LineCount() > 0);
}

// Case commands

std::span<const CCmdRangeEntry<CCorlaTextView>> CCorlaTextView::CaseCommandMap()
{
    // The ids follow the order of CaseConversion.
    static const CCmdRangeEntry<CCorlaTextView> map[] = {
        {ID_EDIT_LOWER_CASE, ID_EDIT_INVERT_CASE, &CCorlaTextView::OnEditChangeCase,
            &CCorlaTextView::OnUpdateEditableSelection},
    };
    return map;
}

void CCorlaTextView::OnEditChangeCase(int id)
{
    if (!HasSelection() || !IsEditable()) {
        return;
    }
    const CTextPos caret = m_sel.Caret();
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    const std::string text = CopyRangeText(start, end);
    const std::string converted =
        ConvertCase(text, static_cast<CaseConversion>(id - ID_EDIT_LOWER_CASE));
    if (converted == text) {
        return;
    }
    // Only the stretches that change are rewritten.
    CEditStep step(*m_buffer, this);
    for (const CCaseStretch& stretch : CaseStretches(text, converted, start)) {
        const CTextPos stretchEnd {stretch.pos.index + stretch.length, stretch.pos.line};
        if (m_buffer->DeleteText(this, stretch.pos, stretchEnd, UndoAction::ChangeCase)) {
            m_buffer->InsertText(this, stretch.pos,
                std::string_view(converted).substr(
                    stretch.offset, static_cast<size_t>(stretch.length)),
                UndoAction::ChangeCase);
        }
    }
    SetSelectionRange(start, end);
    m_sel.SetAnchor(caret);
    PlaceCaret(caret, true);
    MakeVisible(caret);
}

// Read only, reload, default program

void CCorlaTextView::OnEditReadOnly()
{
    if (m_buffer == nullptr) {
        return;
    }
    // This works as a switch: an editable view asks for read-only, and one that is not editable
    // asks for it to be lifted. The setting belongs to the buffer.
    m_buffer->SetReadOnly(IsEditable());
    viewport()->update();
    RefreshCaret();
}

std::string CCorlaTextView::DocumentPathName() const
{
    return m_buffer != nullptr ? m_buffer->GetFilePath() : std::string();
}

void CCorlaTextView::OnFileReload()
{
    const std::string path = DocumentPathName();
    if (m_buffer == nullptr || !FileExists(path)) {
        return;
    }
    if (path == m_buffer->GetFilePath()) {
        m_buffer->Reload();
        return;
    }
    // Saved under a new name: the buffer still knows the file it was loaded from, and
    // reloading that one would show the old file under the new name.
    if (CCorlaTextBuffer::IsFileWorkRunning()) {
        return;
    }
    if (ICorlaBufferOwner* owner = m_buffer->GetOwner();
        owner != nullptr && !owner->SaveModifiedBeforeReload()) {
        return;
    }
    CCorlaTextBuffer* buffer = m_buffer; // the reset below may reach this view
    const std::vector<ICorlaBufferListener*> views = buffer->GetViews();
    for (ICorlaBufferListener* view : views) {
        view->OnBufferReset();
    }
    buffer->FreeAll();
    buffer->StartLoad(path, kLineEndDetect);
    buffer->SetModified(false);
}

void CCorlaTextView::OnOpenInDefaultProgram()
{
    const std::string path = DocumentPathName();
    if (FileExists(path)) {
        // The path is kept as bytes in the file system's encoding, so it is decoded with
        // QFile::decodeName and not read as UTF-8.
        UserPrompts().OpenWithDefaultProgram(QFile::decodeName(QByteArray::fromStdString(path)));
    }
}

// Update handlers

void CCorlaTextView::OnUpdateDelete(CCmdUI& ui)
{
    ui.Enable(IsEditable() || HoldsKeys());
}

void CCorlaTextView::OnUpdateEditableSelection(CCmdUI& ui)
{
    // The case commands and Cut make the same two tests when they run, so they do not depend on
    // this update having been made.
    ui.Enable(HasSelection() && IsEditable());
}

namespace {

// Undo and Redo name the step they would take back or repeat, when there is one.
void UpdateStepItem(CCmdUI& ui, bool possible, bool editable, const std::string& description,
    int namedText, int plainText)
{
    // In a read-only view the item is disabled but still names the step. The text is set in both
    // cases, so that the name of an earlier step does not remain once there is none.
    ui.Enable(possible && editable);
    if (possible) {
        ui.SetText(FormatText(ResourceText(namedText), {DisplayToQString(description)}));
    } else {
        ui.SetText(ResourceText(plainText));
    }
}

} // namespace

void CCorlaTextView::OnUpdateUndo(CCmdUI& ui)
{
    const bool can = m_buffer != nullptr && m_buffer->CanUndo();
    // The action is asked for only when there is a step to undo, which also covers a view without
    // a buffer.
    UpdateStepItem(ui, can, IsEditable(),
        can ? UndoActionName(m_buffer->GetUndoAction()) : std::string(), IDS_UNDO_NAMED, IDS_UNDO);
}

void CCorlaTextView::OnUpdateRedo(CCmdUI& ui)
{
    const bool can = m_buffer != nullptr && m_buffer->CanRedo();
    UpdateStepItem(ui, can, IsEditable(),
        can ? UndoActionName(m_buffer->GetRedoAction()) : std::string(), IDS_REDO_NAMED, IDS_REDO);
}

void CCorlaTextView::OnUpdateReadOnly(CCmdUI& ui)
{
    ui.Enable(true);
    // The check mark stands for read-only, the reverse of IsEditable.
    ui.SetCheck(IsEditable() ? 0 : 1);
}

void CCorlaTextView::OnUpdateFileExists(CCmdUI& ui)
{
    // The file system is asked at each update, so the commands follow a file that is deleted or
    // comes back while the document is open.
    ui.Enable(FileExists(DocumentPathName()));
}

} // namespace corla
