#include "view/ViewStatusPanes.h"

#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"
#include "view/EditRules.h"

#include <QFile>

namespace corla {

std::span<const CCmdEntry<CViewStatusPanes>> CViewStatusPanes::CommandMap()
{
    using P = CViewStatusPanes;
    static const CCmdEntry<P> map[] = {
        {ID_INDICATOR_EDIT_MODE, nullptr, &P::OnUpdateEditMode},
        {ID_INDICATOR_LINE_END, nullptr, &P::OnUpdateLineEnd},
        {ID_INDICATOR_POSITION, nullptr, &P::OnUpdatePosition},
        {ID_INDICATOR_OVR, nullptr, &P::OnUpdateOverwrite},
    };
    return map;
}

void CViewStatusPanes::OnUpdateEditMode(CCmdUI& ui)
{
    ui.Enable(true); // a disabled pane shows no text
    QString text = ResourceText(m_view.IsEditable() ? IDS_WRITE : IDS_READ);
    if (m_view.HugeText()) {
        text += ResourceText(IDS_HUGE_FILE); // why colouring and a few other things are off
    }
    ui.SetText(text);
}

void CViewStatusPanes::OnUpdateLineEnd(CCmdUI& ui)
{
    const CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (buffer == nullptr) {
        ui.SetText(QString());
        ui.Enable(false);
        return;
    }
    static constexpr int kTexts[] = {IDS_LINE_END_DOS, IDS_LINE_END_UNIX, IDS_LINE_END_MAC};
    const int style = buffer->GetLineEndStyle();
    if (style < 0 || style > 2) {
        ui.Enable(false);
        return;
    }
    ui.SetText(ResourceText(kTexts[style]));
    ui.Enable(true);
}

void CViewStatusPanes::OnUpdatePosition(CCmdUI& ui)
{
    ui.Enable(true);
    ui.SetText(PositionText());
}

void CViewStatusPanes::OnUpdateOverwrite(CCmdUI& ui)
{
    ui.Enable(m_view.IsOverwriteMode());
}

long long CViewStatusPanes::SelectedCount()
{
    CTextPos start;
    CTextPos end;
    m_view.GetOrderedSelection(start, end);
    const std::uint64_t changes = m_view.Selection().Changes();
    if (m_countedStart == start && m_countedEnd == end && m_countedChanges == changes) {
        return m_count;
    }
    m_countedStart = start;
    m_countedEnd = end;
    m_countedChanges = changes;
    m_count =
        SelectedCharacterCount(start, end, [this](int line) { return m_view.LineLength(line); });
    return m_count;
}

QString CViewStatusPanes::PositionText()
{
    const CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (buffer != nullptr && buffer->IsLoading()) {
        const std::string path = m_view.DocumentPathName();
        return FormatText(
            ResourceText(IDS_WORKING_FILE), {QFile::decodeName(QByteArray::fromStdString(path))});
    }
    const QString selected = QString::number(SelectedCount());
    const int lines = m_view.LineCount();
    if (m_view.IsEditable()) {
        const CTextPos caret = m_view.GetCaret();
        return FormatText(ResourceText(IDS_POSITION),
            {QString::number(caret.line + 1), QString::number(lines),
                QString::number(caret.index + 1),
                QString::number(m_view.LineLength(caret.line) + 1), selected});
    }
    return FormatText(ResourceText(IDS_POSITION_READ_ONLY), {QString::number(lines), selected});
}

} // namespace corla
