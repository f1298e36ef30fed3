#include "search/SearchEngine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <utility>

namespace corla {

namespace {

int LengthOf(const ISearchText& text, int line)
{
    return static_cast<int>(text.LineText(line).size());
}

// The nearest position of the text: before the start is (0, 0), past the end the end of the
// last line, an index past its line's end that end.
CTextPos Clamp(const ISearchText& text, CTextPos pos)
{
    const int count = text.LineCount();
    if (count <= 0 || pos.line < 0)
        return {0, 0};
    if (pos.line >= count)
        return {LengthOf(text, count - 1), count - 1};
    return {std::clamp(pos.index, 0, LengthOf(text, pos.line)), pos.line};
}

// The index comes first in a CTextPos: for two lines of 4 and 7 characters the end is {7, 1}.
CTextPos TextEnd(const ISearchText& text)
{
    const int count = text.LineCount();
    return count <= 0 ? CTextPos {0, 0} : CTextPos {LengthOf(text, count - 1), count - 1};
}

// Tells a match that crosses the block end from no match at all, because FindInBlock makes its
// wrapping pass only after NotFound.
enum class ScanResult
{
    Found,
    NotFound,
    PastBlockEnd,
};

// Lines given up on by one pass, and the first and last of them.
struct CSkips
{
    int count = 0;
    int first = -1;
    int last = -1;
};

// One pass over the lines from `begin` to `lastStart` (a match may go on to the block end's
// line). The lines are read in batches; a multi-line match reads its further lines one by one.
ScanResult Scan(const ISearchText& text, const CSearchPattern& pattern, CTextPos begin,
    int lastStart, CTextPos blockEnd, CTextPos& matchStart, CTextPos& matchEnd, CSkips& skips,
    CSearchControl* control)
{
    const int n = pattern.PatternLineCount();
    const int last = std::min(lastStart, blockEnd.line - (n - 1));
    // Short batches for a regular expression, whose lines may each take long.
    // The batches grow from a few lines, so that a search that soon finds its match (Replace
    // All, Mark All: one search per match) reads few lines it does not need.
    const int largest = pattern.ScansBlocks() || pattern.MatchesBlocks() ? 1024
        : pattern.IsRegex()                                              ? 16
                                                                         : 256;
    int batchSize = std::min(largest, 16);
    // Not one per pass: Replace All and Mark All make a pass per match, and clearing 16 KB each
    // time cost more than their search.
    thread_local std::array<std::string_view, 1024> batch;
    int line = begin.line;
    while (line <= last) {
        if (control != nullptr) {
            if (control->cancel.load(std::memory_order_relaxed))
                return ScanResult::NotFound;
            control->line.store(line, std::memory_order_relaxed);
        }
        int span = INT_MAX;
        const int next = text.SkipLines(line, last, pattern, span);
        if (next != line) {
            line = next;
            continue;
        }
        bool oneBlock = false;
        const int got = text.ReadLines(
            line, std::min({batchSize, span, last - line + 1}), batch.data(), oneBlock);
        batchSize = std::min(largest, 4 * batchSize);
        if (oneBlock && pattern.ScansBlocks()) {
            int index = 0;
            CLineMatch match;
            const int from = line == begin.line ? begin.index : 0;
            if (!pattern.FindInLines(batch.data(), got, from, index, match)) {
                line += got;
                continue;
            }
            const CTextPos end = {match.end, line + index};
            if (blockEnd < end)
                return ScanResult::PastBlockEnd;
            matchStart = {match.start, line + index};
            matchEnd = end;
            return ScanResult::Found;
        }
        int k = 0;
        if (n == 1 && pattern.MatchesBlocks() && got > 1) {
            int index = 0;
            CLineMatch match;
            bool fallback = false;
            const int from = line == begin.line ? begin.index : 0;
            const bool found =
                pattern.FindRegexInLines(batch.data(), got, from, index, match, fallback);
            if (found) {
                const CTextPos end = {match.end, line + index};
                if (blockEnd < end)
                    return ScanResult::PastBlockEnd;
                matchStart = {match.start, line + index};
                matchEnd = end;
                return ScanResult::Found;
            }
            if (!fallback) {
                line += got;
                continue;
            }
            // The lines before `index` hold no match; from there on one by one.
            k = index;
            line += index;
        }
        for (; k < got; ++k, ++line) {
            const int from = line == begin.line ? begin.index : 0;
            CTextPos start;
            CTextPos end;
            if (n == 1) {
                CLineMatch match;
                if (!pattern.FindInLine(batch[static_cast<size_t>(k)], from, match)) {
                    if (pattern.GaveUp()) {
                        if (skips.count++ == 0)
                            skips.first = line;
                        skips.last = line;
                        if (control != nullptr) {
                            if (control->cancel.load(std::memory_order_relaxed))
                                return ScanResult::NotFound;
                            control->line.store(line, std::memory_order_relaxed);
                        }
                    }
                    continue;
                }
                start = {match.start, line};
                end = {match.end, line};
            } else {
                int column = 0;
                if (!pattern.MatchFirstLine(batch[static_cast<size_t>(k)], from, column))
                    continue;
                // The batch is spent once another line is read: read on after this line.
                bool same = true;
                for (int i = 1; i < n - 1 && same; ++i)
                    same = pattern.MatchMiddleLine(i, text.LineText(line + i));
                int lastColumn = 0;
                if (!same || !pattern.MatchLastLine(text.LineText(line + n - 1), lastColumn)) {
                    ++line;
                    break;
                }
                start = {column, line};
                end = {lastColumn, line + n - 1};
            }
            if (blockEnd < end)
                return ScanResult::PastBlockEnd;
            matchStart = start;
            matchEnd = end;
            return ScanResult::Found;
        }
    }
    return ScanResult::NotFound;
}

// The block ordered and clamped to the text, and where in it the search begins; false when
// there is nothing to search.
bool SearchBounds(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    CTextPos blockStart, CTextPos blockEnd, CTextPos& start, CTextPos& end, CTextPos& begin)
{
    if (text.LineCount() <= 0 || pattern.FindsNothing())
        return false;
    start = Clamp(text, blockStart);
    end = Clamp(text, blockEnd);
    if (end < start)
        std::swap(start, end);
    if (start == end)
        return false;
    begin = std::max(Clamp(text, from), start);
    return true;
}

// The first match that starts on the lines from `from` to `lastStart` of the block, without
// wrapping.
bool FindStartingOn(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    int lastStart, CTextPos blockStart, CTextPos blockEnd, CTextPos& matchStart, CTextPos& matchEnd,
    CSearchStats& stats)
{
    CTextPos start;
    CTextPos end;
    CTextPos begin;
    if (!SearchBounds(text, pattern, from, blockStart, blockEnd, start, end, begin))
        return false;
    CSkips skips;
    const ScanResult pass = Scan(text, pattern, begin, std::min(lastStart, end.line), end,
        matchStart, matchEnd, skips, nullptr);
    stats.skippedLines += skips.count;
    return pass == ScanResult::Found;
}

} // namespace

bool FindInBlock(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    CTextPos blockStart, CTextPos blockEnd, bool wrap, CTextPos& matchStart, CTextPos& matchEnd,
    CSearchStats* stats, CSearchControl* control)
{
    CSearchStats unused;
    CSearchStats& result = stats != nullptr ? *stats : unused;
    result = {};
    CTextPos start;
    CTextPos end;
    CTextPos begin;
    if (!SearchBounds(text, pattern, from, blockStart, blockEnd, start, end, begin))
        return false;
    CSkips first;
    const ScanResult pass =
        Scan(text, pattern, begin, end.line, end, matchStart, matchEnd, first, control);
    result.skippedLines = first.count;
    result.cancelled = control != nullptr && control->cancel.load(std::memory_order_relaxed);
    if (pass == ScanResult::Found)
        return !result.cancelled;
    if (pass == ScanResult::PastBlockEnd || !wrap || result.cancelled)
        return false;
    // The second pass ends on the line the first began with, whose start it had left out.
    CSkips second;
    const ScanResult wrapped =
        Scan(text, pattern, start, begin.line, end, matchStart, matchEnd, second, control);
    result.skippedLines += second.count;
    if (second.last == begin.line && first.first == begin.line)
        --result.skippedLines;
    result.cancelled = control != nullptr && control->cancel.load(std::memory_order_relaxed);
    return wrapped == ScanResult::Found && !result.cancelled;
}

bool FindInBlock(const ISearchText& text, std::string_view what, CTextPos from, CTextPos blockStart,
    CTextPos blockEnd, unsigned flags, bool wrap, CTextPos& matchStart, CTextPos& matchEnd)
{
    // The pattern is prepared anew on each call; a caller that searches repeatedly does better to
    // keep a CSearchPattern and use the other overload.
    const CSearchPattern pattern(what, flags);
    return FindInBlock(text, pattern, from, blockStart, blockEnd, wrap, matchStart, matchEnd);
}

bool FindInDocument(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    bool wrap, CTextPos& matchStart, CTextPos& matchEnd, CSearchStats* stats,
    CSearchControl* control)
{
    return FindInBlock(
        text, pattern, from, {0, 0}, TextEnd(text), wrap, matchStart, matchEnd, stats, control);
}

bool FindInDocument(const ISearchText& text, std::string_view what, CTextPos from, unsigned flags,
    bool wrap, CTextPos& matchStart, CTextPos& matchEnd)
{
    const CSearchPattern pattern(what, flags);
    return FindInDocument(text, pattern, from, wrap, matchStart, matchEnd);
}

CTextPos FindFrom(const ISearchText& text, std::string_view what, CTextPos from, CTextPos end)
{
    CTextPos matchStart;
    CTextPos matchEnd;
    if (FindInBlock(text, what, from, from, end, 0, false, matchStart, matchEnd))
        return matchStart;
    return {-1, -1};
}

CTextPos NextSearchPosition(const ISearchText& text, CTextPos pos)
{
    const int count = text.LineCount();
    if (count <= 0)
        return {0, 0};
    pos = Clamp(text, pos);
    // The end of a line is a position of its own, where an expression such as "$" can match. In
    // the line "ab" the steps are 0, 1, 2 and then the next line.
    if (pos.index < LengthOf(text, pos.line))
        return {pos.index + 1, pos.line};
    if (pos.line + 1 < count)
        return {0, pos.line + 1};
    return {0, 0};
}

namespace {

// Changing `lines` would take more than `limit` bytes (0: no limit), counting each line's
// text and a record of about 48 bytes.
bool ExceedsLimit(const ISearchText& text, const std::vector<int>& lines, std::uint64_t limit)
{
    if (limit == 0)
        return false;
    std::uint64_t need = 0;
    for (const int line : lines) {
        need += text.LineText(line).size() + 48;
        if (need > limit)
            return true;
    }
    return false;
}

// Runs `find` over the target's text: on a worker through `runner` when the target can hold
// its text, else here. False when the search did not run (another runs, memory ran out) or
// the target went away meanwhile: then nothing of the target may be touched.
bool RunFind(ISearchTarget& target, ISearchRunner* runner, const CSearchPattern& pattern,
    const std::function<void(const ISearchText&, const CSearchPattern&, CSearchControl*)>& find)
{
    std::unique_ptr<ISearchTextHold> hold =
        runner != nullptr ? target.HoldForSearch() : std::unique_ptr<ISearchTextHold>();
    if (hold == nullptr) {
        find(target, pattern, nullptr);
        return true;
    }
    const std::string text = pattern.Text();
    const unsigned flags = pattern.Flags();
    const CRegexLimits limits = pattern.RegexLimits();
    bool ran = false;
    const ISearchRunner::Outcome outcome =
        runner->Run(hold->Text().LineCount(), [&](CSearchControl& control) {
            // A pattern of the worker's own: matching keeps scratch state.
            CSearchPattern own(text, flags);
            own.SetRegexLimits(limits);
            find(hold->Text(), own, &control);
            ran = true;
        });
    return outcome == ISearchRunner::Outcome::Done && ran && !hold->Gone();
}

} // namespace

bool RepeatSearch(ISearchTarget& target, const CSearchPattern& pattern, ISearchRunner* runner,
    CSearchStats* stats)
{
    CSearchStats unused;
    CSearchStats& result = stats != nullptr ? *stats : unused;
    result = {};
    const CTextPos caret = Clamp(target, target.GetCaret());
    const CTextPos next = NextSearchPosition(target, caret);
    CTextPos start;
    CTextPos end;
    bool found = false;
    const bool ran = RunFind(target, runner, pattern,
        [&](const ISearchText& text, const CSearchPattern& own, CSearchControl* control) {
            found = FindInDocument(text, own, caret, true, start, end, &result, control);
            if (found && start == end && start == caret) {
                const int skipped = result.skippedLines;
                found = FindInDocument(text, own, next, true, start, end, &result, control);
                result.skippedLines = std::max(result.skippedLines, skipped);
            }
        });
    if (!ran) {
        result.cancelled = true;
        return false;
    }
    if (!found)
        return false;
    target.Select(start, end, true);
    return true;
}

std::vector<int> FindMatchLines(const ISearchText& text, const CSearchPattern& pattern,
    CTextPos blockStart, CTextPos blockEnd, CSearchStats* stats, CSearchControl* control)
{
    CSearchStats unused;
    CSearchStats& result = stats != nullptr ? *stats : unused;
    result = {};
    std::vector<int> lines;
    CTextPos pos = blockStart;
    for (;;) {
        CTextPos start;
        CTextPos end;
        CSearchStats one;
        const bool found =
            FindInBlock(text, pattern, pos, blockStart, blockEnd, false, start, end, &one, control);
        result.skippedLines += one.skippedLines;
        result.cancelled = one.cancelled;
        if (!found)
            break;
        lines.push_back(start.line);
        // One mark a line: the rest of this line can add nothing.
        if (start.line + 1 >= text.LineCount())
            break;
        pos = {0, start.line + 1};
    }
    return lines;
}

// The message receiver is only pointed to and may be null; a failed search is then silent.
CSearchEngine::CSearchEngine(ISearchMessages* messages)
    : m_messages(messages)
{ }

void CSearchEngine::SetTarget(ISearchTarget* target)
{
    m_state.target = target;
    // With a null target the old block stays in the state, and the operations return early on the
    // null pointer.
    if (target != nullptr)
        target->GetSelection(m_state.blockStart, m_state.blockEnd);
}

const CSearchPattern& CSearchEngine::Pattern()
{
    // The flag forces the first build even if the default pattern happens to agree with the state.
    // The returned reference is to the cached object, so a call after a change of text or flags
    // alters what earlier references see.
    if (!m_patternMade || m_pattern.Text() != m_state.searchText
        || m_pattern.Flags() != m_state.flags) {
        m_pattern = CSearchPattern(m_state.searchText, m_state.flags);
        m_patternMade = true;
    }
    return m_pattern;
}

bool CSearchEngine::FindInScope(
    CTextPos from, bool wrap, CTextPos& matchStart, CTextPos& matchEnd, CSearchStats& stats)
{
    ISearchTarget& target = *m_state.target;
    if (m_state.scope == 0)
        return FindInDocument(target, Pattern(), from, wrap, matchStart, matchEnd, &stats);
    return FindInBlock(target, Pattern(), from, m_state.blockStart, m_state.blockEnd, false,
        matchStart, matchEnd, &stats);
}

bool CSearchEngine::FindNextFrom(CTextPos from, bool showMessage)
{
    if (m_state.target == nullptr || !Pattern().IsValid())
        return false;
    ISearchTarget* const target = m_state.target;
    const FindDialogState state = m_state;
    CTextPos start;
    CTextPos end;
    CSearchStats stats;
    bool found = false;
    const bool ran = RunFind(*target, m_runner, Pattern(),
        [&](const ISearchText& text, const CSearchPattern& pattern, CSearchControl* control) {
            if (state.scope == 0) {
                found = FindInDocument(text, pattern, from, true, start, end, &stats, control);
            } else {
                found = FindInBlock(text, pattern, from, state.blockStart, state.blockEnd, false,
                    start, end, &stats, control);
            }
        });
    // The dialog's target may have changed while the search ran.
    if (!ran || stats.cancelled || m_state.target != target)
        return false;
    if (found) {
        m_state.currentPos = start;
        m_state.matchEnd = end;
        target->Select(start, end, true);
        if (stats.skippedLines > 0 && m_messages != nullptr)
            m_messages->ShowLinesSkipped(stats.skippedLines, false);
        return true;
    }
    if (showMessage) {
        if (m_messages != nullptr) {
            if (stats.skippedLines > 0)
                m_messages->ShowLinesSkipped(stats.skippedLines, true);
            else
                m_messages->ShowTextNotFound(m_state.searchText);
        }
        m_state.currentPos = {0, 0};
    }
    return false;
}

bool CSearchEngine::DialogFindNext(bool showMessage)
{
    if (m_state.target == nullptr)
        return false;
    // One step from the match start, not from its end, so overlapping matches are found: "aa" in
    // "aaaa" at 0, 1 and 2.
    return FindNextFrom(NextSearchPosition(*m_state.target, m_state.currentPos), showMessage);
}

bool CSearchEngine::SelectionMatches(CLineMatch* match)
{
    if (m_state.target == nullptr)
        return false;
    ISearchTarget& target = *m_state.target;
    const CSearchPattern& pattern = Pattern();
    if (pattern.FindsNothing())
        return false;
    CTextPos start;
    CTextPos end;
    target.GetSelection(start, end);
    CLineMatch found;
    // With nothing selected only an empty match exactly at the caret counts; one further along the
    // line must not be taken for the selection.
    if (start == end) {
        if (!pattern.IsRegex()
            || !pattern.FindInLine(target.LineText(start.line), start.index, found)
            || found.start != start.index || found.end != start.index)
            return false;
    } else {
        CTextPos matchStart;
        CTextPos matchEnd;
        // The selection serves as the whole block, and the match must fill it: with "ab" selected,
        // a search for "a" does not count.
        if (!FindInBlock(target, pattern, start, start, end, false, matchStart, matchEnd)
            || !(matchStart == start) || !(matchEnd == end))
            return false;
        // FindInBlock gives back only positions, so the line is matched again to get the groups
        // for the replacement.
        if (pattern.IsRegex())
            pattern.FindInLine(target.LineText(start.line), start.index, found);
    }
    if (match != nullptr)
        *match = found;
    return true;
}

std::string CSearchEngine::ReplacementFor(CTextPos start, const CLineMatch* match)
{
    const CSearchPattern& pattern = Pattern();
    if (!pattern.IsRegex() || match == nullptr)
        return m_state.replaceText;
    return pattern.ExpandReplacement(
        m_state.replaceText, m_state.target->LineText(start.line), *match);
}

void CSearchEngine::DialogReplace()
{
    if (m_state.target == nullptr)
        return;
    ISearchTarget& target = *m_state.target;
    CLineMatch match;
    if (SelectionMatches(&match)) {
        CTextPos start;
        CTextPos end;
        target.GetSelection(start, end);
        // The replacement is worked out before the call, as its groups are cut from the line that
        // is about to change.
        if (target.ReplaceSelection(ReplacementFor(start, &match))) {
            // On after the inserted text, so that a replacement holding the search text is not
            // found again.
            CTextPos insertedStart;
            CTextPos insertedEnd;
            target.GetSelection(insertedStart, insertedEnd);
            // After an empty match the search must step over one character, or it could match
            // emptily again at the same place.
            const CTextPos from =
                start == end ? NextSearchPosition(target, insertedEnd) : insertedEnd;
            FindNextFrom(from, true);
            return;
        }
    }
    DialogFindNext(true);
}

CReplaceAllResult CSearchEngine::DialogReplaceAll()
{
    CReplaceAllResult result;
    if (m_state.target == nullptr || !Pattern().IsValid())
        return result;
    ISearchTarget& target = *m_state.target;
    const bool inBlock = m_state.scope != 0;
    const bool regex = Pattern().IsRegex();
    // With a runner the lines that hold a match are found first on its worker, so that the
    // search over the lines without one (a runaway expression, a big document) can be stopped
    // and never blocks this thread; the replacements then visit only those lines.
    std::vector<int> candidates;
    bool prescanned = false;
    if (m_runner != nullptr) {
        const CTextPos blockStart = inBlock ? m_state.blockStart : CTextPos {0, 0};
        const CTextPos blockEnd = inBlock ? m_state.blockEnd : TextEnd(target);
        CSearchStats stats;
        const std::uint64_t limit = target.ChangeLimitBytes();
        bool tooBig = false;
        const bool ran = RunFind(target, m_runner, Pattern(),
            [&](const ISearchText& text, const CSearchPattern& pattern, CSearchControl* control) {
                if (control == nullptr)
                    return; // not on a worker: the replacement loop searches as it goes
                prescanned = true;
                candidates = FindMatchLines(text, pattern, blockStart, blockEnd, &stats, control);
                tooBig = ExceedsLimit(text, candidates, limit);
            });
        if (!ran || stats.cancelled || m_state.target != &target)
            return result;
        result.skippedLines = stats.skippedLines;
        if (tooBig) {
            result.tooBig = true;
            if (m_messages != nullptr)
                m_messages->ShowChangeTooBig(limit);
            return result;
        }
    }
    CTextPos selStart;
    CTextPos selEnd;
    target.GetSelection(selStart, selEnd);
    const CTextPos oldBlockEnd = m_state.blockEnd;
    target.BeginUndoGroup();
    CTextPos pos = inBlock ? m_state.blockStart : CTextPos {0, 0};
    std::size_t next = 0; // the next candidate line
    int shift = 0; // lines the replacements added before the lines not yet visited
    int lastOriginal = -1; // the line the last match ended on, as the text was
    int modifiedLine = -1; // the line the last inserted text ends on
    for (;;) {
        if (prescanned && !target.GoOnChanging(next, candidates.size())) {
            if (m_state.target != &target)
                return {}; // the view went away meanwhile
            result.stopped = true;
            break;
        }
        CTextPos start;
        CTextPos end;
        CSearchStats stats;
        bool found = false;
        if (!prescanned) {
            found = FindInScope(pos, false, start, end, stats);
        } else {
            // The rest of the line the last replacement ended on, then the lines that had a
            // match, in order.
            const CTextPos blockStart = inBlock ? m_state.blockStart : CTextPos {0, 0};
            const CTextPos blockEnd = inBlock ? m_state.blockEnd : TextEnd(target);
            if (pos.line == modifiedLine) {
                found = FindStartingOn(
                    target, Pattern(), pos, pos.line, blockStart, blockEnd, start, end, stats);
            }
            while (!found && next < candidates.size()) {
                const int original = candidates[next++];
                if (original <= lastOriginal)
                    continue;
                const int line = original + shift;
                const CTextPos from = line == pos.line ? pos : CTextPos {0, line};
                if (from < pos)
                    continue;
                found = FindStartingOn(
                    target, Pattern(), from, line, blockStart, blockEnd, start, end, stats);
            }
        }
        result.skippedLines += stats.skippedLines;
        if (!found)
            break;
        CLineMatch match;
        if (regex)
            Pattern().FindInLine(target.LineText(start.line), start.index, match);
        const std::string text = ReplacementFor(start, regex ? &match : nullptr);
        // The block end keeps its distance from the end of its line and moves by the lines
        // that the replacement adds or removes.
        CTextPos& blockEnd = m_state.blockEnd;
        const int linesBefore = target.LineCount();
        const int fromLineEnd = inBlock ? LengthOf(target, blockEnd.line) - blockEnd.index : 0;
        CTextPos inserted;
        if (!target.ReplaceMatch(start, end, text, inserted))
            break;
        ++result.replaced;
        const int added = target.LineCount() - linesBefore;
        if (inBlock) {
            blockEnd.line += added;
            blockEnd.index = std::max(0, LengthOf(target, blockEnd.line) - fromLineEnd);
        }
        pos = inserted;
        lastOriginal = end.line - shift;
        shift += added;
        modifiedLine = pos.line;
        if (start == end) {
            // An empty match moves on by one character, and ends at the end of the text.
            if (pos == TextEnd(target))
                break;
            pos = NextSearchPosition(target, pos);
        }
    }
    if (result.stopped) {
        target.EndUndoGroup();
        target.EndChanging();
        if (result.replaced > 0)
            target.TakeBackUndoGroup();
        m_state.blockEnd = oldBlockEnd;
        target.Select(selStart, selEnd, true);
        result.replaced = 0;
        return result;
    }
    target.Select({0, 0}, {0, 0}, true);
    m_state.currentPos = {0, 0};
    target.EndUndoGroup();
    if (prescanned)
        target.EndChanging();
    if (result.skippedLines > 0 && m_messages != nullptr)
        m_messages->ShowLinesSkipped(result.skippedLines, result.replaced == 0);
    return result;
}

void CSearchEngine::DialogMarkAll()
{
    if (m_state.target == nullptr || Pattern().FindsNothing())
        return;
    ISearchTarget* const target = m_state.target;
    const CTextPos blockStart = m_state.scope != 0 ? m_state.blockStart : CTextPos {0, 0};
    const CTextPos blockEnd = m_state.scope != 0 ? m_state.blockEnd : TextEnd(*target);
    std::vector<int> lines;
    CSearchStats stats;
    const std::uint64_t limit = target->ChangeLimitBytes();
    bool tooBig = false;
    const bool ran = RunFind(*target, m_runner, Pattern(),
        [&](const ISearchText& text, const CSearchPattern& pattern, CSearchControl* control) {
            lines = FindMatchLines(text, pattern, blockStart, blockEnd, &stats, control);
            tooBig = ExceedsLimit(text, lines, limit);
        });
    if (!ran || stats.cancelled || m_state.target != target)
        return;
    if (tooBig) {
        if (m_messages != nullptr)
            m_messages->ShowChangeTooBig(limit);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!target->GoOnChanging(i, lines.size())) {
            if (m_state.target == target)
                target->EndChanging();
            return; // the marks made so far stay
        }
        target->SetBookmark(lines[i]);
    }
    target->EndChanging();
    if (stats.skippedLines > 0 && m_messages != nullptr)
        m_messages->ShowLinesSkipped(stats.skippedLines, lines.empty());
    if (!lines.empty())
        DialogFindNext(false);
}

} // namespace corla
