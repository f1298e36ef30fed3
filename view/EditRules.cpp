/*
 * Computes indentation, block ranges, columns and selection lengths from plain text and numbers,
 * without touching a view. Functions that take a tab size first raise it to at least 1, which
 * keeps the divisions by it valid. Indexes count bytes of a line while columns count display
 * cells, and the two differ as soon as a tab occurs.
 */
#include "view/EditRules.h"

#include <algorithm>

namespace corla {

namespace {

int TabWidthAt(int column, int tabSize)
{
    // With a tab size of 4, column 5 gives 3 and column 8 gives a full 4; the result is never 0.
    return tabSize - column % tabSize;
}

int SafeTabSize(int tabSize)
{
    return tabSize < 1 ? 1 : tabSize;
}

} // namespace

std::string AutoIndentFor(std::string_view previousLine)
{
    size_t n = 0;
    while (n < previousLine.size() && (previousLine[n] == ' ' || previousLine[n] == '\t')) {
        ++n;
    }
    std::string indent(previousLine.substr(0, n));
    // Braces are counted over the whole line wherever they stand, so "} else {" balances and adds
    // no tab.
    const auto opening = std::count(previousLine.begin(), previousLine.end(), '{');
    const auto closing = std::count(previousLine.begin(), previousLine.end(), '}');
    if (opening > closing) {
        indent.push_back('\t');
    }
    return indent;
}

bool ComputeLineBlock(
    CTextPos start, CTextPos end, int lineCount, int lastLineLength, CLineBlock& block)
{
    if (end < start) {
        std::swap(start, end);
    }
    if (start.line == end.line) {
        return false;
    }
    block.firstLine = start.line;
    block.lastLine = end.index == 0 ? end.line - 1 : end.line;
    block.selectionStart = {0, block.firstLine};
    // The text's last line has no following line to end on, so the selection stops at its length.
    if (block.lastLine >= lineCount - 1) {
        block.selectionEnd = {lastLineLength, block.lastLine};
    } else {
        block.selectionEnd = {0, block.lastLine + 1};
    }
    return true;
}

int UnindentLength(std::string_view line, int tabSize)
{
    tabSize = SafeTabSize(tabSize);
    int spaces = 0;
    while (spaces < tabSize && spaces < static_cast<int>(line.size()) && line[spaces] == ' ') {
        ++spaces;
    }
    // After a full tab stop of spaces the line has lost one level; a tab behind them is the
    // next level and stays.
    if (spaces < tabSize && spaces < static_cast<int>(line.size()) && line[spaces] == '\t') {
        // With a tab size of 4, two spaces and a tab give 3: together they fill one level.
        return spaces + 1;
    }
    return spaces;
}

int ColumnOfIndex(std::string_view line, int index, int tabSize)
{
    tabSize = SafeTabSize(tabSize);
    const int end = std::clamp(index, 0, static_cast<int>(line.size()));
    int column = 0;
    for (int i = 0; i < end; ++i) {
        column += line[i] == '\t' ? TabWidthAt(column, tabSize) : 1;
    }
    return column;
}

int IndexReachingColumn(std::string_view line, int column, int tabSize)
{
    tabSize = SafeTabSize(tabSize);
    int current = 0;
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        // Checked before the character is added, so a tab that jumps past the column yields the
        // index after it.
        if (current >= column) {
            return i;
        }
        current += line[i] == '\t' ? TabWidthAt(current, tabSize) : 1;
    }
    return static_cast<int>(line.size());
}

int PreviousTabStop(int column, int tabSize)
{
    tabSize = SafeTabSize(tabSize);
    // With a tab size of 4, column 10 goes to 8, column 8 goes to 4 and column 0 stays.
    int target = tabSize * (column / tabSize);
    if (target == column && target > 0) {
        target -= tabSize;
    }
    return target;
}

int OverwriteTabEnd(std::string_view line, int index, int tabSize)
{
    tabSize = SafeTabSize(tabSize);
    const int length = static_cast<int>(line.size());
    index = std::clamp(index, 0, length);
    const int n = TabWidthAt(ColumnOfIndex(line, index, tabSize), tabSize);
    int end = index;
    // At column 2 with a tab size of 4, up to two characters are replaced, fewer when a tab or the
    // line's end comes first.
    for (int k = 0; k < n && end < length; ++k) {
        if (line[end++] == '\t') {
            break;
        }
    }
    return end;
}

long long SelectedCharacterCount(
    CTextPos start, CTextPos end, const std::function<int(int line)>& lineLength)
{
    if (end < start) {
        std::swap(start, end);
    }
    if (start == end) {
        return 0;
    }
    if (start.line == end.line) {
        return end.index - start.index;
    }
    // From index 3 of a 10-character line to index 2 two lines below, with 5 characters between,
    // the sum is 7 + 5 + 2 = 14.
    long long count = static_cast<long long>(lineLength(start.line)) - start.index;
    for (int line = start.line + 1; line < end.line; ++line) {
        count += lineLength(line);
    }
    return count + end.index;
}

} // namespace corla
