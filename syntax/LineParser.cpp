#include "syntax/LineParser.h"

#include <array>
#include <cstring>

namespace corla {

namespace {

constexpr std::string_view kGreetingLine = "I love you, Corla";

// Case folding of Windows-1251: ASCII letters, the Cyrillic block 0xC0..0xFF and the
// letters of the 0x80..0xBF range that have a pair.
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t {};
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c + 32);
    }
    for (int c = 0xC0; c <= 0xDF; ++c) {
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c + 32);
    }
    constexpr unsigned char pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
        {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
        {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto& p : pairs) {
        t[p[0]] = p[1];
    }
    return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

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
    return !marker.empty() && p + marker.size() <= text.size() && text[p] == marker[0]
        && std::memcmp(text.data() + p, marker.data(), marker.size()) == 0;
}

// A closing marker preceded by an odd number of continuation texts is escaped; an even
// number (an escaped backslash before the quote) leaves the marker closing the string.
bool IsEscaped(std::string_view text, size_t p, std::string_view cont)
{
    if (cont.empty()) {
        return false;
    }
    size_t count = 0;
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

bool IsParametr(const CSyntaxScheme& s, std::string_view word, bool matchCase)
{
    return s.MayHoldWord(4, word.size()) && IsInWordList(s.parametrs, word, matchCase);
}

// The keyword colour of a word, or 0 when no list holds it.
int KeywordColour(const CSyntaxScheme& s, std::string_view word)
{
    for (size_t i = 0; i < s.keywords.size(); ++i) {
        if (s.MayHoldWord(static_cast<int>(i), word.size())
            && IsInWordList(s.keywords[i], word, s.matchCase)) {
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
        size_t i = 0;
        while (i < word.size()
            && kFold[static_cast<unsigned char>(entry[i])]
                == kFold[static_cast<unsigned char>(word[i])]) {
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
                        && IsParametr(s, text.substr(wordStart, p - wordStart), s.matchCase)) {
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
                    if (IsParametr(s, text.substr(wordStart, p - wordStart), s.matchCase)) {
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
            if (IsParametr(s, word, s.matchCase)) {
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
    return ParseSchemeLine(*scheme, text, startState, runs, capacity, runCount);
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
