#pragma once

#include "search/SearchTarget.h"

#include <QPointer>

namespace corla {

class CCorlaTextView;

/// The search's handle on a text view: its lines, caret and selection, and its buffer's
/// bookmarks and undo steps. Replacements go to the buffer as "Replacing" steps. A selection
/// made without `reveal` is held here and reaches the view with the next one made with it, so
/// that Replace All neither moves the window nor repaints at every match. The view may go
/// away: the target then reads as an empty text that refuses changes. UI thread.
class CViewSearchTarget final : public ISearchTarget
{
public:
    explicit CViewSearchTarget(CCorlaTextView* view = nullptr);

    void SetView(CCorlaTextView* view);
    CCorlaTextView* View() const { return m_view; }

    int LineCount() const override;
    std::string_view LineText(int line) const override;
    CTextPos GetCaret() const override;
    void GetSelection(CTextPos& start, CTextPos& end) const override;
    void Select(CTextPos start, CTextPos end, bool reveal) override;
    bool ReplaceSelection(std::string_view text) override;
    void SetBookmark(int line) override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;

private:
    void ShowSelection(CTextPos start, CTextPos end, bool reveal);

    QPointer<CCorlaTextView> m_view;
    bool m_held = false;
    CTextPos m_heldStart;
    CTextPos m_heldEnd;
    bool m_groupOpen = false;
};

} // namespace corla
