#include "syntax/LineParser.h"

#include "text/DisplayCase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

namespace {

constexpr std::string_view kGreetingLine = "I love you, Corla";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool MatchesAt(std::string_view text, size_t p, std::string_view marker)
{
    const size_t m = marker.size();
    if (m == 0 || p + m > text.size() || text[p] != marker[0]) {
        return false;
    }
    // Markers are mostly one or two characters: no library call for those.
    return m == 1
        || (text[p + 1] == marker[1]
            && (m == 2 || std::memcmp(text.data() + p + 2, marker.data() + 2, m - 2) == 0));
}

#if defined(__SSE2__)
// The first position from `p` before `limit` (limit >= 16, p < limit) where `hits`, the mask
// of sixteen characters from a position, has a bit; or `limit`. The last sixteen characters
// are taken in one block that overlaps the one before, those before p masked out.
template <typename Hits> inline size_t FirstHit(size_t p, size_t limit, const Hits& hits)
{
    while (p + 16 <= limit) {
        const unsigned mask = hits(p);
        if (mask != 0) {
            return p + static_cast<size_t>(__builtin_ctz(mask));
        }
        p += 16;
    }
    if (p < limit) {
        const unsigned mask = hits(limit - 16) >> (p - (limit - 16));
        return mask != 0 ? p + static_cast<size_t>(__builtin_ctz(mask)) : limit;
    }
    return limit;
}
#endif

// Finds the next character that begins an opener: the scan that is most of the work of the
// state pass, so sixteen characters at a time where the processor compares them at once.
class COpenerScan
{
public:
    explicit COpenerScan(const CSyntaxScheme& s)
        : m_set(s.openerStarts)
        , m_bytes(s.openerScanBytes)
        , m_wide(!s.openerStartChars.empty() && s.openerStartChars.size() <= 4)
    {
#if defined(__SSE2__)
        // The patterns were made with the scheme; held here, they are loaded once for the
        // lines of a batch, not for every line.
        for (size_t k = 0; k < 4; ++k) {
            m_patterns[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_bytes[k].data()));
        }
#endif
    }

    /// True when Next compares sixteen characters at a time.
    bool Wide() const
    {
        return m_wide;
    }

    /// The first position from `p` before `limit` whose character begins an opener, or `limit`.
    size_t Next(const char* data, size_t p, size_t limit) const
    {
#if defined(__SSE2__)
        if (m_wide && limit >= 16 && p < limit) {
            const __m128i c0 = m_patterns[0];
            const __m128i c1 = m_patterns[1];
            const __m128i c2 = m_patterns[2];
            const __m128i c3 = m_patterns[3];
            auto hits = [&](size_t at) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
                const __m128i any =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, c0), _mm_cmpeq_epi8(block, c1)),
                        _mm_or_si128(_mm_cmpeq_epi8(block, c2), _mm_cmpeq_epi8(block, c3)));
                return static_cast<unsigned>(_mm_movemask_epi8(any));
            };
            return FirstHit(p, limit, hits);
        }
#endif
        while (p < limit && !m_set.Has(data[p])) {
            ++p;
        }
        return p;
    }

private:
    const CCharSet& m_set;
    const std::array<std::array<char, 16>, 4>& m_bytes;
    bool m_wide;
#if defined(__SSE2__)
    __m128i m_patterns[4];
#endif
};

// The first position from `p` before `limit` that holds `c`, or `limit`.
inline size_t FindChar(const char* data, size_t p, size_t limit, char c)
{
#if defined(__SSE2__)
    if (limit >= 16 && p < limit) {
        const __m128i pattern = _mm_set1_epi8(c);
        auto hits = [&](size_t at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
        };
        return FirstHit(p, limit, hits);
    }
#endif
    while (p < limit && data[p] != c) {
        ++p;
    }
    return p;
}

// A closing marker preceded by an odd number of continuation texts is escaped; an even
// number (an escaped backslash before the quote) leaves the marker closing the string.
bool IsEscaped(std::string_view text, size_t p, std::string_view cont)
{
    if (cont.empty()) {
        return false;
    }
    size_t count = 0;
    if (cont.size() == 1) {
        // The usual backslash: no library call per character.
        while (p >= 1 && text[p - 1] == cont[0]) {
            ++count;
            --p;
        }
        return count % 2 == 1;
    }
    while (p >= cont.size()
        && std::memcmp(text.data() + p - cont.size(), cont.data(), cont.size()) == 0) {
        ++count;
        p -= cont.size();
    }
    return count % 2 == 1;
}

struct CCarried
{
    unsigned bit;
    int colour;
    std::string CSyntaxScheme::*closer;
};

constexpr CCarried kCarried[] = {
    {LS_SINGLE_COMMENT, SC_COMMENT, &CSyntaxScheme::singleCommentEnd},
    {LS_COMMENT, SC_COMMENT, &CSyntaxScheme::commentEnd},
    {LS_ALT_COMMENT, SC_COMMENT, &CSyntaxScheme::altCommentEnd},
    {LS_SOMETHINK, SC_SOMETHINK, &CSyntaxScheme::somethinkEnd},
    {LS_STRING, SC_STRING, &CSyntaxScheme::stringEnd},
    {LS_ALT_STRING, SC_STRING, &CSyntaxScheme::altStringEnd},
};

constexpr unsigned kCarriedBits =
    LS_SINGLE_COMMENT | LS_COMMENT | LS_ALT_COMMENT | LS_SOMETHINK | LS_STRING | LS_ALT_STRING;

// For the carried bits of a state, the first construct of kCarried among them: one look-up
// instead of a walk down the list.
constexpr auto kCarriedOf = [] {
    std::array<std::uint8_t, kCarriedBits + 1> first {};
    for (unsigned bits = 0; bits <= kCarriedBits; ++bits) {
        std::uint8_t k = 0;
        while (k + 1u < std::size(kCarried) && (bits & kCarried[k].bit) == 0) {
            ++k;
        }
        first[bits] = k;
    }
    return first;
}();

struct COpener
{
    std::string CSyntaxScheme::*marker;
    unsigned bit;
    int colour;
    bool stepOne; // scanning goes on at the next character, not past the marker
};

constexpr COpener kOpeners[] = {
    {&CSyntaxScheme::singleComment, LS_SINGLE_COMMENT, SC_COMMENT, true},
    {&CSyntaxScheme::altSingleComment, LS_SINGLE_COMMENT, SC_COMMENT, true},
    {&CSyntaxScheme::commentStart, LS_COMMENT, SC_COMMENT, false},
    {&CSyntaxScheme::altCommentStart, LS_ALT_COMMENT, SC_COMMENT, false},
    {&CSyntaxScheme::stringStart, LS_STRING, SC_STRING, false},
    {&CSyntaxScheme::altStringStart, LS_ALT_STRING, SC_STRING, false},
    {&CSyntaxScheme::somethinkStart, LS_SOMETHINK, SC_SOMETHINK, false},
};

class CRunSink
{
public:
    CRunSink(CColourRun* runs, int capacity, int& count)
        : m_runs(runs)
        , m_capacity(capacity)
        , m_count(count)
    {
        m_count = 0;
    }
    bool Active() const { return m_runs != nullptr; }
    bool Empty() const { return m_count == 0; }
    void Add(size_t position, int colour)
    {
        if (m_runs == nullptr || m_count >= m_capacity) {
            return; // past the room the caller gave: dropped
        }
        const int pos = static_cast<int>(position);
        if (m_count == 0 || pos >= m_runs[m_count - 1].position) {
            m_runs[m_count++] = {pos, colour};
        }
    }

private:
    CColourRun* m_runs;
    int m_capacity;
    int& m_count;
};

bool IsParametr(const CSyntaxScheme& s, std::string_view word)
{
    return s.HoldsWord(4, word);
}

// The keyword colour of a word, or 0 when no list holds it.
int KeywordColour(const CSyntaxScheme& s, std::string_view word)
{
    for (size_t i = 0; i < s.keywords.size(); ++i) {
        if (s.HoldsWord(static_cast<int>(i), word)) {
            return SC_KEYWORD1 + static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace

bool IsInWordList(const std::vector<std::string>& list, std::string_view word, bool matchCase)
{
    for (const std::string& entry : list) {
        if (entry.size() != word.size()) {
            continue;
        }
        if (matchCase) {
            if (std::memcmp(entry.data(), word.data(), word.size()) == 0) {
                return true;
            }
            continue;
        }
        const unsigned char* lower = DisplayLowerTable();
        size_t i = 0;
        while (i < word.size()
            && lower[static_cast<unsigned char>(entry[i])]
                == lower[static_cast<unsigned char>(word[i])]) {
            ++i;
        }
        if (i == word.size()) {
            return true;
        }
    }
    return false;
}

bool IsSchemeNumber(const CSyntaxScheme& scheme, std::string_view token)
{
    const size_t m = token.size();
    const std::string_view hex = scheme.hexPrefix;
    if (!hex.empty() && m > hex.size() && token.substr(0, hex.size()) == hex) {
        for (size_t k = hex.size(); k < m; ++k) {
            if (!IsHexDigit(token[k])) {
                return false;
            }
        }
        return true;
    }
    if (m == 0 || !IsDigit(token[0])) {
        return false;
    }
    bool exponent = false;
    bool dot = false;
    size_t k = 1;
    while (k < m) {
        const char c = token[k];
        if (IsDigit(c)) {
            ++k;
        } else if ((c == 'e' || c == 'E') && scheme.exponential && !exponent && k + 2 < m
            && IsDigit(token[k + 2])) {
            // The character after the e is normally a sign and is not examined.
            exponent = true;
            k += 3;
        } else if (c == '.' && !dot) {
            dot = true;
            ++k;
        } else {
            return false;
        }
    }
    return true;
}

unsigned ParseSchemeLine(const CSyntaxScheme& s, std::string_view text, unsigned startState,
    CColourRun* runs, int capacity, int& runCount)
{
    CRunSink sink(runs, capacity, runCount);
    const size_t n = text.size();
    if (n == 0) {
        return startState & ~LS_SINGLE_COMMENT;
    }
    unsigned state = startState;
    bool atLineStart = startState == 0;
    const bool zoneMode = !s.keywordStart.empty();
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t wordStart = kNone;
    size_t tokenStart = kNone;
    size_t end = n;
    size_t p = 0;

    while (p < n) {
        const char c = text[p];
        if (atLineStart) {
            if (MatchesAt(text, p, s.preprocessor)) {
                sink.Add(p, SC_PREPROCESSOR);
                end = p;
                break;
            }
            if (!IsBlank(c)) {
                atLineStart = false;
            }
        }

        if ((state & kCarriedBits) != 0) {
            const CCarried* carried = kCarried;
            while ((state & carried->bit) == 0) {
                ++carried;
            }
            if (sink.Empty()) {
                sink.Add(0, carried->colour);
            }
            const std::string& closer = s.*(carried->closer);
            if (carried->bit == LS_SINGLE_COMMENT && closer.empty()) {
                // The comment runs to the end of the line. Its bit stays until the end-of-line
                // rule, which keeps it only for a line ending in SingleCommentExt.
                end = p;
                break;
            }
            const bool isString = carried->bit == LS_STRING || carried->bit == LS_ALT_STRING;
            if (MatchesAt(text, p, closer) && !(isString && IsEscaped(text, p, s.stringContinue))) {
                state &= ~carried->bit;
                sink.Add(p + closer.size(), SC_NORMAL_TEXT);
            }
            // The rest of a closing marker is examined again as normal text.
            ++p;
            continue;
        }

        // Words and keyword zones.
        if (sink.Active() && (!zoneMode || (state & LS_KEYWORD_ZONE) != 0)) {
            const bool zoneWordSeen = zoneMode && (state & (LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD));
            if (MatchesAt(text, p, s.keywordEnd)) {
                if (zoneWordSeen) {
                    if (wordStart != kNone
                        && IsParametr(s, text.substr(wordStart, p - wordStart))) {
                        sink.Add(wordStart, SC_PARAMETR);
                    }
                } else if (wordStart != kNone) {
                    const int colour = KeywordColour(s, text.substr(wordStart, p - wordStart));
                    if (colour != 0) {
                        sink.Add(wordStart, colour);
                        sink.Add(p, SC_NORMAL_TEXT);
                    }
                }
                wordStart = kNone;
                if (zoneMode) {
                    state &= ~(LS_KEYWORD_ZONE | LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD);
                }
                // One character takes the limitation colour, whatever the marker's length.
                sink.Add(p, SC_KEYWORD_LIMITATION);
                sink.Add(p + 1, SC_NORMAL_TEXT);
            } else if (s.keywordSet.Has(c)) {
                if (wordStart == kNone) {
                    wordStart = p;
                }
            } else if (zoneWordSeen) {
                if (wordStart != kNone) {
                    if (IsParametr(s, text.substr(wordStart, p - wordStart))) {
                        sink.Add(wordStart, SC_PARAMETR);
                    }
                    sink.Add(p, SC_NORMAL_TEXT);
                }
                wordStart = kNone;
            } else if (wordStart != kNone) {
                const int colour = KeywordColour(s, text.substr(wordStart, p - wordStart));
                if (colour != 0) {
                    sink.Add(wordStart, colour);
                    if (zoneMode) {
                        state |= LS_ZONE_KEYWORD;
                    }
                    sink.Add(p, SC_NORMAL_TEXT);
                } else if (zoneMode) {
                    state |= LS_ZONE_OTHER_WORD;
                }
                wordStart = kNone;
            }
        }

        // Openers.
        bool opened = false;
        for (const COpener& opener : kOpeners) {
            if (!s.openerStarts.Has(c)) {
                break; // no opener begins with this character
            }
            const std::string& marker = s.*(opener.marker);
            if (MatchesAt(text, p, marker)) {
                sink.Add(p, opener.colour);
                state |= opener.bit;
                p += opener.stepOne ? 1 : marker.size();
                opened = true;
                break;
            }
        }
        if (opened) {
            continue;
        }

        // Number tokens: runs of non-blanks judged whole.
        if (IsBlank(c)) {
            if (tokenStart != kNone && IsSchemeNumber(s, text.substr(tokenStart, p - tokenStart))) {
                sink.Add(tokenStart, SC_NUMBER);
                sink.Add(p, SC_NORMAL_TEXT);
            }
            tokenStart = kNone;
        } else if (tokenStart == kNone) {
            tokenStart = p;
        }

        if (sink.Active()) {
            const size_t k = s.keywordStart.size();
            if (k > 0 && p + 1 >= k
                && std::memcmp(text.data() + p + 1 - k, s.keywordStart.data(), k) == 0) {
                sink.Add(p + 1 - k, SC_KEYWORD_LIMITATION);
                sink.Add(p + 1, SC_NORMAL_TEXT);
                state |= LS_KEYWORD_ZONE;
                size_t j = p + 1;
                while (j < n) {
                    if (s.prekeywordSet.Has(text[j])) {
                        sink.Add(j, SC_KEYWORD_LIMITATION);
                        sink.Add(j + 1, SC_NORMAL_TEXT);
                    } else if (!IsBlank(text[j])) {
                        break;
                    }
                    ++j;
                }
                if (j < n) {
                    // The zone's first word starts here; this character is examined no further.
                    wordStart = j;
                    p = j + 1;
                    continue;
                }
                wordStart = kNone;
                end = n;
                break;
            }
            if (s.highlightSet.Has(c)) {
                sink.Add(p, SC_KEYWORD1);
                sink.Add(p + 1, SC_NORMAL_TEXT);
            }
        }
        ++p;
    }

    if (wordStart != kNone) {
        const std::string_view word = text.substr(wordStart, end - wordStart);
        if (zoneMode && (state & (LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD))) {
            if (IsParametr(s, word)) {
                sink.Add(wordStart, SC_PARAMETR);
            }
        } else {
            const int colour = KeywordColour(s, word);
            if (colour != 0) {
                sink.Add(wordStart, colour);
                if (zoneMode) {
                    state |= LS_ZONE_KEYWORD;
                }
                sink.Add(end, SC_NORMAL_TEXT);
            } else if (zoneMode) {
                state |= LS_ZONE_OTHER_WORD;
            }
        }
    }
    if (tokenStart != kNone && IsSchemeNumber(s, text.substr(tokenStart, end - tokenStart))) {
        sink.Add(tokenStart, SC_NUMBER);
    }
    const std::string_view ext = s.singleCommentExt;
    const bool carriesOn = !ext.empty() && n >= ext.size() && (state & LS_SINGLE_COMMENT) != 0
        && text.substr(n - ext.size()) == ext;
    if (!carriesOn) {
        state &= ~LS_SINGLE_COMMENT;
    }
    return state;
}

namespace {

// The state pass inside a carried construct from `p`: true and `p` just after the closer's
// first character when the construct closes before `limit`, else false.
inline bool CloseCarried(const CSyntaxScheme& s, std::string_view text, unsigned& state, size_t& p,
    size_t limit, bool& endsLine)
{
    const CCarried* carried = &kCarried[kCarriedOf[state & kCarriedBits]];
    const std::string& closer = s.*(carried->closer);
    if (closer.empty()) {
        endsLine = true; // runs to the end of the line (a single-line comment) or never closes
        return false;
    }
    const bool isString = carried->bit == LS_STRING || carried->bit == LS_ALT_STRING;
    const char* const data = text.data();
    size_t q = p;
    while (q < limit) {
        q = FindChar(data, q, limit, closer[0]);
        if (q >= limit) {
            break;
        }
        if (MatchesAt(text, q, closer) && !(isString && IsEscaped(text, q, s.stringContinue))) {
            state &= ~carried->bit;
            p = q + 1; // the rest of the closer is read again as normal text
            return true;
        }
        ++q;
    }
    p = limit;
    return false;
}

// The opener at `p` in the parser's order, if one matches: its bit set and `p` moved on.
inline void TakeOpener(const CSyntaxScheme& s, std::string_view text, unsigned& state, size_t& p)
{
    unsigned mask = s.openerMask[static_cast<unsigned char>(text[p])];
    while (mask != 0) {
        const COpener& opener = kOpeners[__builtin_ctz(mask)];
        mask &= mask - 1;
        const std::string& marker = s.*(opener.marker);
        if (MatchesAt(text, p, marker)) {
            state |= opener.bit;
            p += opener.stepOne ? 1 : marker.size();
            return;
        }
    }
    ++p;
}

// What the state pass reads of the scheme for every line, taken once for many lines.
struct CStatePass
{
    explicit CStatePass(const CSyntaxScheme& scheme)
        : s(scheme)
        , scan(scheme)
        , blanksArePlain(scheme.openerMask[' '] == 0 && scheme.openerMask['\t'] == 0
              && (scheme.preprocessor.empty() || !IsBlank(scheme.preprocessor[0])))
        , quickStart(blanksArePlain && scan.Wide())
    { }

    const CSyntaxScheme& s;
    const COpenerScan scan;
    const bool blanksArePlain; // no marker begins with a blank
    const bool quickStart; // a line in normal text is first scanned whole for openers
};

inline __attribute__((always_inline)) unsigned LineState(
    const CStatePass& pass, std::string_view text, unsigned startState)
{
    const CSyntaxScheme& s = pass.s;
    const size_t n = text.size();
    if (n == 0) {
        return startState & ~LS_SINGLE_COMMENT;
    }
    const char* const data = text.data();
    unsigned state = startState;
    size_t p = 0;
    bool endsLine = false;
    if (startState == 0 && pass.quickStart) {
        // Most lines open nothing: without an opener's first character the state stays 0,
        // whatever the preprocessor marker does. Else, unless the line's first non-blank is
        // the preprocessor marker, the pass goes on at that character.
        const size_t first = pass.scan.Next(data, 0, n);
        if (first >= n) {
            return 0;
        }
        while (IsBlank(data[p])) {
            ++p; // stops at `first` at the latest: no opener begins with a blank
        }
        if (MatchesAt(text, p, s.preprocessor)) {
            return 0;
        }
        p = first;
        TakeOpener(s, text, state, p);
    } else if (startState == 0) {
        if (pass.blanksArePlain) {
            while (p < n && IsBlank(data[p])) {
                ++p;
            }
        }
        // While the line is at its start (its leading blanks), each position is taken one by
        // one, as the full scan does, since the preprocessor marker may still come.
        for (;;) {
            while (p < n && (state & kCarriedBits) == 0 && IsBlank(data[p])
                && s.openerMask[static_cast<unsigned char>(data[p])] == 0
                && !MatchesAt(text, p, s.preprocessor)) {
                ++p;
            }
            if (p >= n || MatchesAt(text, p, s.preprocessor)) {
                endsLine = true;
                break;
            }
            const bool blank = IsBlank(data[p]);
            if ((state & kCarriedBits) != 0) {
                CloseCarried(s, text, state, p, p + 1, endsLine);
            } else {
                TakeOpener(s, text, state, p);
            }
            if (!blank || endsLine) {
                break;
            }
        }
    }
    // From here on only openers in normal text and closers in carried constructs matter, so
    // the scan jumps between them.
    const COpenerScan& scan = pass.scan;
    while (!endsLine && p < n) {
        if ((state & kCarriedBits) != 0) {
            if (!CloseCarried(s, text, state, p, n, endsLine)) {
                break;
            }
            continue;
        }
        p = scan.Next(data, p, n);
        if (p >= n) {
            break;
        }
        TakeOpener(s, text, state, p);
    }

    if ((state & LS_SINGLE_COMMENT) != 0) {
        // The last character first: most comments do not end in the continuation marker.
        const std::string_view ext = s.singleCommentExt;
        const bool carriesOn = !ext.empty() && n >= ext.size() && data[n - 1] == ext.back()
            && text.substr(n - ext.size()) == ext;
        if (!carriesOn) {
            state &= ~LS_SINGLE_COMMENT;
        }
    }
    return state;
}

} // namespace

unsigned ParseSchemeLineState(const CSyntaxScheme& s, std::string_view text, unsigned startState)
{
    return LineState(CStatePass(s), text, startState);
}

unsigned ParseSchemeLineStates(const CSyntaxScheme& s, const std::string_view* texts, int count,
    unsigned startState, int* states)
{
    const CStatePass pass(s);
    for (int i = 0; i < count; ++i) {
        startState = LineState(pass, texts[i], startState);
        states[i] = static_cast<int>(startState);
    }
    return startState;
}

unsigned CLineColourParser::ParseLineColours(
    unsigned startState, int line, CColourRun* runs, int capacity, int& runCount)
{
    runCount = 0;
    if (m_host.IsColouringPaused()) {
        return 0;
    }
    // The scheme first: a pending automatic choice may read files, which would end the
    // validity of a line text taken before it.
    const CSyntaxScheme* scheme = m_host.ParserScheme();
    const bool loaded = scheme != nullptr && scheme->IsLoaded();
    const CTextPos caret = m_host.ParserCaret();
    if (!(caret == m_greetedAt)) {
        m_greetedAt = {-1, -1}; // the caret has left the place of the last greeting
    }
    if (!loaded && caret.line != line) {
        return 0;
    }
    const std::string_view text = m_host.ParserLineText(line);
    CheckGreeting(text, line, caret);
    if (!loaded) {
        return 0;
    }
    if (runs == nullptr) {
        return ParseSchemeLineState(*scheme, text, startState);
    }
    return ParseSchemeLine(*scheme, text, startState, runs, capacity, runCount);
}

void CLineColourParser::ParseLineStates(unsigned startState, int first, int count, int* states)
{
    if (count <= 0) {
        return;
    }
    if (m_host.IsColouringPaused()) {
        std::fill(states, states + count, 0);
        return;
    }
    const CSyntaxScheme* scheme = m_host.ParserScheme();
    const bool loaded = scheme != nullptr && scheme->IsLoaded();
    const CTextPos caret = m_host.ParserCaret();
    if (!(caret == m_greetedAt)) {
        m_greetedAt = {-1, -1};
    }
    const bool caretInside = caret.line >= first && caret.line - first < count;
    if (!loaded) {
        std::fill(states, states + count, 0);
        if (caretInside) {
            CheckGreeting(m_host.ParserLineText(caret.line), caret.line, caret);
        }
        return;
    }
    constexpr int kBatch = 256;
    std::array<std::string_view, kBatch> texts;
    unsigned state = startState;
    for (int done = 0; done < count;) {
        const int line = first + done;
        const int room = std::min(kBatch, count - done);
        int got = std::min(
            m_host.ParserLineTexts(line, room, texts.data(), scheme->asciiStateMarkers), room);
        if (got <= 0) {
            texts[0] = {}; // a line outside the text reads as empty
            got = 1;
        }
        if (caretInside && caret.line >= line && caret.line - line < got) {
            CheckGreeting(texts[static_cast<size_t>(caret.line - line)], caret.line, caret);
        }
        state = ParseSchemeLineStates(*scheme, texts.data(), got, state, states + done);
        done += got;
    }
}

void CLineColourParser::CheckGreeting(std::string_view text, int line, CTextPos caret)
{
    const CTextPos place {static_cast<int>(kGreetingLine.size()), line};
    if (caret == place && text.substr(0, kGreetingLine.size()) == kGreetingLine
        && !(m_greetedAt == place)) {
        m_greetedAt = place;
        m_host.ShowGreeting();
    }
}

} // namespace corla
