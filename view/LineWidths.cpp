#include "view/LineWidths.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace corla {

void CLineWidths::Reset()
{
    Clear();
    m_widest = -1;
    m_batchOpen = false;
    m_batchLine = -1;
    m_batchBefore = -1;
    m_grown = -1;
    m_lost = false;
}

int CLineWidths::Width(int line)
{
    if (line < 0 || line >= m_host.WidthLineCount()) {
        return 0;
    }
    if (m_host.WidthsOfHugeText()) {
        return m_host.MeasureLineWidth(line);
    }
    if (!m_cache.Has(line)) {
        m_cache.Resize(m_host.WidthLineCount());
    }
    int& entry = m_cache[line];
    if (entry < 0) {
        bool tabFree = false;
        const int width = m_host.MeasureLineWidth(line, &tabFree);
        entry = tabFree && width < kTabFree ? width | kTabFree : width;
    }
    return WidthOf(entry);
}

int CLineWidths::Widest()
{
    if (m_widest < 0 && m_host.WidthsOfHugeText()) {
        // The loader's widest of the whole file, else the widest of the lines on screen: a
        // huge text is never measured as a whole on this thread.
        int widest = m_host.LoadedWidest();
        const int count = m_host.WidthLineCount();
        const int top = m_host.WidthsTopLine();
        for (int i = top; widest < 0 && i < count && i < top + 500; ++i) {
            widest = std::max(widest, m_host.MeasureLineWidth(i));
        }
        m_widest = std::max(widest, 0);
    }
    if (m_widest < 0) {
        int widest = 0;
        const int count = m_host.WidthLineCount();
        for (int i = 0; i < count; ++i) {
            widest = std::max(widest, Width(i));
        }
        m_widest = widest;
    }
    return m_widest;
}

void CLineWidths::LineToChange(int line)
{
    // A line the batch changed already keeps the width it had before the batch.
    if (m_widest < 0 || line < 0 || line >= m_host.WidthLineCount()
        || (m_batchOpen && m_batchLine == line)) {
        return;
    }
    Width(line);
}

void CLineWidths::BatchBegun()
{
    m_batchOpen = true;
    m_batchLine = -1;
    m_batchBefore = -1;
    m_grown = -1;
    m_lost = false;
}

void CLineWidths::BatchChanged(const CUpdateHint* hint, UpdateFlags flags, int line)
{
    const int count = m_host.WidthLineCount();
    if (m_host.WidthsOfHugeText()) {
        Changed(hint, flags, line); // no width cache to follow
    } else if (HasFlags(flags, UpdateFlags::SingleLine)) {
        if (m_cache.Count() != count) {
            m_cache.Resize(count);
        }
        if (m_cache.Has(line)) {
            if (m_batchLine != line) {
                // The line changed before is done with (Replace All and undo go line by line)
                // and is measured while its text is still at hand.
                SettleBatchLine(-1, 0);
                m_batchLine = line;
                m_batchBefore = WidthOf(m_cache[line]);
            }
            m_cache[line] = CLineCache::kInvalid;
        }
    } else {
        // The line changed last is measured where it stands before the cache shifts.
        const int oldCount = m_cache.Count();
        const bool shifted = hint != nullptr && hint->GetStart().line == line && line < oldCount;
        if (shifted) {
            SettleBatchLine(line, count - oldCount);
            SettleBatchWidths();
        } else {
            m_batchLine = -1; // every width from the line on is forgotten below
        }
        Changed(hint, flags, line);
    }
}

namespace {

int RemovedLength(const CUpdateHint& hint)
{
    return hint.GetRemovedEnd().index - hint.GetStart().index;
}

int InsertedLength(const CUpdateHint& hint)
{
    return hint.GetEnd().index - hint.GetStart().index;
}

} // namespace

void CLineWidths::BatchReplaced(
    std::span<const CUpdateHint> hints, std::string_view removed, std::string_view inserted)
{
    const int count = m_host.WidthLineCount();
    if (m_cache.Count() != count) {
        m_cache.Resize(count);
    }
    std::size_t removedAt = 0; // the texts of hints[i]
    std::size_t insertedAt = 0;
    for (std::size_t i = 0; i < hints.size();) {
        const int line = hints[i].GetStart().line;
        const std::size_t removedFrom = removedAt;
        const std::size_t insertedFrom = insertedAt;
        int delta = 0;
        std::size_t j = i;
        for (; j < hints.size() && hints[j].GetStart().line == line; ++j) {
            removedAt += static_cast<std::size_t>(RemovedLength(hints[j]));
            insertedAt += static_cast<std::size_t>(InsertedLength(hints[j]));
            delta += InsertedLength(hints[j]) - RemovedLength(hints[j]);
        }
        if (!m_cache.Has(line)) {
            i = j;
            continue;
        }
        const int entry = m_cache[line];
        if (m_batchLine != line) {
            // LineToChange would have measured a width not known before the change.
            int before = WidthOf(entry);
            if (before < 0 && m_widest >= 0) {
                before = WidthBefore(line, hints.subspan(i, j - i),
                    removed.substr(removedFrom, removedAt - removedFrom));
            }
            SettleBatchLine(-1, 0);
            m_batchLine = line;
            m_batchBefore = before;
        }
        const std::string_view brought = inserted.substr(insertedFrom, insertedAt - insertedFrom);
        if (entry >= 0 && (entry & kTabFree) != 0 && WidthOf(entry) + delta >= 0
            && std::memchr(brought.data(), '\t', brought.size()) == nullptr) {
            m_cache[line] = (WidthOf(entry) + delta) | kTabFree;
        } else {
            m_cache[line] = CLineCache::kInvalid;
        }
        i = j;
    }
}

int CLineWidths::WidthBefore(int line, std::span<const CUpdateHint> run, std::string_view removed)
{
    const std::string_view now = m_host.WidthLineText(line);
    const bool tabs = std::memchr(now.data(), '\t', now.size()) != nullptr
        || std::memchr(removed.data(), '\t', removed.size()) != nullptr;
    if (!tabs) {
        // Without a tab a line is as wide as it is long.
        std::size_t length = now.size();
        for (const CUpdateHint& hint : run) {
            length += static_cast<std::size_t>(RemovedLength(hint));
            length -= static_cast<std::size_t>(InsertedLength(hint));
        }
        return static_cast<int>(length);
    }
    // The replacements taken back, the last first.
    std::string text(now);
    std::size_t at = removed.size();
    for (auto hint = run.rbegin(); hint != run.rend(); ++hint) {
        const std::size_t length = static_cast<std::size_t>(RemovedLength(*hint));
        at -= length;
        text.replace(static_cast<std::size_t>(hint->GetStart().index),
            static_cast<std::size_t>(InsertedLength(*hint)), removed.substr(at, length));
    }
    return m_host.MeasureTextWidth(text);
}

void CLineWidths::BatchEnded()
{
    if (!m_batchOpen) {
        return;
    }
    SettleBatchLine(-1, 0);
    SettleBatchWidths();
    m_batchOpen = false;
}

// The widest line stays exact when a changed line is at least as wide as the widest was, or
// when none of the lines that may have been the widest became narrower; otherwise it is
// measured again when next asked for. `changedLine` is the line of a change that shifted the
// lines after it by `delta` (the cache not yet), -1 when nothing shifted.
void CLineWidths::SettleBatchLine(int changedLine, int delta)
{
    const int line = m_batchLine;
    m_batchLine = -1;
    if (line < 0 || m_widest < 0) {
        return;
    }
    const bool mayHaveBeenWidest = m_batchBefore < 0 || m_batchBefore >= m_widest;
    int now = 0;
    if (changedLine < 0 || line < changedLine) {
        now = Width(line);
    } else if (line == changedLine || (delta < 0 && line <= changedLine - delta)) {
        // Changed again or gone: measured by that change, if at all.
        m_lost = m_lost || mayHaveBeenWidest;
        return;
    } else {
        now = line + delta < m_host.WidthLineCount() ? m_host.MeasureLineWidth(line + delta) : 0;
    }
    m_grown = std::max(m_grown, now);
    m_lost = m_lost || (mayHaveBeenWidest && now < m_widest);
}

void CLineWidths::SettleBatchWidths()
{
    if (m_widest >= 0) {
        if (m_grown >= m_widest) {
            m_widest = m_grown;
        } else if (m_lost) {
            m_widest = -1;
        }
    }
    m_grown = -1;
    m_lost = false;
}

void CLineWidths::Changed(const CUpdateHint* hint, UpdateFlags flags, int line)
{
    const int count = m_host.WidthLineCount();
    if (m_host.WidthsOfHugeText()) {
        // No width per line for a huge text (the cache would cost gigabytes and its moves a
        // stall per edit): the widest only grows by the lines the change touched.
        Clear();
        const int last = hint != nullptr && hint->GetKind() == CUpdateHint::Kind::Insert
            ? hint->GetEnd().line
            : line;
        if (HasFlags(flags, UpdateFlags::LineWidths) && m_widest >= 0) {
            for (int i = line; i <= last && i < count && i <= line + 1000; ++i) {
                m_widest = std::max(m_widest, m_host.MeasureLineWidth(i));
            }
        }
        return;
    }
    const bool widths = HasFlags(flags, UpdateFlags::LineWidths);
    if (HasFlags(flags, UpdateFlags::SingleLine)) {
        if (m_cache.Count() != count) {
            m_cache.Resize(count);
        }
        if (!m_cache.Has(line)) {
            return;
        }
        const int old = WidthOf(m_cache[line]);
        m_cache[line] = CLineCache::kInvalid;
        if (!widths) {
            return;
        }
        if (m_widest >= 0 && old >= 0 && old <= m_widest) {
            const int now = Width(line);
            if (now >= m_widest) {
                m_widest = now;
            } else if (old == m_widest) {
                m_widest = -1;
            }
        } else {
            m_widest = -1;
        }
        return;
    }

    const int oldCount = m_cache.Count();
    const int delta = count - oldCount;
    bool shifted = false;
    if (hint != nullptr && line < oldCount) {
        const int span = hint->GetEnd().line - hint->GetStart().line;
        const int expected = hint->GetKind() == CUpdateHint::Kind::Insert ? span : -span;
        shifted = expected == delta && hint->GetStart().line == line;
    }
    if (!shifted) {
        m_cache.Resize(count);
        m_cache.InvalidateFrom(line);
        m_widest = -1;
        return;
    }
    bool lostWidest = m_widest < 0 || WidthOf(m_cache[line]) == m_widest;
    if (delta > 0) {
        m_cache.Insert(line + 1, delta);
    } else if (delta < 0) {
        int removedMax = CLineCache::kInvalid;
        for (int i = line + 1; i <= line - delta && i < oldCount; ++i) {
            removedMax = std::max(removedMax, WidthOf(m_cache[i]));
            // An unknown width among the removed lines may have been the widest.
            lostWidest = lostWidest || m_cache[i] < 0;
        }
        lostWidest = lostWidest || removedMax >= m_widest;
        m_cache.Erase(line + 1, -delta);
    }
    m_cache[line] = CLineCache::kInvalid;
    if (lostWidest) {
        m_widest = -1;
        return;
    }
    for (int i = line; i <= line + std::max(0, delta) && i < count; ++i) {
        m_widest = std::max(m_widest, Width(i));
    }
}

void CLineWidths::ForgetFirst()
{
    if (m_cache.Count() > 0) {
        m_cache[0] = CLineCache::kInvalid;
    }
}

void CLineWidths::LinesAppended(int count)
{
    const int lines = m_host.WidthLineCount();
    const int first = std::clamp(lines - count, 0, lines);
    const bool widestKnown = m_widest >= 0 || first == 0;
    const bool huge = m_host.WidthsOfHugeText();
    if (!huge) {
        m_cache.Resize(lines);
    }
    const int loaded = m_host.LoadedWidest();
    if (loaded >= 0) {
        // The loader's widest of every line so far; the lines' own widths are measured when
        // they are shown.
        m_widest = std::max(m_widest, loaded);
    } else if (huge) {
        m_widest = -1; // found again from the lines shown (Widest)
    } else {
        int widest = widestKnown ? std::max(m_widest, 0) : -1;
        for (int i = first; i < lines && widestKnown; ++i) {
            widest = std::max(widest, Width(i));
        }
        m_widest = widestKnown ? widest : -1;
    }
}

} // namespace corla
