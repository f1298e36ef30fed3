#pragma once

// A text view as the search engine sees it: the lines it searches and the selection, edits and
// bookmarks the Find/Replace operations and Find Next (F3, view/CorlaViewSearch.cpp) make.

#include "search/SearchTarget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace corla {

class CCorlaTextView;

/// The search's handle on one view, owned by that view. A selection made without `reveal` is
/// held here and reaches the view with the next one made with it or at the end of the undo
/// group, so that Replace All neither scrolls nor repaints at every match. UI thread.
class CViewSearchTarget final : public ISearchTarget
{
public:
    explicit CViewSearchTarget(CCorlaTextView& view);
    ~CViewSearchTarget();
    CViewSearchTarget(const CViewSearchTarget&) = delete;
    CViewSearchTarget& operator=(const CViewSearchTarget&) = delete;
    int LineCount() const override;
    std::string_view LineText(int line) const override;
    CTextPos GetCaret() const override;
    void GetSelection(CTextPos& start, CTextPos& end) const override;
    void Select(CTextPos start, CTextPos end, bool reveal) override;
    bool ReplaceSelection(std::string_view text) override;
    bool ReplaceMatch(
        CTextPos start, CTextPos end, std::string_view text, CTextPos& insertedEnd) override;
    void SetBookmark(int line) override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;
    /// The view's buffer held for a search on a worker (CSearchRunner); null without a buffer
    /// or while another search holds it.
    std::unique_ptr<ISearchTextHold> HoldForSearch() override;
    int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const override;
    /// For a huge text the limit of the lines Replace All and Mark All change at once.
    std::uint64_t ChangeLimitBytes() const override;
    static constexpr std::uint64_t kHugeChangeLimit = std::uint64_t(256) << 20;
    /// Another limit (tests).
    void SetHugeChangeLimit(std::uint64_t bytes) { m_hugeChangeLimit = bytes; }
    /// In a huge text Replace All and Mark All change the lines in slices of about kSliceMs
    /// or the slice's number of lines, serving the events between them with the progress
    /// pane shown; the view takes no edits meanwhile, and Escape or closing a window stops
    /// them (the close follows).
    bool GoOnChanging(std::size_t done, std::size_t total) override;
    void EndChanging() override;
    void TakeBackUndoGroup() override;
    static constexpr int kSliceMs = 10;
    /// Some view's Replace All or Mark All is between its slices (questions wait for its end).
    static bool SlicesRunning() { return s_slicesRunning > 0; }
    /// The running Replace All or Mark All stops at its next line.
    void StopChanging() { m_stopChanging = true; }
    /// Slices of at most `lines` lines, and `onSlice` called with the slice's number before
    /// the events of each are served (tests).
    void SetSlices(std::size_t lines, std::function<void(int)> onSlice)
    {
        m_sliceLines = lines;
        m_onSlice = std::move(onSlice);
    }

private:
    class CHold;
    friend class CHold;
    class CSlices;

    void Show(CTextPos start, CTextPos end, bool reveal);
    CTextPos ClampToText(CTextPos pos) const;
    void FlushReplacements() const;
    bool Editable();

    CCorlaTextView& m_view;
    int m_groupDepth = 0;
    bool m_editableKnown = false; // m_editable holds for the open group
    bool m_editable = false;
    bool m_held = false;
    CTextPos m_heldStart;
    CTextPos m_heldEnd;
    CHold* m_hold = nullptr; // the search's hold while one runs
    std::uint64_t m_hugeChangeLimit = kHugeChangeLimit;
    std::unique_ptr<CSlices> m_slices; // while a huge Replace All runs
    bool m_stopChanging = false;
    std::size_t m_sliceLines = SIZE_MAX;
    std::function<void(int)> m_onSlice;
    static inline int s_slicesRunning = 0;
};

} // namespace corla
