#pragma once

#include "text/TextTypes.h"
#include "view/LineCache.h"

#include <span>
#include <string_view>

namespace corla {

/// What the line widths ask of their view. UI thread.
class ILineWidthsHost
{
public:
    virtual int WidthLineCount() const = 0;
    /// The columns the line takes with the view's tabs, measured now; `tabFree`, when given,
    /// receives whether the line holds no tab.
    virtual int MeasureLineWidth(int line, bool* tabFree = nullptr) = 0;
    /// The line's display characters, and the columns display `text` takes as a line.
    virtual std::string_view WidthLineText(int line) const = 0;
    virtual int MeasureTextWidth(std::string_view text) = 0;
    /// A huge text: no width is kept per line, and the text is never measured as a whole.
    virtual bool WidthsOfHugeText() const = 0;
    /// The loader's widest line with the view's tabs, -1 when not known.
    virtual int LoadedWidest() const = 0;
    virtual int WidthsTopLine() const = 0;

protected:
    virtual ~ILineWidthsHost() = default; // never deleted through this interface
};

/// The display width of each line, measured when first asked for, and the widest line, kept
/// exact where that is cheap and measured again when next asked for otherwise. Follows the
/// buffer's changes, a batch of them (undo, Replace All) at once at its end. Owned by one view;
/// UI thread.
class CLineWidths
{
public:
    explicit CLineWidths(ILineWidthsHost& host)
        : m_host(host)
    { }

    void SetGrowthStep(int step) { m_cache.SetGrowthStep(step); }
    /// Forgets every width and the widest line (a new text).
    void Reset();
    /// Forgets every width but keeps one unknown entry for the one line a fresh view shows.
    void Clear() { m_cache.Reset(1, CLineCache::kInvalid); }

    /// 0 for a line outside the text.
    int Width(int line);
    int Widest();

    /// After a change outside a batch: the widths of the lines after a change described by
    /// `hint` only move; any other change forgets every width from `line` on.
    void Changed(const CUpdateHint* hint, UpdateFlags flags, int line);
    /// Before a change that removes no line break: the width it takes away is measured while
    /// the text is still at hand.
    void LineToChange(int line);

    void BatchBegun();
    void BatchChanged(const CUpdateHint* hint, UpdateFlags flags, int line);
    /// Replacements within single lines (CCorlaTextBuffer's lists), as if each had come
    /// through LineToChange and BatchChanged as it was made.
    void BatchReplaced(
        std::span<const CUpdateHint> hints, std::string_view removed, std::string_view inserted);
    /// Settles the widest line once for the whole batch.
    void BatchEnded();

    /// The first line's width may change as a load begins or ends (its line end).
    void ForgetFirst();
    /// `count` lines came at the end of a load.
    void LinesAppended(int count);

private:
    void SettleBatchLine(int changedLine, int delta);
    /// The width `line` had before `run`, its replacements that took away `removed`.
    int WidthBefore(int line, std::span<const CUpdateHint> run, std::string_view removed);
    void SettleBatchWidths();

    // An entry of a line without a tab carries this bit: a change that brings no tab moves
    // its width by the length it changes, without measuring the line again.
    static constexpr int kTabFree = 1 << 30;
    static int WidthOf(int entry) { return entry < 0 ? entry : entry & ~kTabFree; }

    ILineWidthsHost& m_host;
    CLineCache m_cache;
    int m_widest = -1;

    // A batch under way: the line being changed in place and its width before it, the widest
    // of the lines done with, and whether one of them may have been the widest and is narrower.
    bool m_batchOpen = false;
    int m_batchLine = -1;
    int m_batchBefore = -1;
    int m_grown = -1;
    bool m_lost = false;
};

} // namespace corla
