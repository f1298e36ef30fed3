#include "search/SearchPattern.h"

#include "text/DisplayCase.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

namespace {

// Where char is signed, bytes from 0x80 up are negative and would index before the start of a
// table.
unsigned char Byte(char ch)
{
    return static_cast<unsigned char>(ch);
}

// Filled at compile time and indexed by the unsigned byte, so a test costs one lookup.
struct CWordTable
{
    std::array<bool, 256> word {};
    constexpr CWordTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            word[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) {
            word[c] = true;
            // A small ASCII letter lies 0x20 above its capital: 'A' is 0x41, 'a' is 0x61.
            word[c + 0x20] = true;
        }
        // The apostrophe counts as part of a word, so a whole-word search for "don" passes over
        // "don't". The braces make the character constants ints, as the list needs one type
        // throughout.
        for (int c : {int {'_'}, int {'\''}, int {'`'}, 0xA1, 0xA2, 0xA5, 0xAF, 0xB2, 0xB3, 0xB4})
            word[c] = true;
        for (int c = 0xBF; c <= 0xFF; ++c)
            word[c] = true;
    }
};

constexpr CWordTable kWord;

// How often a byte turns up in ordinary text, roughly: the pattern is scanned for its least
// common byte so that the lines are mostly passed over by memchr.
int Commonness(unsigned char ch)
{
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t {};
        // A byte not named below keeps 1 and so counts as rarer than any that is.
        t.fill(1);
        const char* english = "zqjxkvbpygfwmucldrhsnioate"; // rarest first
        for (int i = 0; english[i] != 0; ++i) {
            const auto small = static_cast<unsigned char>(english[i]);
            // Only the order of the values matters. Small letters run from 10 for 'z' to 110 for
            // 'e', their capitals from 4 to 29, and the space stands above them all with 200.
            t[small] = 10 + 4 * i;
            t[small - 0x20] = 4 + i;
        }
        // Russian letters, rarest first: ъ э ф щ ц ю ш ж х й ч б г з ь ы я у п д м к л в р с т н и
        // а е о.
        const unsigned char russian[] = {0xFA, 0xFD, 0xF4, 0xF9, 0xF6, 0xFE, 0xF8, 0xE6, 0xF5, 0xE9,
            0xF7, 0xE1, 0xE3, 0xE7, 0xFC, 0xFB, 0xFF, 0xF3, 0xEF, 0xE4, 0xEC, 0xEA, 0xEB, 0xE2,
            0xF0, 0xF1, 0xF2, 0xED, 0xE8, 0xE0, 0xE5, 0xEE};
        for (int i = 0; i < static_cast<int>(sizeof russian); ++i) {
            t[russian[i]] = 10 + 4 * i;
            t[russian[i] - 0x20] = 4 + i;
        }
        for (int c = '0'; c <= '9'; ++c)
            t[c] = 30;
        for (unsigned char c : std::string_view(".,;:()=-_/\"'*<>{}[]"))
            t[c] = 25;
        t[' '] = 200;
        t['\t'] = 60;
        return t;
    }();
    return table[ch];
}

// The first byte from `p` to `end` that is `a` or `b`, or null.
const char* FindEither(const char* p, const char* end, unsigned char a, unsigned char b)
{
#if defined(__SSE2__)
    // Each round compares 16 bytes with both values; the mask has bit i set when byte i agrees
    // with either. Hits at bytes 3 and 9 give 0x208, whose lowest set bit is 3, the earlier place.
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than 16, one by one, since a full load would read past `end`;
    // without SSE2 it does the whole range.
    for (; p < end; ++p) {
        if (Byte(*p) == a || Byte(*p) == b)
            return p;
    }
    return nullptr;
}

// Gives a view into the same characters. Its front may have moved, so a caller that needs columns
// of the full line adds LeadingWhitespace. A line of nothing but whitespace becomes empty.
std::string_view TrimWhitespace(std::string_view s)
{
    while (!s.empty() && IsSearchWhitespace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSearchWhitespace(s.back()))
        s.remove_suffix(1);
    return s;
}

int LeadingWhitespace(std::string_view s)
{
    int n = 0;
    while (n < static_cast<int>(s.size()) && IsSearchWhitespace(s[static_cast<size_t>(n)]))
        ++n;
    return n;
}

// A subject pointer PCRE2 accepts for an empty line.
const char kEmpty[1] = {0};

} // namespace

bool IsSearchWordChar(char ch)
{
    return kWord.word[Byte(ch)];
}

bool IsSearchWhitespace(char ch)
{
    // The range runs from tab to carriage return and takes in the line feed. Bytes of the upper
    // half, such as 0xA0, do not count.
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
}

// Built on the first call and kept for the life of the program, because a compiled expression goes
// on using the tables through the pointer it was given.
const unsigned char* DisplayRegexTables()
{
    // PCRE2's own tables for the C locale give the layout and the ASCII half; the upper half
    // follows the display code page's letters, each small letter classed like 'g' and each
    // capital like 'G' in every class table and in the type table.
    static const std::array<unsigned char, 1088> tables = [] {
        std::array<unsigned char, 1088> t {};
        // PCRE2 fills its tables from the current locale. The C locale is set for the calling
        // thread alone and taken back as soon as the tables are made.
        locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        locale_t previous = c != nullptr ? uselocale(c) : nullptr;
        const unsigned char* made = pcre2_maketables(nullptr);
        if (c != nullptr) {
            uselocale(previous);
            freelocale(c);
        }
        if (made == nullptr)
            return t;
        std::memcpy(t.data(), made, t.size());
        pcre2_maketables_free(nullptr, made);

        const unsigned char* upper = DisplayUpperTable();
        const unsigned char* lower = DisplayLowerTable();
        // The parts lie one after the other: lower case from 0, switched case from 256, class
        // bitmaps from 512, character types from 832, which with the last 256 bytes makes 1088.
        constexpr int kLcc = 0;
        constexpr int kFcc = 256;
        constexpr int kCbits = 512;
        constexpr int kCbitsLength = 320;
        constexpr int kCtypes = kCbits + kCbitsLength;
        // Each class is a bitmap of 32 bytes, one bit a character. For 'g', 0x67, that is byte 12,
        // bit 7.
        auto bit = [&](int table, int ch) -> bool {
            return (t[static_cast<size_t>(kCbits + table + ch / 8)] & (1u << (ch & 7))) != 0;
        };
        for (int ch = 0x80; ch < 0x100; ++ch) {
            const char c8 = static_cast<char>(ch);
            if (!IsDisplayLetter(c8))
                continue;
            // The models are 'g' and 'G' because the letters up to 'f' are hexadecimal digits too,
            // and a copy of their classes would make every display letter one.
            const int like = IsDisplayLowerCase(c8) ? 'g' : 'G';
            t[static_cast<size_t>(kLcc + ch)] = lower[ch];
            // This table switches case, so a small letter gets its capital and a capital its small
            // letter.
            t[static_cast<size_t>(kFcc + ch)] = IsDisplayLowerCase(c8) ? upper[ch] : lower[ch];
            for (int table = 0; table < kCbitsLength; table += 32) {
                unsigned char& cell = t[static_cast<size_t>(kCbits + table + ch / 8)];
                const auto mask = static_cast<unsigned char>(1u << (ch & 7));
                // The bit is cleared as well as set, so nothing that the C locale says about this
                // character remains.
                cell =
                    static_cast<unsigned char>(bit(table, like) ? (cell | mask) : (cell & ~mask));
            }
            t[static_cast<size_t>(kCtypes + ch)] = t[static_cast<size_t>(kCtypes + like)];
        }
        return t;
    }();
    return tables.data();
}

namespace {

// A regular expression with no character that means more than itself is found as text.
bool IsLiteralRegex(std::string_view text)
{
    return !text.empty() && text.find_first_of("\\^$.[]|()?*+{}\r\n") == std::string_view::npos;
}

} // namespace

struct CSearchPattern::CRegex
{
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr; // made on the first line that outgrows the default
    std::size_t stackSize = 0;

    CRegex() = default;
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;
    ~CRegex()
    {
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(stack);
        pcre2_code_free(code);
    }
    // The next stack size up to `max`; false when the stack is that big already.
    bool GrowStack(std::size_t max)
    {
        const std::size_t next = stackSize == 0 ? std::size_t {256} << 10 : stackSize * 8;
        if (stackSize >= max)
            return false;
        const std::size_t size = std::min(next, max);
        pcre2_jit_stack* grown = pcre2_jit_stack_create(32u << 10, size, nullptr);
        if (grown == nullptr)
            return false;
        pcre2_jit_stack_free(stack);
        stack = grown;
        stackSize = size;
        pcre2_jit_stack_assign(context, nullptr, stack);
        return true;
    }
};

CSearchPattern::CSearchPattern() = default;

CSearchPattern::CSearchPattern(std::string_view text, unsigned flags)
    : m_text(text)
    , m_flags(flags)
{
    if (IsRegex() && IsLiteralRegex(text)) {
        m_literal = true;
        PreparePlain(false, (flags & SF_MATCH_CASE) == 0);
    } else if (IsRegex()) {
        CompileRegex();
    } else {
        m_trim = (flags & SF_IGNORE_WHITESPACE) != 0;
        m_wholeWord = (flags & SF_WHOLE_WORD) != 0;
        PreparePlain(m_trim, (flags & SF_MATCH_CASE) == 0);
    }
    if (m_text.empty() || !IsValid())
        m_findsNothing = true;
    else if (IsRegex() && !m_literal)
        m_findsNothing = m_regex == nullptr;
    else
        m_findsNothing = m_lines.size() == 1 && m_lines.front().empty();
    m_scansBlocks = !m_findsNothing && (!IsRegex() || m_literal) && m_lines.size() == 1;
}

bool CSearchPattern::RequiredText(std::string_view& text, bool& fold) const
{
    if (m_findsNothing || (IsRegex() && !m_literal) || m_lines.empty() || m_lines.front().empty())
        return false;
    text = m_lines.front();
    fold = (m_flags & SF_MATCH_CASE) == 0;
    return true;
}

int SearchByteCommonness(unsigned char ch)
{
    return Commonness(ch);
}

// Defined here, where CRegex is complete, since destroying or replacing the pointer that owns it
// needs the full type.
CSearchPattern::~CSearchPattern() = default;
CSearchPattern::CSearchPattern(CSearchPattern&& other) noexcept = default;
CSearchPattern& CSearchPattern::operator=(CSearchPattern&& other) noexcept = default;

void CSearchPattern::PreparePlain(bool trim, bool fold)
{
    std::string_view rest = m_text;
    for (;;) {
        const size_t cr = rest.find('\r');
        std::string_view piece = rest.substr(0, cr);
        if (trim)
            piece = TrimWhitespace(piece);
        std::string line(piece);
        if (fold) {
            for (char& ch : line)
                ch = DisplayToUpper(ch);
        }
        m_lines.push_back(std::move(line));
        if (cr == std::string_view::npos)
            break;
        rest.remove_prefix(cr + 1);
        if (!rest.empty() && rest.front() == '\n')
            rest.remove_prefix(1);
    }
    const std::string& first = m_lines.front();
    auto variants = [&](int i) {
        const unsigned char ch = Byte(first[static_cast<size_t>(i)]);
        const unsigned char small = fold ? Byte(DisplayToLower(static_cast<char>(ch))) : ch;
        return CAnchor {i, ch, small};
    };
    auto score = [&](const CAnchor& anchor) {
        return Commonness(anchor.a) + (anchor.b != anchor.a ? Commonness(anchor.b) : 0);
    };
    const int n = static_cast<int>(first.size());
    m_anchorCount = std::min(n, 2);
    for (int k = 0; k < m_anchorCount; ++k) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            if (k == 1 && i == m_anchors[0].offset)
                continue;
            if (best < 0 || score(variants(i)) < score(variants(best)))
                best = i;
        }
        m_anchors[k] = variants(best);
    }
    if (m_anchorCount == 2 && m_anchors[1].offset < m_anchors[0].offset)
        std::swap(m_anchors[0], m_anchors[1]);
}

void CSearchPattern::CompileRegex()
{
    m_lines.assign(1, std::string());
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    if (compile == nullptr) {
        m_error = "out of memory";
        return;
    }
    pcre2_set_character_tables(compile, DisplayRegexTables());
    const uint32_t options = (m_flags & SF_MATCH_CASE) != 0 ? 0u : PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto regex = std::make_unique<CRegex>();
    regex->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_text.data()), m_text.size(), options,
        &code, &offset, compile);
    pcre2_compile_context_free(compile);
    if (regex->code == nullptr) {
        std::array<PCRE2_UCHAR, 256> message {};
        pcre2_get_error_message(code, message.data(), message.size());
        m_error = reinterpret_cast<const char*>(message.data());
        if (m_error.empty())
            m_error = "invalid regular expression";
        m_errorOffset = static_cast<int>(offset);
        return;
    }
    // The JIT is only faster; without it (not built, no executable memory) matching still works.
    pcre2_jit_compile(regex->code, PCRE2_JIT_COMPLETE);
    regex->data = pcre2_match_data_create_from_pattern(regex->code, nullptr);
    regex->context = pcre2_match_context_create(nullptr);
    if (regex->data == nullptr || regex->context == nullptr) {
        m_error = "out of memory";
        return;
    }
    pcre2_set_heap_limit(regex->context, m_limits.heapLimitKiB);
    m_regex = std::move(regex);

    // Many lines at once where the expression cannot tell them from one line: ^ and $ at each
    // line feed, nothing that looks past the match's own text.
    for (const char* beyond : {"\\A", "\\z", "\\Z", "\\G", "(?=", "(?!", "(?<", "(*", "(?("}) {
        if (m_text.find(beyond) != std::string::npos)
            return;
    }
    pcre2_compile_context* blockCompile = pcre2_compile_context_create(nullptr);
    if (blockCompile == nullptr)
        return;
    pcre2_set_character_tables(blockCompile, DisplayRegexTables());
    auto block = std::make_unique<CRegex>();
    block->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_text.data()), m_text.size(),
        options | PCRE2_MULTILINE, &code, &offset, blockCompile);
    pcre2_compile_context_free(blockCompile);
    if (block->code == nullptr)
        return;
    pcre2_jit_compile(block->code, PCRE2_JIT_COMPLETE);
    block->data = pcre2_match_data_create_from_pattern(block->code, nullptr);
    block->context = pcre2_match_context_create(nullptr);
    if (block->data == nullptr || block->context == nullptr)
        return;
    m_blockCode = std::move(block);
}

bool CSearchPattern::FindRegexInLines(const std::string_view* lines, int count, int from,
    int& index, CLineMatch& match, bool& fallback) const
{
    fallback = false;
    index = 0;
    m_gaveUp = false;
    if (m_blockCode == nullptr || count <= 0) {
        fallback = true;
        return false;
    }
    m_joined.clear();
    m_starts.clear();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            m_joined.push_back('\n');
        m_starts.push_back(m_joined.size());
        m_joined.append(lines[i]);
    }
    // ^ finds no line start after a line feed that ends the subject: one more keeps the last
    // line, empty or not, a line like the others.
    m_joined.push_back('\n');
    from = std::clamp(from, 0, static_cast<int>(lines[0].size()));
    CRegex& block = *m_blockCode;
    pcre2_set_match_limit(block.context, m_limits.matchLimit);
    pcre2_set_heap_limit(block.context, m_limits.heapLimitKiB);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(m_joined.empty() ? kEmpty : m_joined.data());
    const int rc = pcre2_match(block.code, subject, m_joined.size(), static_cast<PCRE2_SIZE>(from),
        0, block.data, block.context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    if (rc < 0) {
        // A limit: line by line, each with its own.
        fallback = true;
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(block.data);
    const std::size_t start = std::min(ovector[0], ovector[1]);
    const std::size_t end = std::max(ovector[0], ovector[1]);
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), start);
    index = static_cast<int>(after - m_starts.begin()) - 1;
    const std::size_t lineStart = m_starts[static_cast<std::size_t>(index)];
    if (end > lineStart + lines[index].size()) {
        fallback = true; // across a line end: that line alone decides
        return false;
    }
    const uint32_t pairs = pcre2_get_ovector_count(block.data);
    match.groups.fill(-1);
    for (uint32_t i = 0; i < pairs && i < 10 && i < static_cast<uint32_t>(rc); ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            continue;
        match.groups[2 * i] = static_cast<int>(ovector[2 * i] - lineStart);
        match.groups[2 * i + 1] = static_cast<int>(ovector[2 * i + 1] - lineStart);
    }
    match.start = match.groups[0];
    match.end = std::max(match.groups[1], match.start);
    return true;
}

// The caller must make sure that pattern.size() bytes can be read at `text`; there is no check
// here. Without SF_MATCH_CASE the pattern has to be in capitals already. An empty pattern is equal
// to anything.
bool CSearchPattern::EqualAt(const char* text, const std::string& pattern) const
{
    if ((m_flags & SF_MATCH_CASE) != 0)
        return std::memcmp(text, pattern.data(), pattern.size()) == 0;
    const unsigned char* upper = DisplayUpperTable();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (upper[Byte(text[i])] != Byte(pattern[i]))
            return false;
    }
    return true;
}

bool CSearchPattern::IsWholeWord(std::string_view line, int start, int end) const
{
    if (!m_wholeWord)
        return true;
    if (start > 0 && IsSearchWordChar(line[static_cast<size_t>(start - 1)]))
        return false;
    return end >= static_cast<int>(line.size())
        || !IsSearchWordChar(line[static_cast<size_t>(end)]);
}

bool CSearchPattern::FindInLine(std::string_view line, int from, CLineMatch& match) const
{
    if (FindsNothing())
        return false;
    from = std::max(from, 0);
    if (IsRegex() && !m_literal)
        return FindRegex(line, from, match);
    const std::string& pattern = m_lines.front();
    const int n = static_cast<int>(pattern.size());
    const int length = static_cast<int>(line.size());
    if (from > length - n)
        return false;
    const char* base = line.data();
    const int first = m_anchors[0].offset;
    const char* scan = base + from + first;
    const char* stop = base + (length - n) + first + 1; // one past the last place to try
    while (scan < stop) {
        const char* hit = FindCandidate(base, scan, stop);
        if (hit == nullptr)
            return false;
        const int start = static_cast<int>(hit - base) - first;
        if (EqualAt(base + start, pattern) && IsWholeWord(line, start, start + n)) {
            match.start = start;
            match.end = start + n;
            if (m_literal) {
                match.groups.fill(-1);
                match.groups[0] = start;
                match.groups[1] = start + n;
            }
            return true;
        }
        scan = hit + 1;
    }
    return false;
}

bool CSearchPattern::FindInLines(
    const std::string_view* lines, int count, int from, int& index, CLineMatch& match) const
{
    if (!m_scansBlocks || count <= 0)
        return false;
    const std::string& pattern = m_lines.front();
    const int n = static_cast<int>(pattern.size());
    const char* base = lines[0].data();
    const char* end = lines[count - 1].data() + lines[count - 1].size();
    if (end - base < n)
        return false;
    from = std::clamp(from, 0, static_cast<int>(lines[0].size()));
    const int first = m_anchors[0].offset;
    const char* scan = base + from + first;
    const char* stop = end - n + first + 1;
    int k = 0;
    // Places between the lines (line records, padding) are candidates too, and fail the test
    // of lying in their line.
    while (scan < stop) {
        const char* hit = FindCandidate(base, scan, stop);
        if (hit == nullptr)
            return false;
        const char* at = hit - first;
        while (k + 1 < count && lines[k + 1].data() <= at)
            ++k;
        const std::string_view line = lines[k];
        const int start = static_cast<int>(at - line.data());
        if (start >= 0 && start + n <= static_cast<int>(line.size()) && EqualAt(at, pattern)
            && IsWholeWord(line, start, start + n)) {
            index = k;
            match.start = start;
            match.end = start + n;
            if (m_literal) {
                match.groups.fill(-1);
                match.groups[0] = start;
                match.groups[1] = start + n;
            }
            return true;
        }
        scan = hit + 1;
    }
    return false;
}

// Returns the place of the first anchor, not of the pattern's start, or null when there is none
// before `stop`.
const char* CSearchPattern::FindCandidate(
    const char* lineStart, const char* scan, const char* stop) const
{
    const CAnchor& one = m_anchors[0];
    if (m_anchorCount == 1) {
        // With just one byte to look for, memchr does the work; two forms of a letter need
        // FindEither.
        if (one.a == one.b)
            return static_cast<const char*>(
                std::memchr(scan, one.a, static_cast<size_t>(stop - scan)));
        return FindEither(scan, stop, one.a, one.b);
    }
    // Places where the first anchor stands and, `delta` further on, the second: the pattern
    // fits in the line from every place before `stop`, so the second load stays in the line.
    const CAnchor& two = m_anchors[1];
    const int delta = two.offset - one.offset;
    const char* p = scan;
#if defined(__SSE2__)
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(one.a));
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(one.b));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(two.a));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(two.b));
    while (stop - p >= 16) {
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta));
        const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi8(v1, a1), _mm_cmpeq_epi8(v1, b1));
        const __m128i m2 = _mm_or_si128(_mm_cmpeq_epi8(v2, a2), _mm_cmpeq_epi8(v2, b2));
        // A bit stays set only where both anchors agree at the right distance, which rules out
        // most places before EqualAt is called.
        const int mask = _mm_movemask_epi8(_mm_and_si128(m1, m2));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    // The rest as one block that ends at `stop`, when the line reaches back that far; the
    // places before `p` were tried already.
    if (p < stop && stop - 16 >= lineStart) {
        const char* q = stop - 16;
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + delta));
        const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi8(v1, a1), _mm_cmpeq_epi8(v1, b1));
        const __m128i m2 = _mm_or_si128(_mm_cmpeq_epi8(v2, a2), _mm_cmpeq_epi8(v2, b2));
        // The shift drops the places before `p`. With 5 places left `q` lies 11 before `p`, so 11
        // low bits go and bit 0 stands for `p`.
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(m1, m2))) >> (p - q);
        return mask != 0 ? p + __builtin_ctz(mask) : nullptr;
    }
#endif
    // Reached when the line is too short for the block above, or when SSE2 is not there.
    for (; p < stop; ++p) {
        const unsigned char c1 = Byte(p[0]);
        const unsigned char c2 = Byte(p[delta]);
        if ((c1 == one.a || c1 == one.b) && (c2 == two.a || c2 == two.b))
            return p;
    }
    return nullptr;
}

// A pattern that backtracks without end gives up on its line instead of freezing the search:
// the match limit starts low, so that an ordinary line costs nothing extra, and grows while the
// line's time lasts. A line past the JIT's stack grows the stack, then goes to the interpreter.
int CSearchPattern::MatchWithin(std::string_view line, int from, bool noJit) const
{
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.empty() ? kEmpty : line.data());
    unsigned limit = std::min(m_limits.firstMatchLimit, m_limits.matchLimit);
    std::chrono::steady_clock::time_point start;
    bool timing = false;
    for (;;) {
        pcre2_set_match_limit(m_regex->context, limit);
        pcre2_set_heap_limit(m_regex->context, m_limits.heapLimitKiB);
        const int rc =
            pcre2_match(m_regex->code, subject, line.size(), static_cast<PCRE2_SIZE>(from),
                noJit ? PCRE2_NO_JIT : 0u, m_regex->data, m_regex->context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !noJit) {
            if (m_regex->GrowStack(m_limits.jitStackMax))
                continue;
            return MatchWithin(line, from, true);
        }
        if (rc != PCRE2_ERROR_MATCHLIMIT || limit >= m_limits.matchLimit)
            return rc;
        if (!timing) {
            start = std::chrono::steady_clock::now();
            timing = true;
        } else if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            >= m_limits.lineSeconds) {
            return rc;
        }
        limit = limit > m_limits.matchLimit / 10 ? m_limits.matchLimit : limit * 10;
    }
}

bool CSearchPattern::FindRegex(std::string_view line, int from, CLineMatch& match) const
{
    m_gaveUp = false;
    if (m_regex == nullptr || from > static_cast<int>(line.size()))
        return false;
    const int rc = MatchWithin(line, from, false);
    if (rc == PCRE2_ERROR_NOMATCH) {
        m_matchError.clear();
        return false;
    }
    if (rc < 0) {
        std::array<PCRE2_UCHAR, 256> message {};
        pcre2_get_error_message(rc, message.data(), message.size());
        m_matchError = reinterpret_cast<const char*>(message.data());
        m_gaveUp = true;
        return false;
    }
    m_matchError.clear();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_regex->data);
    const uint32_t pairs = pcre2_get_ovector_count(m_regex->data);
    match.groups.fill(-1);
    for (uint32_t i = 0; i < pairs && i < 10 && i < static_cast<uint32_t>(rc); ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            continue;
        match.groups[2 * i] = static_cast<int>(ovector[2 * i]);
        match.groups[2 * i + 1] = static_cast<int>(ovector[2 * i + 1]);
    }
    match.start = match.groups[0];
    // \K in a lookahead can put the reported start after the end.
    match.end = std::max(match.groups[1], match.start);
    return true;
}

bool CSearchPattern::MatchFirstLine(std::string_view line, int from, int& start) const
{
    // The pattern's first line must reach the end of the text line, so there is just one place to
    // test. For "x;" in "int x;" with two spaces after it, `end` is 6 and the start 4.
    const std::string& pattern = m_lines.front();
    int end = static_cast<int>(line.size());
    if ((m_flags & SF_IGNORE_WHITESPACE) != 0) {
        while (end > 0 && IsSearchWhitespace(line[static_cast<size_t>(end - 1)]))
            --end;
    }
    const int n = static_cast<int>(pattern.size());
    const int c = end - n;
    // `c` is negative when the line is too short; testing it first keeps EqualAt inside the line.
    if (c < std::max(from, 0) || !EqualAt(line.data() + c, pattern))
        return false;
    // Only the left side needs the word test, since the right side is the line's end. An empty
    // piece has no word to border on.
    if (n > 0 && (m_flags & SF_WHOLE_WORD) != 0 && c > 0
        && IsSearchWordChar(line[static_cast<size_t>(c - 1)]))
        return false;
    start = c;
    return true;
}

bool CSearchPattern::MatchMiddleLine(int i, std::string_view line) const
{
    const std::string& pattern = m_lines[static_cast<size_t>(i)];
    if ((m_flags & SF_IGNORE_WHITESPACE) != 0)
        line = TrimWhitespace(line);
    // The sizes are compared first, which also gives EqualAt the bytes it needs.
    return line.size() == pattern.size() && EqualAt(line.data(), pattern);
}

bool CSearchPattern::MatchLastLine(std::string_view line, int& end) const
{
    const std::string& pattern = m_lines.back();
    int lead = 0;
    std::string_view rest = line;
    if ((m_flags & SF_IGNORE_WHITESPACE) != 0) {
        // The indent is remembered because `end` counts in the untrimmed line: for "end" in "  end
        // if" it is 2 + 3 = 5.
        lead = LeadingWhitespace(line);
        rest = TrimWhitespace(line);
    }
    if (rest.size() < pattern.size() || !EqualAt(rest.data(), pattern))
        return false;
    const int e = lead + static_cast<int>(pattern.size());
    // The match starts the line, apart from ignored whitespace, so only the character after it can
    // make it part of a longer word.
    if (!pattern.empty() && (m_flags & SF_WHOLE_WORD) != 0 && e < static_cast<int>(line.size())
        && IsSearchWordChar(line[static_cast<size_t>(e)]))
        return false;
    end = e;
    return true;
}

// `line` must be the text that `match` was found in, as the groups are offsets into it. With the
// groups "key" and "val" of "key=val", "\2-\1" gives "val-key".
std::string CSearchPattern::ExpandReplacement(
    std::string_view replacement, std::string_view line, const CLineMatch& match) const
{
    if (!IsRegex())
        return std::string(replacement);
    std::string out;
    out.reserve(replacement.size());
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char ch = replacement[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (ch != '\\' || i + 1 == replacement.size()) {
            out.push_back(ch);
            continue;
        }
        const char next = replacement[i + 1];
        if (next >= '0' && next <= '9') {
            // One digit is read, so "\12" means group 1 followed by the character 2.
            const int g = next - '0';
            const int s = match.groups[static_cast<size_t>(2 * g)];
            const int e = match.groups[static_cast<size_t>(2 * g + 1)];
            // An unset group has -1 here and adds nothing.
            if (s >= 0 && e >= s && e <= static_cast<int>(line.size()))
                out.append(line.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
            ++i;
        } else if (next == '\\') {
            out.push_back('\\');
            ++i;
        } else {
            // An unknown escape stays whole: the backslash is copied now and the character after
            // it in the next round, so "\n" remains two characters.
            out.push_back(ch);
        }
    }
    return out;
}

} // namespace corla
