#pragma once

#include "spell/SpellText.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corla {

class CSpeller;

/// The misspelt segments of the lines a view paints, kept per line until the line's text, the
/// segment the caret is typing in or the speller's words change, so that a repaint asks the
/// dictionary nothing. One per view, UI thread only.
class CSpellLineCache
{
public:
    /// Lines longer than this are checked, uncached, only where they are shown.
    static constexpr int kMaxCachedLength = 1 << 16;

    /// Forgets everything (another dictionary).
    void Clear();
    /// The segments of `text` (line `line`) whose word is wrong, in order: the word is the
    /// segment without delimiters at its ends, in small letters; an empty word is right, and
    /// the segment the caret types in (`caretIndex` on this line, else -1) is skipped. On a
    /// line longer than kMaxCachedLength only segments meeting characters [from, to) are
    /// checked. Valid until the next call.
    std::span<const CSpellSegment> Marks(const CSpeller& speller, int line, std::string_view text,
        int caretIndex, int from = 0, int to = 0x7fffffff);
    /// The segments Marks() last gave for `line` while its text is still the same, whatever the
    /// speller's words are now, without the one the caret now types in; nothing when the line
    /// has no entry for this text. A segment the caret was typing in then is missing. Asks the
    /// speller nothing (it may be busy on another thread). Valid until the next call.
    std::optional<std::span<const CSpellSegment>> Peek(
        int line, std::string_view text, int caretIndex);
    /// Whether one segment's word is wrong, by the rules above.
    static bool IsMisspelt(const CSpeller& speller, std::string_view text, CSpellSegment segment);

    /// Lines held (tests).
    int Size() const { return static_cast<int>(m_entries.size()); }

private:
    struct CEntry
    {
        std::uint64_t hash = 0;
        size_t length = 0;
        int skip = -1;
        unsigned generation = 0;
        std::vector<CSpellSegment> marks;
    };

    void Scan(const CSpeller& speller, std::string_view text, int skip, int from, int to,
        std::vector<CSpellSegment>& marks);

    std::unordered_map<int, CEntry> m_entries;
    std::vector<CSpellSegment> m_uncached;
    std::vector<CSpellSegment> m_peeked;
};

} // namespace corla
