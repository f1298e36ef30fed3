#pragma once

// The text rules of the editing commands, free of any window: what automatic indentation
// inserts, which lines a block indent covers, how much a block unindent removes, where the
// caret goes on Shift+Tab and Tab in overwrite mode, and how many characters a selection holds.
// Lines are display text without their line break; columns expand tabs to multiples of the
// tab size.

#include "text/TextTypes.h"

#include <functional>
#include <string>
#include <string_view>

namespace corla {

/// The indentation that Enter gives the new line when the previous line is `previousLine`:
/// its leading spaces and tabs, then one tab when it holds more "{" than "}".
std::string AutoIndentFor(std::string_view previousLine);

/// The lines of a block indent or unindent and the selection it leaves.
struct CLineBlock
{
    int firstLine = 0;
    int lastLine = 0;
    CTextPos selectionStart; // start of the first line
    CTextPos selectionEnd; // start of the line after the block, or end of the text's last line
};

/// The block of the ordered selection `start`..`end` when it spans two or more lines: from
/// the start's line to the end's line, without the end's line when the selection ends at its
/// index 0. `lineCount` and `lastLineLength` describe the text. False for a selection within
/// one line.
bool ComputeLineBlock(
    CTextPos start, CTextPos end, int lineCount, int lastLineLength, CLineBlock& block);

/// How many characters a block unindent removes from the start of `line`: its leading spaces,
/// at most `tabSize`, and a tab that follows fewer than `tabSize` of them.
int UnindentLength(std::string_view line, int tabSize);

/// The display column of `index` in `line`.
int ColumnOfIndex(std::string_view line, int index, int tabSize);

/// The first index of `line` whose display column reaches `column` (the line's length when
/// none does).
int IndexReachingColumn(std::string_view line, int column, int tabSize);

/// The column Shift+Tab moves the caret to from column `column`: the tab stop before it.
int PreviousTabStop(int column, int tabSize);

/// Where the characters that a tab typed in overwrite mode at `index` replaces end: up to the
/// next tab stop, and right after a tab passed on the way, never past the line's end.
int OverwriteTabEnd(std::string_view line, int index, int tabSize);

/// Characters of the ordered selection `start`..`end`, line breaks not counted.
/// `lineLength` gives the length of a line.
long long SelectedCharacterCount(
    CTextPos start, CTextPos end, const std::function<int(int line)>& lineLength);

} // namespace corla
