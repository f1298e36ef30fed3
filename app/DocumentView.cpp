#include "app/DocumentView.h"

#include "framework/CmdTarget.h"
#include "framework/CorlaDoc.h"
#include "framework/Prompts.h"
#include "resources/ResourceIds.h"

#include <QLabel>

namespace corla {

namespace {

/// Stands in for the text view: shows how many lines the buffer holds and answers the
/// status bar panes a view answers.
class CLineCountView final : public QLabel, public CCmdTarget, public ICorlaBufferListener
{
public:
    CLineCountView(CCorlaDoc& document, QWidget* parent)
        : QLabel(parent)
        , m_buffer(document.DocumentBuffer())
    {
        setAlignment(Qt::AlignCenter);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        m_buffer.AddView(this);
        Refresh();
    }
    ~CLineCountView() override { m_buffer.RemoveView(this); }

    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override
    {
        Refresh();
    }
    void OnLinesAppended(int) override { Refresh(); }
    void OnLoadFinished() override { Refresh(); }
    void OnBufferReset() override { Refresh(); }

    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || CCmdTarget::OnCmdMsg(msg);
    }

private:
    void Refresh() { setText(QStringLiteral("%1 lines").arg(m_buffer.GetLineCount())); }

    void OnUpdateLineEnd(CCmdUI& ui)
    {
        const int style = m_buffer.GetLineEndStyle();
        ui.Enable();
        ui.SetText(ResourceText(style == kLineEndUnix ? IDS_LINE_END_UNIX
                : style == kLineEndMac                ? IDS_LINE_END_MAC
                                                      : IDS_LINE_END_DOS));
    }
    void OnUpdateEditMode(CCmdUI& ui)
    {
        ui.Enable();
        ui.SetText(ResourceText(m_buffer.IsReadOnly() ? IDS_READ : IDS_WRITE));
    }
    void OnUpdatePosition(CCmdUI& ui)
    {
        ui.Enable();
        if (m_buffer.IsLoading()) {
            return; // the pane shows the file being worked on
        }
        ui.SetText(FormatText(ResourceText(IDS_POSITION_READ_ONLY),
            {QString::number(m_buffer.GetLineCount()), QStringLiteral("0")}));
    }

    static std::span<const CCmdEntry<CLineCountView>> CommandMap()
    {
        static const CCmdEntry<CLineCountView> map[] = {
            {ID_INDICATOR_LINE_END, nullptr, &CLineCountView::OnUpdateLineEnd},
            {ID_INDICATOR_EDIT_MODE, nullptr, &CLineCountView::OnUpdateEditMode},
            {ID_INDICATOR_POSITION, nullptr, &CLineCountView::OnUpdatePosition},
        };
        return map;
    }

    CCorlaTextBuffer& m_buffer;
};

} // namespace

CViewParts CreateDocumentView(CDocument& document, QWidget* parent)
{
    auto* corlaDoc = dynamic_cast<CCorlaDoc*>(&document);
    if (corlaDoc == nullptr) {
        return {};
    }
    auto* view = new CLineCountView(*corlaDoc, parent);
    return {view, view};
}

} // namespace corla
