#include "search/HugeSearchText.h"

#include "search/SearchPattern.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/DisplayCase.h"
#include "text/LineRuns.h"
#include "text/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

namespace {

constexpr std::int64_t kBlockLines = CHugeSource::kBlockLines;

} // namespace

// The needle of the last pattern asked about, in the file's bytes.
struct CHugeSearchText::CNeedle
{
    std::string text; // the pattern it was made for
    unsigned flags = 0;
    bool usable = false; // else the lines are read one by one
    bool never = false; // a byte no file byte can be: nothing is found
    std::vector<std::array<bool, 256>> classes;
    // Two places of the needle whose bytes are scanned for first (the same place twice for a
    // needle of one byte), each with its one or two values.
    std::size_t o1 = 0;
    std::size_t o2 = 0;
    unsigned char a1 = 0, b1 = 0, a2 = 0, b2 = 0;

    // The first place in `bytes` where the needle stands, or npos.
    std::size_t Find(std::string_view bytes) const
    {
        const std::size_t n = classes.size();
        if (never || bytes.size() < n)
            return std::string_view::npos;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t starts = bytes.size() - n + 1; // places a needle may start
        auto fits = [&](std::size_t at) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!classes[i][p[at + i]])
                    return false;
            }
            return true;
        };
        std::size_t at = 0;
#if defined(__SSE2__)
        const __m128i va1 = _mm_set1_epi8(static_cast<char>(a1));
        const __m128i vb1 = _mm_set1_epi8(static_cast<char>(b1));
        const __m128i va2 = _mm_set1_epi8(static_cast<char>(a2));
        const __m128i vb2 = _mm_set1_epi8(static_cast<char>(b2));
        while (at + 16 <= starts) {
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + o1));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + o2));
            const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi8(v1, va1), _mm_cmpeq_epi8(v1, vb1));
            const __m128i m2 = _mm_or_si128(_mm_cmpeq_epi8(v2, va2), _mm_cmpeq_epi8(v2, vb2));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(m1, m2)));
            while (mask != 0) {
                const std::size_t hit = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (fits(hit))
                    return hit;
                mask &= mask - 1;
            }
            at += 16;
        }
#endif
        for (; at < starts; ++at) {
            const unsigned char c1 = p[at + o1];
            const unsigned char c2 = p[at + o2];
            if ((c1 == a1 || c1 == b1) && (c2 == a2 || c2 == b2) && fits(at))
                return at;
        }
        return std::string_view::npos;
    }
};

bool CHugeSearchText::ByteClasses(const CCodePage& cp, std::string_view text, bool fold,
    std::vector<std::array<bool, 256>>& classes)
{
    classes.clear();
    if (cp.GetKind() == CCodePage::Kind::Utf7)
        return false;
    const unsigned char* upper = DisplayUpperTable();
    const unsigned char* toDisplay = cp.ToDisplayTable();
    for (const char c : text) {
        const auto want = static_cast<unsigned char>(c);
        // The display characters that match this one.
        std::vector<unsigned char> alternatives;
        for (int d = 0; d < 256; ++d) {
            if (fold ? upper[d] == want : d == want)
                alternatives.push_back(static_cast<unsigned char>(d));
        }
        if (cp.KeepsLength()) {
            std::array<bool, 256> one {};
            for (int f = 0; f < 256; ++f) {
                const unsigned char d =
                    cp.IsIdentity() ? static_cast<unsigned char>(f) : toDisplay[f];
                one[static_cast<std::size_t>(f)] =
                    std::find(alternatives.begin(), alternatives.end(), d) != alternatives.end();
            }
            classes.push_back(one);
            continue;
        }
        // UTF-8: each alternative's encoding; "?" also stands for every character the display
        // code page lacks and for each invalid byte, which no byte scan can find.
        std::vector<std::string> codes;
        for (const unsigned char d : alternatives) {
            if (d == '?')
                return false;
            const char32_t u = DisplayToUnicode(d);
            if (u == 0xFFFD)
                continue; // never read from UTF-8
            std::string code;
            AppendUtf8(u, code);
            codes.push_back(std::move(code));
        }
        if (codes.empty()) {
            classes.emplace_back(); // nothing matches this character
            continue;
        }
        const std::size_t length = codes.front().size();
        for (const std::string& code : codes) {
            if (code.size() != length)
                return false;
        }
        for (std::size_t j = 0; j < length; ++j) {
            std::array<bool, 256> one {};
            for (const std::string& code : codes)
                one[static_cast<unsigned char>(code[j])] = true;
            classes.push_back(one);
        }
    }
    return !classes.empty();
}

CHugeSearchText::CHugeSearchText(const CCorlaTextBuffer& buffer, std::size_t rawChunk)
    : m_buffer(buffer)
    , m_cp(CCodePage::Get(buffer.GetCodePage()))
    , m_rawChunk(std::max<std::size_t>(rawChunk, 1))
    , m_count(std::min<std::int64_t>(buffer.GetLineCount(), buffer.GetHugeLines()->Count()))
    , m_reader(buffer.GetHugeLines()->SharedSource())
{ }

void CHugeSearchText::CopyRuns() const
{
    // On the search's thread, not the UI's: a text with many edited or marked lines has
    // millions of runs. The lines are held, so only a load's appends may come meanwhile.
    std::call_once(m_runsCopied, [this] {
        const std::unique_lock reading = m_buffer.LockLinesForReading();
        const CLineRuns& runs = *m_buffer.GetHugeLines();
        m_runs.reserve(static_cast<std::size_t>(runs.RunCount()));
        m_owned.reserve(static_cast<std::size_t>(runs.OwnedCount()));
        runs.ForEach([&](std::int64_t index, const CLineRun& run) {
            CRun r;
            r.start = index;
            r.count = run.count;
            r.first = run.first;
            r.owned = m_owned.size();
            if (run.IsOwned())
                m_owned.insert(m_owned.end(), run.owned.begin(), run.owned.end());
            if (r.count > 0)
                m_runs.push_back(r);
        });
    });
}

CHugeSearchText::~CHugeSearchText() = default;

std::size_t CHugeSearchText::RunOf(std::int64_t line) const
{
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), line,
        [](std::int64_t l, const CRun& run) { return l < run.start; });
    return static_cast<std::size_t>(after - m_runs.begin()) - 1;
}

std::string_view CHugeSearchText::LineText(int line) const
{
    if (line < 0 || line >= m_count)
        return {};
    std::string_view text;
    bool oneBlock = false;
    if (line == m_count - 1) {
        // Every search looks at the text's end first: kept, so that it costs no read of its
        // block (and the blocks read last stay).
        if (!m_haveLast) {
            ReadLines(line, 1, &text, oneBlock);
            m_last = text;
            m_haveLast = true;
        }
        return m_last;
    }
    ReadLines(line, 1, &text, oneBlock);
    return text;
}

int CHugeSearchText::ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const
{
    oneBlock = false;
    CopyRuns();
    if (first < 0 || first >= m_count || count <= 0 || m_runs.empty()) {
        out[0] = {};
        return 1;
    }
    const CRun& run = m_runs[RunOf(first)];
    const int n = static_cast<int>(std::min<std::int64_t>(count, run.start + run.count - first));
    int got = 0;
    if (run.first < 0) {
        const std::size_t at = run.owned + static_cast<std::size_t>(first - run.start);
        for (; got < n; ++got) {
            const TextLine* line = m_owned[at + static_cast<std::size_t>(got)];
            out[got] = {line->text, static_cast<std::size_t>(line->length)};
        }
    } else {
        got = m_reader.ReadLines(run.first + (first - run.start), n, out);
        if (got == 0) {
            out[0] = {};
            return 1;
        }
        // Lines of whole blocks read at once lie in order, a line end apart.
        oneBlock = out[0].data() != nullptr;
    }
    if (m_cp.IsIdentity())
        return got;
    oneBlock = true; // the converted texts lie one after another in the scratch
    std::size_t total = 0;
    for (int i = 0; i < got; ++i)
        total += out[i].size();
    if (m_scratch.size() < total)
        m_scratch.resize(std::max(total, 2 * m_scratch.size()));
    char* to = m_scratch.data();
    for (int i = 0; i < got; ++i) {
        const int length = out[i].empty() ? 0 : m_cp.ToDisplay(out[i], to);
        out[i] = {to, static_cast<std::size_t>(length)};
        to += length;
    }
    return got;
}

const CHugeSearchText::CNeedle* CHugeSearchText::NeedleFor(const CSearchPattern& pattern) const
{
    if (m_needle != nullptr && m_needle->text == pattern.Text()
        && m_needle->flags == pattern.Flags())
        return m_needle->usable ? m_needle.get() : nullptr;
    auto needle = std::make_unique<CNeedle>();
    needle->text = pattern.Text();
    needle->flags = pattern.Flags();
    std::string_view text;
    bool fold = false;
    if (pattern.RequiredText(text, fold) && ByteClasses(m_cp, text, fold, needle->classes)) {
        // The two places with the fewest and rarest values; a place of more than two values
        // is never scanned for.
        auto values = [&](std::size_t i, unsigned char& a, unsigned char& b) {
            int count = 0;
            for (int v = 0; v < 256; ++v) {
                if (needle->classes[i][static_cast<std::size_t>(v)]) {
                    (count++ == 0 ? a : b) = static_cast<unsigned char>(v);
                }
            }
            if (count == 1)
                b = a;
            return count;
        };
        auto score = [&](std::size_t i) {
            unsigned char a = 0;
            unsigned char b = 0;
            const int count = values(i, a, b);
            if (count == 0)
                return -1;
            if (count > 2)
                return INT_MAX;
            auto one = [&](unsigned char v) {
                // A lead byte of UTF-8 stands before every letter of its alphabet.
                if (m_cp.GetKind() == CCodePage::Kind::Utf8 && v >= 0xC0)
                    return 150;
                const unsigned char d = m_cp.KeepsLength() ? m_cp.ToDisplayTable()[v] : v;
                return SearchByteCommonness(m_cp.IsIdentity() ? v : d);
            };
            return one(a) + (b != a ? one(b) : 0);
        };
        const std::size_t n = needle->classes.size();
        std::size_t best = n;
        std::size_t second = n;
        for (std::size_t i = 0; i < n; ++i) {
            const int s = score(i);
            if (s < 0) {
                needle->never = true;
                break;
            }
            if (s == INT_MAX)
                continue;
            if (best == n || s < score(best)) {
                second = best;
                best = i;
            } else if (second == n || s < score(second)) {
                second = i;
            }
        }
        needle->usable = needle->never || best < n;
        if (best < n) {
            if (second == n)
                second = best;
            needle->o1 = std::min(best, second);
            needle->o2 = std::max(best, second);
            values(needle->o1, needle->a1, needle->b1);
            values(needle->o2, needle->a2, needle->b2);
        }
    }
    m_needle = std::move(needle);
    return m_needle->usable ? m_needle.get() : nullptr;
}

std::int64_t CHugeSearchText::ScanSource(const CNeedle& needle, std::int64_t from, std::int64_t to,
    std::int64_t& candidateEnd, std::size_t& read) const
{
    candidateEnd = 0;
    const CHugeSource& source = m_reader.Source();
    std::int64_t block = from / kBlockLines;
    const std::int64_t endBlock = (to - 1) / kBlockLines + 1;
    while (block < endBlock) {
        // The chunk read last serves again after a candidate that held no match.
        if (block < m_rawFirst || block >= m_rawFirst + m_rawBlocks) {
            if (read >= 8 * m_rawChunk)
                return std::max(from, block * kBlockLines);
            m_raw = m_reader.ReadRaw(block, endBlock, m_rawChunk, m_rawBlocks);
            m_rawFirst = block;
            if (m_rawBlocks == 0) {
                m_rawFirst = -1;
                return to; // past the index: read as empty
            }
            read += std::max<std::size_t>(m_raw.size(), 1);
        }
        const std::int64_t blocks = std::min(m_rawFirst + m_rawBlocks, endBlock) - block;
        std::string_view raw;
        if (!m_raw.empty()) {
            const std::uint64_t base = source.BlockStart(m_rawFirst);
            const std::uint64_t begin = source.BlockStart(block) - base;
            const std::uint64_t end = block + blocks < m_rawFirst + m_rawBlocks
                ? source.BlockStart(block + blocks) - base
                : m_raw.size();
            raw = m_raw.substr(
                static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
        }
        const std::size_t at = raw.empty() ? std::string_view::npos : needle.Find(raw);
        if (at == std::string_view::npos) {
            block += blocks;
            continue;
        }
        // The block the needle starts in.
        const std::uint64_t base = source.BlockStart(block);
        std::int64_t lo = block;
        std::int64_t hi = block + blocks - 1;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo + 1) / 2;
            if (source.BlockStart(mid) - base <= at)
                lo = mid;
            else
                hi = mid - 1;
        }
        candidateEnd = std::min(to, (lo + 1) * kBlockLines);
        return std::max(from, lo * kBlockLines);
    }
    return to;
}

int CHugeSearchText::SkipLines(int first, int last, const CSearchPattern& pattern, int& span) const
{
    span = INT_MAX;
    CopyRuns();
    const CNeedle* needle = NeedleFor(pattern);
    const std::int64_t limit = std::min<std::int64_t>(std::int64_t(last) + 1, m_count);
    if (needle == nullptr || first < 0 || first >= limit)
        return first;
    std::int64_t line = first;
    std::size_t read = 0;
    while (line < limit) {
        const CRun& run = m_runs[RunOf(line)];
        const std::int64_t runEnd = std::min(run.start + run.count, limit);
        if (run.first < 0) {
            // Owned lines are read: they are few and lie in memory.
            span = static_cast<int>(std::min<std::int64_t>(runEnd - line, INT_MAX));
            return static_cast<int>(line);
        }
        const std::int64_t from = run.first + (line - run.start);
        const std::int64_t to = run.first + (runEnd - run.start);
        std::int64_t candidateEnd = 0;
        const std::int64_t reached = ScanSource(*needle, from, to, candidateEnd, read);
        line = run.start + (reached - run.first);
        if (candidateEnd > 0) {
            span = static_cast<int>(candidateEnd - reached);
            return static_cast<int>(line);
        }
        if (reached < to)
            return static_cast<int>(line); // this call's bytes are spent
    }
    return static_cast<int>(limit);
}

} // namespace corla
