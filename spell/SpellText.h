#pragma once

#include <string>
#include <string_view>

namespace corla {

/// One space-separated piece of a line, as display character indexes: [start, end).
struct CSpellSegment
{
    int start = 0;
    int end = 0;
    friend constexpr bool operator==(CSpellSegment, CSpellSegment) noexcept = default;
};

/// Words of this many display bytes or more are wrong without a lookup.
inline constexpr int kMaxSpellWord = 100;

/// The bytes trimmed off both ends of a segment before its word is tested: punctuation,
/// brackets, quotes, blanks and line breaks, but not "?", "@" or the digits.
bool IsSpellDelimiter(char ch);

/// The segment that starts at `start` (0 or one past a space): up to the next space or the
/// line's end. Only the space cuts; a tab stays inside.
CSpellSegment SegmentFrom(std::string_view line, int start);

/// The segment holding character `index` (a click), or {-1, -1} when `index` is a space or
/// outside the line: a space belongs to no word.
CSpellSegment SegmentAt(std::string_view line, int index);

/// The start of the segment the caret at `caretIndex` is typing in (the caret stands after
/// the segment's start and not beyond its end), or -1 when there is none.
int CaretSegmentStart(std::string_view line, int caretIndex);

/// `segment` without the delimiters at both of its ends; empty (start == end) when nothing
/// else is left.
CSpellSegment TrimSegment(std::string_view line, CSpellSegment segment);

/// `word` in small letters of the display code page (DisplayToLower, text/DisplayCase.h).
std::string SpellToLower(std::string_view word);

} // namespace corla
