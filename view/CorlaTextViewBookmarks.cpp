#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"
#include "view/EditRules.h"

#include <QFile>

namespace corla {

void CCorlaTextView::OnToggleBookmark()
{
    if (m_buffer != nullptr) {
        const int line = m_sel.Caret().line;
        m_buffer->SetLineMark(line, m_buffer->GetLineMark(line) != 0 ? 0 : 1);
    }
}

void CCorlaTextView::OnNextBookmark()
{
    if (m_buffer == nullptr) {
        return;
    }
    // A negative line means that no marked line was found; the caret and the selection then stay
    // as they are.
    if (const int line = m_buffer->FindNextMarkedLine(m_sel.Caret().line); line >= 0) {
        CollapseTo({0, line});
    }
}

void CCorlaTextView::OnPrevBookmark()
{
    if (m_buffer == nullptr) {
        return;
    }
    if (const int line = m_buffer->FindPrevMarkedLine(m_sel.Caret().line); line >= 0) {
        CollapseTo({0, line});
    }
}

void CCorlaTextView::OnClearBookmarks()
{
    if (m_buffer == nullptr) {
        return;
    }
    // Only marked lines are touched, so that each notification stands for a real change.
    if (HugeText()) {
        // Found by the marks, never by reading every line of the file.
        for (int line = m_buffer->FindNextMarkedLine(-1); line >= 0;
             line = m_buffer->FindNextMarkedLine(-1)) {
            m_buffer->SetLineMark(line, 0);
        }
        viewport()->update();
        return;
    }
    const int count = m_buffer->GetLineCount();
    for (int line = 0; line < count; ++line) {
        if (m_buffer->GetLineMark(line) != 0) {
            m_buffer->SetLineMark(line, 0);
        }
    }
    viewport()->update();
}

// Status panes

void CCorlaTextView::OnUpdateIndicatorEditMode(CCmdUI& ui)
{
    ui.Enable(true); // a disabled pane shows no text
    QString text = ResourceText(IsEditable() ? IDS_WRITE : IDS_READ);
    if (HugeText()) {
        text += ResourceText(IDS_HUGE_FILE); // why colouring and a few other things are off
    }
    ui.SetText(text);
}

void CCorlaTextView::OnUpdateIndicatorLineEnd(CCmdUI& ui)
{
    if (m_buffer == nullptr) {
        ui.SetText(QString());
        ui.Enable(false);
        return;
    }
    static constexpr int kTexts[] = {IDS_LINE_END_DOS, IDS_LINE_END_UNIX, IDS_LINE_END_MAC};
    const int style = m_buffer->GetLineEndStyle();
    // The style is used as an index into kTexts, so a value outside 0 to 2 must stop here.
    if (style < 0 || style > 2) {
        ui.Enable(false);
        return;
    }
    ui.SetText(ResourceText(kTexts[style]));
    ui.Enable(true);
}

void CCorlaTextView::OnUpdateIndicatorPosition(CCmdUI& ui)
{
    ui.Enable(true);
    ui.SetText(PositionPaneText());
}

void CCorlaTextView::OnUpdateIndicatorOverwrite(CCmdUI& ui)
{
    ui.Enable(m_overwrite);
}

long long CCorlaTextView::SelectedCount()
{
    CTextPos start;
    CTextPos end;
    GetOrderedSelection(start, end);
    // The status bar asks several times a second; a selection of a whole large file would
    // otherwise be measured line by line each time.
    CSelectedCountCache& cache = m_selectedCountCache;
    // The change count of m_sel is part of the key, so the same two positions are measured again
    // once it has moved on.
    if (cache.start == start && cache.end == end && cache.changes == m_sel.Changes()) {
        return cache.count;
    }
    cache.start = start;
    cache.end = end;
    cache.changes = m_sel.Changes();
    cache.count = SelectedCharacterCount(start, end, [this](int line) { return LineLength(line); });
    return cache.count;
}

QString CCorlaTextView::PositionPaneText()
{
    // While the file is loading the pane names the file, and returns before the selection is
    // measured.
    if (m_buffer != nullptr && m_buffer->IsLoading()) {
        const std::string path = DocumentPathName();
        return FormatText(
            ResourceText(IDS_WORKING_FILE), {QFile::decodeName(QByteArray::fromStdString(path))});
    }
    const QString selected = QString::number(SelectedCount());
    if (IsEditable()) {
        const CTextPos caret = m_sel.Caret();
        return FormatText(ResourceText(IDS_POSITION),
            {QString::number(caret.line + 1), QString::number(LineCount()),
                QString::number(caret.index + 1), QString::number(LineLength(caret.line) + 1),
                selected});
    }
    return FormatText(
        ResourceText(IDS_POSITION_READ_ONLY), {QString::number(LineCount()), selected});
}

} // namespace corla
