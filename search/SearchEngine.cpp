/*
 * Runs searches for a prepared pattern over the lines of a text, and carries out find, replace and
 * mark commands on a view by means of them. Scan makes one forward pass between two positions;
 * FindInBlock clamps the positions, orders the block and adds a second pass for wrapping, and the
 * other finders lead to it. CSearchEngine holds the dialog state with a cached pattern and picks
 * document or block in FindInScope. A find leaves its match start in currentPos, from which the
 * next one steps on. Replacing alters the text, so the position to go on from is read back from
 * the target's selection.
 */
#include "search/SearchEngine.h"

#include <algorithm>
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

// One pass over the lines from `begin` to the block end's line.
ScanResult Scan(const ISearchText& text, const CSearchPattern& pattern, CTextPos begin,
    CTextPos blockEnd, CTextPos& matchStart, CTextPos& matchEnd)
{
    const int n = pattern.PatternLineCount();
    for (int line = begin.line; line <= blockEnd.line; ++line) {
        // The pattern's last line would fall below the block. Since the block end is clamped to
        // the text, this also keeps LineText below from being asked for a line that does not
        // exist.
        if (line + n - 1 > blockEnd.line)
            break;
        // Only the first line is entered part way; the lines after it are searched from their
        // start.
        const int from = line == begin.line ? begin.index : 0;
        CTextPos start;
        CTextPos end;
        if (n == 1) {
            CLineMatch match;
            if (!pattern.FindInLine(text.LineText(line), from, match))
                continue;
            start = {match.start, line};
            end = {match.end, line};
        } else {
            // A pattern of several lines must run to the end of its first line, fill the middle
            // ones and begin the last. For "b", "c" over the lines "ab", "cd" the match goes from
            // {1, 0} to {1, 1}.
            int column = 0;
            if (!pattern.MatchFirstLine(text.LineText(line), from, column))
                continue;
            bool same = true;
            for (int i = 1; i < n - 1 && same; ++i)
                same = pattern.MatchMiddleLine(i, text.LineText(line + i));
            int last = 0;
            if (!same || !pattern.MatchLastLine(text.LineText(line + n - 1), last))
                continue;
            start = {column, line};
            end = {last, line + n - 1};
        }
        // For plain text a later match would end further on still, so there is no point in looking
        // on. The output positions are written only for Found.
        if (blockEnd < end)
            return ScanResult::PastBlockEnd;
        matchStart = start;
        matchEnd = end;
        return ScanResult::Found;
    }
    return ScanResult::NotFound;
}

} // namespace

bool FindInBlock(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    CTextPos blockStart, CTextPos blockEnd, bool wrap, CTextPos& matchStart, CTextPos& matchEnd)
{
    if (text.LineCount() <= 0 || pattern.FindsNothing())
        return false;
    // The ends may come in either order, as from a selection made backwards; Scan needs them
    // ascending and inside the text.
    CTextPos start = Clamp(text, blockStart);
    CTextPos end = Clamp(text, blockEnd);
    if (end < start)
        std::swap(start, end);
    // An empty block has no matches, not even for an expression that matches the empty string. A
    // document of one empty line is such a block.
    if (start == end)
        return false;
    // A start on a line below the block is let through: Scan then runs no iteration and gives
    // NotFound, so that wrapping still gets its turn.
    CTextPos begin = Clamp(text, from);
    if (begin < start)
        begin = start;
    switch (Scan(text, pattern, begin, end, matchStart, matchEnd)) {
    case ScanResult::Found:
        return true;
    case ScanResult::PastBlockEnd:
        return false;
    case ScanResult::NotFound:
        break;
    }
    // The second pass covers the whole block again, not just the part before `from`, so a match
    // standing exactly at `from` or after it can be seen twice.
    return wrap && Scan(text, pattern, start, end, matchStart, matchEnd) == ScanResult::Found;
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
    bool wrap, CTextPos& matchStart, CTextPos& matchEnd)
{
    return FindInBlock(text, pattern, from, {0, 0}, TextEnd(text), wrap, matchStart, matchEnd);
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

bool RepeatSearch(ISearchTarget& target, const CSearchPattern& pattern)
{
    const CTextPos caret = Clamp(target, target.GetCaret());
    CTextPos start;
    CTextPos end;
    if (!FindInDocument(target, pattern, caret, true, start, end))
        return false;
    // The second search wraps too, so when the empty match at the caret is the only one, it is
    // found again and the result is still true.
    if (start == end && start == caret
        && !FindInDocument(target, pattern, NextSearchPosition(target, caret), true, start, end))
        return false;
    target.Select(start, end, true);
    return true;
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

// The target must not be null; the callers test it. In the scope "Selection" `wrap` is ignored.
bool CSearchEngine::FindInScope(CTextPos from, bool wrap, CTextPos& matchStart, CTextPos& matchEnd)
{
    ISearchTarget& target = *m_state.target;
    if (m_state.scope == 0)
        return FindInDocument(target, Pattern(), from, wrap, matchStart, matchEnd);
    return FindInBlock(
        target, Pattern(), from, m_state.blockStart, m_state.blockEnd, false, matchStart, matchEnd);
}

bool CSearchEngine::FindNextFrom(CTextPos from, bool showMessage)
{
    // An expression that does not compile ends here, without the message and with the current
    // position unchanged.
    if (m_state.target == nullptr || !Pattern().IsValid())
        return false;
    CTextPos start;
    CTextPos end;
    if (FindInScope(from, true, start, end)) {
        m_state.currentPos = start;
        m_state.matchEnd = end;
        m_state.target->Select(start, end, true);
        return true;
    }
    if (showMessage) {
        if (m_messages != nullptr)
            m_messages->ShowTextNotFound(m_state.searchText);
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

void CSearchEngine::DialogReplaceAll()
{
    if (m_state.target == nullptr || !Pattern().IsValid())
        return;
    ISearchTarget& target = *m_state.target;
    const bool inBlock = m_state.scope != 0;
    const bool regex = Pattern().IsRegex();
    target.BeginUndoGroup();
    CTextPos pos = inBlock ? m_state.blockStart : CTextPos {0, 0};
    for (;;) {
        CTextPos start;
        CTextPos end;
        if (!FindInScope(pos, false, start, end))
            break;
        // The groups have to be fetched, and the text expanded from them, before the selection is
        // replaced.
        CLineMatch match;
        if (regex)
            Pattern().FindInLine(target.LineText(start.line), start.index, match);
        const std::string text = ReplacementFor(start, regex ? &match : nullptr);
        // The block end keeps its distance from the end of its line and moves by the lines
        // that the replacement adds or removes.
        CTextPos& blockEnd = m_state.blockEnd;
        const int linesBefore = target.LineCount();
        const int fromLineEnd = inBlock ? LengthOf(target, blockEnd.line) - blockEnd.index : 0;
        target.Select(start, end, false);
        if (!target.ReplaceSelection(text))
            break;
        if (inBlock) {
            blockEnd.line += target.LineCount() - linesBefore;
            blockEnd.index = std::max(0, LengthOf(target, blockEnd.line) - fromLineEnd);
        }
        CTextPos insertedStart;
        // `pos` becomes the end of the inserted text, so replacing "a" by "aa" comes to an end.
        target.GetSelection(insertedStart, pos);
        if (start == end) {
            // An empty match moves on by one character, and ends at the end of the text.
            if (pos == TextEnd(target))
                break;
            // At the end of the text this would return (0, 0) and the loop would start over, hence
            // the test above.
            pos = NextSearchPosition(target, pos);
        }
    }
    target.Select({0, 0}, {0, 0}, true);
    m_state.currentPos = {0, 0};
    target.EndUndoGroup();
}

void CSearchEngine::DialogMarkAll()
{
    if (m_state.target == nullptr || Pattern().FindsNothing())
        return;
    ISearchTarget& target = *m_state.target;
    CTextPos pos = m_state.scope != 0 ? m_state.blockStart : CTextPos {0, 0};
    bool marked = false;
    for (;;) {
        CTextPos start;
        CTextPos end;
        if (!FindInScope(pos, false, start, end))
            break;
        target.SetBookmark(start.line);
        marked = true;
        // One bookmark a line: the rest of this line can add nothing.
        if (start.line + 1 >= target.LineCount())
            break;
        pos = {0, start.line + 1};
    }
    if (marked)
        DialogFindNext(false);
}

} // namespace corla
