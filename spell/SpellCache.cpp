#include "spell/SpellCache.h"

#include "spell/Speller.h"
#include "text/DisplayCase.h"

#include <functional>

namespace corla {

namespace {

// A view paints a few hundred lines at most; a bound keeps a long scroll through a big file
// from holding an entry for every line it passed.
constexpr size_t kMaxEntries = 4096;

} // namespace

void CSpellLineCache::Clear()
{
    m_entries.clear();
}

bool CSpellLineCache::IsMisspelt(
    const CSpeller& speller, std::string_view text, CSpellSegment segment)
{
    const CSpellSegment word = TrimSegment(text, segment);
    const int length = word.end - word.start;
    if (length == 0) {
        return false;
    }
    if (length >= kMaxSpellWord) {
        return true;
    }
    const unsigned char* toLower = DisplayLowerTable();
    char lower[kMaxSpellWord];
    for (int i = 0; i < length; ++i) {
        lower[i] = static_cast<char>(
            toLower[static_cast<unsigned char>(text[static_cast<size_t>(word.start + i)])]);
    }
    return !speller.Spell(std::string_view(lower, static_cast<size_t>(length)));
}

void CSpellLineCache::Scan(const CSpeller& speller, std::string_view text, int skip, int from,
    int to, std::vector<CSpellSegment>& marks)
{
    marks.clear();
    const int size = static_cast<int>(text.size());
    int start = 0;
    if (from > 0) {
        // Backs up to the start of the segment `from` falls in: in "ab cd ef" with `from` 4, the
        // space at 2 gives start 3, so "cd" is checked whole.
        const size_t space =
            from < size ? text.rfind(' ', static_cast<size_t>(from)) : text.rfind(' ');
        start = space == std::string_view::npos ? 0 : static_cast<int>(space) + 1;
    }
    while (start <= size && start < to) {
        const CSpellSegment segment = SegmentFrom(text, start);
        if (segment.start != skip && IsMisspelt(speller, text, segment)) {
            marks.push_back(segment);
        }
        start = segment.end + 1;
    }
}

std::optional<std::span<const CSpellSegment>> CSpellLineCache::Peek(
    int line, std::string_view text, int caretIndex)
{
    if (text.size() > static_cast<size_t>(kMaxCachedLength)) {
        return std::nullopt;
    }
    const auto found = m_entries.find(line);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    const CEntry& entry = found->second;
    if (entry.length != text.size() || entry.hash != std::hash<std::string_view> {}(text)) {
        return std::nullopt;
    }
    const int skip = caretIndex >= 0 ? CaretSegmentStart(text, caretIndex) : -1;
    if (skip < 0 || skip == entry.skip) {
        return std::span<const CSpellSegment>(entry.marks);
    }
    m_peeked.clear();
    for (const CSpellSegment& mark : entry.marks) {
        if (mark.start != skip) {
            m_peeked.push_back(mark);
        }
    }
    return std::span<const CSpellSegment>(m_peeked);
}

std::span<const CSpellSegment> CSpellLineCache::Marks(
    const CSpeller& speller, int line, std::string_view text, int caretIndex, int from, int to)
{
    const int skip = caretIndex >= 0 ? CaretSegmentStart(text, caretIndex) : -1;
    if (text.size() > static_cast<size_t>(kMaxCachedLength)) {
        Scan(speller, text, skip, from, to, m_uncached);
        return m_uncached;
    }
    const std::uint64_t hash = std::hash<std::string_view> {}(text);
    const unsigned generation = speller.Generation();
    auto found = m_entries.find(line);
    if (found != m_entries.end()) {
        const CEntry& entry = found->second;
        // Hash and length stand in for the text, which is not kept. Moving the caret within one
        // segment leaves `skip` as it was, so the entry still fits.
        if (entry.hash == hash && entry.length == text.size() && entry.skip == skip
            && entry.generation == generation) {
            return entry.marks;
        }
    } else {
        if (m_entries.size() >= kMaxEntries) {
            m_entries.clear();
        }
        found = m_entries.emplace(line, CEntry {}).first;
    }
    CEntry& entry = found->second;
    entry.hash = hash;
    entry.length = text.size();
    entry.skip = skip;
    entry.generation = generation;
    // Covers the whole line whatever `from` and `to` are, since a later call may reuse the entry
    // for another range.
    Scan(speller, text, skip, 0, 0x7fffffff, entry.marks);
    return entry.marks;
}

} // namespace corla
