#include "text/TextSelection.h"

#include "platform/Assert.h"

#include <algorithm>
#include <cstring>

namespace corla {

namespace {

bool IsOpeningBracket(char ch, char& closing)
{
    switch (ch) {
    case '(':
        closing = ')';
        return true;
    case '[':
        closing = ']';
        return true;
    case '{':
        closing = '}';
        return true;
    case '<':
        closing = '>';
        return true;
    default:
        return false;
    }
}

bool IsClosingBracket(char ch, char& opening)
{
    switch (ch) {
    case ')':
        opening = '(';
        return true;
    case ']':
        opening = '[';
        return true;
    case '}':
        opening = '{';
        return true;
    case '>':
        opening = '<';
        return true;
    default:
        return false;
    }
}

bool IsValidPosition(CTextPos pos)
{
    return pos.line >= 0 && pos.index >= 0;
}

} // namespace

void CTextSelection::Reset()
{
    m_caret = m_anchor = m_selStart = m_selEnd = CTextPos {};
    m_brackets = {kNoPosition, kNoPosition};
    m_preferredColumn = -1;
    m_columnMemo = CColumnMemo {};
}

CTextPos CTextSelection::Clamp(CTextPos pos) const
{
    pos.line = std::clamp(pos.line, 0, std::max(0, m_lines.LineCount() - 1));
    pos.index = std::clamp(pos.index, 0, static_cast<int>(m_lines.LineText(pos.line).size()));
    return pos;
}

CTextPos CTextSelection::MoveCaret(CTextPos pos)
{
    m_caret = Clamp(pos);
    m_preferredColumn = IndexToColumn(m_caret.line, m_caret.index);
    return m_caret;
}

void CTextSelection::SetSelection(CTextPos start, CTextPos end)
{
    CORLA_ASSERT(IsValidPosition(start) && IsValidPosition(end), return );
    m_selStart = start;
    m_selEnd = end;
}

void CTextSelection::GetOrdered(CTextPos& start, CTextPos& end) const
{
    start = std::min(m_selStart, m_selEnd);
    end = std::max(m_selStart, m_selEnd);
}

bool CTextSelection::IsInside(CTextPos pos) const
{
    CTextPos start;
    CTextPos end;
    GetOrdered(start, end);
    return start < pos && pos < end;
}

void CTextSelection::AdjustForEdit(const CUpdateHint& hint)
{
    m_selStart = hint.AdjustPosition(m_selStart);
    m_selEnd = hint.AdjustPosition(m_selEnd);
    m_anchor = hint.AdjustPosition(m_anchor);
    CORLA_ASSERT(
        IsValidPosition(m_selStart) && IsValidPosition(m_selEnd) && IsValidPosition(m_anchor),
        m_selStart = m_selEnd = m_anchor = Clamp(m_caret));
}

void CTextSelection::AdjustForEdits(std::span<const CUpdateHint> hints)
{
    // Such a replacement moves only positions on its own line.
    for (const CUpdateHint& hint : hints) {
        const int line = hint.GetStart().line;
        if (line == m_selStart.line || line == m_selEnd.line || line == m_anchor.line
            || line == m_caret.line) {
            m_selStart = hint.AdjustPosition(m_selStart);
            m_selEnd = hint.AdjustPosition(m_selEnd);
            m_anchor = hint.AdjustPosition(m_anchor);
            m_caret = hint.AdjustPosition(m_caret);
        }
    }
    CORLA_ASSERT(
        IsValidPosition(m_selStart) && IsValidPosition(m_selEnd) && IsValidPosition(m_anchor),
        m_selStart = m_selEnd = m_anchor = Clamp(m_caret));
}

void CTextSelection::SetTabSize(int tabSize)
{
    m_tabSize = std::max(1, tabSize);
}

// The caret's column is asked for at every blink and every row paint; on a line of many
// megabytes a walk from the line's start each time would keep the program busy. The last
// answer is kept, and a nearby index on the same unchanged line starts from it: forwards by
// walking on, backwards without walking when no tab lies between.
int CTextSelection::IndexToColumn(int line, int index)
{
    const std::string_view text = m_lines.LineText(line);
    const int tab = m_tabSize;
    const int end = std::clamp(index, 0, static_cast<int>(text.size()));
    CColumnMemo& memo = m_columnMemo;
    const bool same = memo.line == line && memo.tab == tab && memo.changes == m_changes
        && memo.data == text.data() && memo.size == text.size();
    int from = 0;
    int column = 0;
    if (same && memo.index <= end) {
        from = memo.index;
        column = memo.column;
    } else if (same
        && std::memchr(text.data() + end, '\t', static_cast<size_t>(memo.index - end)) == nullptr) {
        from = end;
        column = memo.column - (memo.index - end);
    }
    for (int i = from; i < end; ++i) {
        column += text[static_cast<size_t>(i)] == '\t' ? tab - column % tab : 1;
    }
    memo = {line, end, column, tab, m_changes, text.data(), text.size()};
    return column;
}

int CTextSelection::ColumnToIndex(int line, int column) const
{
    if (column <= 0) {
        return 0;
    }
    const std::string_view text = m_lines.LineText(line);
    const int tab = m_tabSize;
    int sum = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        sum += text[static_cast<size_t>(i)] == '\t' ? tab - sum % tab : 1;
        if (sum == column) {
            // The character ends exactly at the column. (Read literally, the half-tab rule
            // below would put a tab size of 1 one character short here.)
            return i + 1;
        }
        if (sum > column) {
            // Inside a tab: after it when the column lies in its last half tab size.
            return sum - tab / 2 < column ? i + 1 : i;
        }
    }
    return static_cast<int>(text.size());
}

int CTextSelection::IndexAtColumn(int line, int column) const
{
    const std::string_view text = m_lines.LineText(line);
    const int tab = m_tabSize;
    int sum = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        sum += text[static_cast<size_t>(i)] == '\t' ? tab - sum % tab : 1;
        if (sum > column) {
            return i;
        }
    }
    return static_cast<int>(text.size());
}

CTextPos CTextSelection::Bracket(int which) const
{
    CORLA_ASSERT(which == 0 || which == 1, return kNoPosition);
    return m_brackets[static_cast<size_t>(which)];
}

void CTextSelection::ClearBrackets()
{
    m_brackets = {kNoPosition, kNoPosition};
}

void CTextSelection::UpdateBrackets()
{
    ClearBrackets();
    const std::string_view text = m_lines.LineText(m_caret.line);
    const int length = static_cast<int>(text.size());
    const int index = m_caret.index;
    auto bracketAt = [&](int at, char& partner, bool& opening) {
        if (at < 0 || at >= length) {
            return false;
        }
        const char ch = text[static_cast<size_t>(at)];
        opening = IsOpeningBracket(ch, partner);
        return opening || IsClosingBracket(ch, partner);
    };
    char partner = 0;
    bool opening = false;
    int at = index - 1;
    if (!(index > 0 && index <= length && bracketAt(at, partner, opening))) {
        at = index;
        if (!bracketAt(at, partner, opening)) {
            return;
        }
    }
    CORLA_ASSERT(at >= 0 && at < length, return );
    const char ch = text[static_cast<size_t>(at)];
    const CTextPos p {at, m_caret.line};
    // The searches read other lines, after which `text` is no longer valid.
    if (opening) {
        m_brackets = {p, FindBracketForward(p, ch, partner)};
    } else {
        m_brackets = {FindBracketBackward(p, partner, ch), p};
    }
}

// The partner search counts brackets over the raw text, strings and comments included. It
// examines at most m_bracketBudget characters (each line counting at least one), so that a
// bracket without a partner in a huge file costs a bounded time; a partner beyond the
// budget is treated as missing.
CTextPos CTextSelection::FindBracketForward(CTextPos from, char open, char close) const
{
    const int count = m_lines.LineCount();
    long long budget = m_bracketBudget;
    int opened = 0;
    int closed = 0;
    for (int line = from.line; line < count && budget > 0; ++line) {
        const std::string_view text = m_lines.LineText(line);
        const int length = static_cast<int>(text.size());
        budget -= std::max(1, length);
        for (int i = line == from.line ? from.index : 0; i < length; ++i) {
            const char ch = text[static_cast<size_t>(i)];
            if (ch == open) {
                ++opened;
            } else if (ch == close) {
                ++closed;
            } else {
                continue;
            }
            if (opened == closed) {
                return {i, line};
            }
        }
    }
    return kNoPosition;
}

CTextPos CTextSelection::FindBracketBackward(CTextPos from, char open, char close) const
{
    long long budget = m_bracketBudget;
    int opened = 0;
    int closed = 0;
    for (int line = from.line; line >= 0 && budget > 0; --line) {
        const std::string_view text = m_lines.LineText(line);
        const int length = static_cast<int>(text.size());
        budget -= std::max(1, length);
        for (int i = line == from.line ? std::min(from.index, length - 1) : length - 1; i >= 0;
             --i) {
            const char ch = text[static_cast<size_t>(i)];
            if (ch == close) {
                ++closed;
            } else if (ch == open) {
                ++opened;
            } else {
                continue;
            }
            if (opened == closed) {
                return {i, line};
            }
        }
    }
    return kNoPosition;
}

} // namespace corla
