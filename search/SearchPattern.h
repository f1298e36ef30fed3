#pragma once

#include "search/SearchTarget.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// A character that belongs to a word for the whole-word rule: digits, ASCII letters, the
/// underscore, the apostrophe, the backquote, 0xA1, 0xA2, 0xA5, 0xAF, 0xB2 to 0xB4 and 0xBF to
/// 0xFF.
bool IsSearchWordChar(char ch);
/// White space at line ends: 0x09 to 0x0D and the space.
bool IsSearchWhitespace(char ch);
/// How often a display byte stands in ordinary text (a small number for a rare one), for
/// choosing the bytes a scan looks for first.
int SearchByteCommonness(unsigned char ch);

/// The character tables that PCRE2 matches the display code page with: case pairs, letters
/// and word characters (`\w`) by the program's Windows-1251 rules. Built once, never freed.
const unsigned char* DisplayRegexTables();

/// One match within a line, in columns. For a regular expression also the groups \0 to \9 as
/// start and end pairs, -1 for a group that took no part.
struct CLineMatch
{
    int start = 0;
    int end = 0;
    std::array<int, 20> groups {};
};

/// What a regular expression may spend on one line before it gives up on it (the line is then
/// counted as skipped, never as one without a match).
struct CRegexLimits
{
    /// The match limit a line starts with and the most it grows to while time is left.
    unsigned firstMatchLimit = 100'000;
    unsigned matchLimit = 10'000'000;
    /// Time per line: once a line has used it, its match limit grows no further.
    double lineSeconds = 0.025;
    /// The JIT's stack starts small and grows (by 8) up to this; a line that needs more is
    /// matched by the interpreter within the heap limit.
    std::size_t jitStackMax = 8u << 20;
    /// The interpreter's heap for its backtracking, in KiB ((*NO_JIT), or past the JIT stack).
    unsigned heapLimitKiB = 64u << 10;
};

/// A search text and its flags prepared once for many lines: split into pattern lines at each
/// carriage return (a line feed after it is skipped), trimmed with SF_IGNORE_WHITESPACE,
/// upper-cased unless SF_MATCH_CASE, or compiled as a regular expression with
/// SF_REGULAR_EXPRESSION. Matching keeps scratch state, so one pattern serves one thread.
class CSearchPattern
{
public:
    CSearchPattern(); // finds nothing
    CSearchPattern(std::string_view text, unsigned flags);
    ~CSearchPattern();
    CSearchPattern(CSearchPattern&& other) noexcept;
    CSearchPattern& operator=(CSearchPattern&& other) noexcept;
    CSearchPattern(const CSearchPattern&) = delete;
    CSearchPattern& operator=(const CSearchPattern&) = delete;

    const std::string& Text() const { return m_text; }
    unsigned Flags() const { return m_flags; }
    bool IsRegex() const { return (m_flags & SF_REGULAR_EXPRESSION) != 0; }
    /// False for a regular expression that PCRE2 refused.
    bool IsValid() const { return m_error.empty(); }
    /// PCRE2's message for a refused expression, and the byte offset in the text it points at.
    const std::string& ErrorMessage() const { return m_error; }
    int ErrorOffset() const { return m_errorOffset; }
    /// PCRE2's message when the last match gave up (a limit reached); cleared by a match that
    /// ran to its end.
    const std::string& MatchError() const { return m_matchError; }
    /// The last FindInLine gave up on its line: whether the line holds a match is not known.
    bool GaveUp() const { return m_gaveUp; }
    /// Limits for the lines matched from now on (a regular expression only).
    void SetRegexLimits(const CRegexLimits& limits) { m_limits = limits; }
    const CRegexLimits& RegexLimits() const { return m_limits; }
    /// True for an empty text, a single pattern line that ignoring white space left empty, and
    /// an invalid expression.
    bool FindsNothing() const { return m_findsNothing; }
    /// N, the number of pattern lines; 1 for a regular expression.
    int PatternLineCount() const { return static_cast<int>(m_lines.size()); }
    /// Text every match holds within its first line, when there is one: the first pattern
    /// line of a plain text or a regular expression found as text (upper-cased when `fold`,
    /// and then matched by DisplayToUpper of the line's characters). False for a regular
    /// expression and when that line is empty.
    bool RequiredText(std::string_view& text, bool& fold) const;

    /// N = 1: the first occurrence in `line` starting at or after column `from` that passes
    /// the whole-word rule.
    bool FindInLine(std::string_view line, int from, CLineMatch& match) const;
    /// FindInLines applies: one line of text (or a regular expression found as text).
    bool ScansBlocks() const { return m_scansBlocks; }
    /// For ScansBlocks: the first occurrence in `count` lines that lie in order in one block of
    /// readable memory (ISearchText::ReadLines' `oneBlock`), in the first from column `from`;
    /// the block is scanned as a whole. `index` receives the line's place in `lines`.
    bool FindInLines(
        const std::string_view* lines, int count, int from, int& index, CLineMatch& match) const;
    /// FindRegexInLines applies: a regular expression whose match within a line does not
    /// depend on what lies beyond the line's ends (no lookaround, no \A, \z, \Z, \G, verbs).
    bool MatchesBlocks() const { return m_blockCode != nullptr; }
    /// For MatchesBlocks: the first match in `count` lines, the first from column `from`, by one
    /// match over the lines joined by line feeds. `fallback`: the match ran into a line end or a
    /// limit, and the lines from `index` on must be searched one by one.
    bool FindRegexInLines(const std::string_view* lines, int count, int from, int& index,
        CLineMatch& match, bool& fallback) const;
    /// N > 1: `line` ends with the first pattern line (trailing white space left aside when
    /// ignored) starting at or after `from`; `start` receives that column.
    bool MatchFirstLine(std::string_view line, int from, int& start) const;
    /// N > 1, 0 < i < N - 1: `line` equals pattern line i.
    bool MatchMiddleLine(int i, std::string_view line) const;
    /// N > 1: `line` begins with the last pattern line (leading white space left aside when
    /// ignored); `end` receives the column just after it.
    bool MatchLastLine(std::string_view line, int& end) const;

    /// What replaces `match` of `line`: for a regular expression `replacement` with \0 to \9
    /// taken from the groups (an unset group is empty) and \\ as one backslash; otherwise
    /// `replacement` as it stands.
    std::string ExpandReplacement(
        std::string_view replacement, std::string_view line, const CLineMatch& match) const;

private:
    struct CRegex;

    void PreparePlain(bool trim, bool fold);
    void CompileRegex();
    bool FindRegex(std::string_view line, int from, CLineMatch& match) const;
    int MatchWithin(std::string_view line, int from, bool noJit) const;
    bool EqualAt(const char* text, const std::string& pattern) const;
    bool IsWholeWord(std::string_view line, int start, int end) const;
    const char* FindCandidate(const char* lineStart, const char* scan, const char* stop) const;

    std::string m_text;
    unsigned m_flags = 0;
    bool m_findsNothing = true;
    bool m_scansBlocks = false;
    bool m_literal = false; // a regular expression without special characters, found as text
    bool m_trim = false;
    bool m_wholeWord = false;
    std::vector<std::string> m_lines; // upper-cased unless the case must match
    // N = 1: the pattern line's two rarest bytes (one for a pattern of one byte), by their
    // place in it; lines are scanned for places where both stand before anything is compared.
    struct CAnchor
    {
        int offset = 0;
        unsigned char a = 0; // the byte as it stands in the pattern
        unsigned char b = 0; // its small letter when the case does not matter, else `a` again
    };
    CAnchor m_anchors[2];
    int m_anchorCount = 0;
    std::unique_ptr<CRegex> m_regex;
    std::unique_ptr<CRegex> m_blockCode; // the expression for lines joined by line feeds
    mutable std::string m_joined;
    mutable std::vector<std::size_t> m_starts;
    std::string m_error;
    int m_errorOffset = 0;
    mutable std::string m_matchError;
    mutable bool m_gaveUp = false;
    CRegexLimits m_limits;
};

} // namespace corla
