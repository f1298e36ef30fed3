/*
 * Cuts a line of display text into pieces at spaces, strips the delimiters from a piece's ends and
 * turns letters small. The segment functions work with character indexes into the line: a caller
 * finds a piece by its start, by a click or by the caret, and TrimSegment narrows it to the word
 * inside. Delimiter tests and small letters come from one pair of byte tables built at compile
 * time.
 */
#include "spell/SpellText.h"

#include <array>
#include <cstring>

namespace corla {

namespace {

struct CSpellTables
{
    std::array<bool, 256> delimiter {};
    std::array<unsigned char, 256> lower {};

    constexpr CSpellTables()
    {
        for (const char ch : std::string_view(".!_#$%&()*+,-/:;<=>[]\\^`{|}~ \t\n\r\x01'\"")) {
            delimiter[static_cast<unsigned char>(ch)] = true;
        }
        // Each byte starts as its own small letter, so those the later loops do not touch pass
        // through unchanged.
        for (int i = 0; i < 256; ++i) {
            lower[i] = static_cast<unsigned char>(i);
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            lower[c] = static_cast<unsigned char>(c + 0x20);
        }
        // Windows-1251: the Russian capitals lie 0x20 below their small letters; the other
        // Cyrillic letters pair up one by one.
        for (int c = 0xC0; c <= 0xDF; ++c) {
            lower[c] = static_cast<unsigned char>(c + 0x20);
        }
        constexpr unsigned char pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
            {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
            {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
        for (const auto& p : pairs) {
            lower[p[0]] = p[1];
        }
    }
};

constexpr CSpellTables kTables;

int Size(std::string_view text)
{
    return static_cast<int>(text.size());
}

} // namespace

bool IsSpellDelimiter(char ch)
{
    // Where char is signed, a Cyrillic byte would be a negative index without the cast.
    return kTables.delimiter[static_cast<unsigned char>(ch)];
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

char SpellToLower(char ch)
{
    return static_cast<char>(kTables.lower[static_cast<unsigned char>(ch)]);
}

std::string SpellToLower(std::string_view word)
{
    std::string lower(word);
    for (char& ch : lower) {
        ch = SpellToLower(ch);
    }
    return lower;
}

} // namespace corla
