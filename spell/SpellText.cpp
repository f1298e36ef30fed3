#include "spell/SpellText.h"

#include "text/DisplayCase.h"

#include <array>
#include <cstring>

namespace corla {

namespace {

struct CDelimiters
{
    std::array<bool, 256> delimiter {};

    constexpr CDelimiters()
    {
        for (const char ch : std::string_view(".!_#$%&()*+,-/:;<=>[]\\^`{|}~ \t\n\r\x01'\"")) {
            delimiter[static_cast<unsigned char>(ch)] = true;
        }
    }
};

constexpr CDelimiters kDelimiters;

int Size(std::string_view text)
{
    return static_cast<int>(text.size());
}

} // namespace

bool IsSpellDelimiter(char ch)
{
    return kDelimiters.delimiter[static_cast<unsigned char>(ch)];
}

CSpellSegment SegmentFrom(std::string_view line, int start)
{
    // A start equal to the line's length is allowed and gives an empty segment at the end.
    if (start < 0 || start > Size(line)) {
        return {start, start};
    }
    const void* space =
        std::memchr(line.data() + start, ' ', line.size() - static_cast<size_t>(start));
    const int end = space != nullptr
        ? static_cast<int>(static_cast<const char*>(space) - line.data())
        : Size(line);
    return {start, end};
}

CSpellSegment SegmentAt(std::string_view line, int index)
{
    if (index < 0 || index >= Size(line) || line[static_cast<size_t>(index)] == ' ') {
        return {-1, -1};
    }
    // The character at index is no space, so a space found lies before it: in "ab cd" index 4
    // finds 2, and the segment is {3, 5}.
    const size_t space = line.rfind(' ', static_cast<size_t>(index));
    const int start = space == std::string_view::npos ? 0 : static_cast<int>(space) + 1;
    return SegmentFrom(line, start);
}

int CaretSegmentStart(std::string_view line, int caretIndex)
{
    if (caretIndex <= 0 || caretIndex > Size(line)) {
        return -1;
    }
    // The segment before the caret's character: start < caret <= end.
    const size_t space = line.rfind(' ', static_cast<size_t>(caretIndex - 1));
    const int start = space == std::string_view::npos ? 0 : static_cast<int>(space) + 1;
    // In "ab cd" caret 5 gives 3. Caret 3 stands right after the space, so start is 3 too, nothing
    // is typed yet and the result is -1.
    return start < caretIndex ? start : -1;
}

CSpellSegment TrimSegment(std::string_view line, CSpellSegment segment)
{
    int start = segment.start;
    int end = segment.end;
    while (start < end && IsSpellDelimiter(line[static_cast<size_t>(start)])) {
        ++start;
    }
    // Delimiters inside the word stay: "(don't)," goes from {0, 8} to {1, 6}. If all were
    // delimiters, start has already reached end.
    while (end > start && IsSpellDelimiter(line[static_cast<size_t>(end - 1)])) {
        --end;
    }
    return {start, end};
}

std::string SpellToLower(std::string_view word)
{
    const unsigned char* lower = DisplayLowerTable();
    std::string result(word);
    for (char& ch : result) {
        ch = static_cast<char>(lower[static_cast<unsigned char>(ch)]);
    }
    return result;
}

} // namespace corla
