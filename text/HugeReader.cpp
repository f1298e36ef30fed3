#include "text/HugeReader.h"

#include <algorithm>

namespace corla {

CHugeReader::CHugeReader(std::shared_ptr<CHugeSource> source)
    : m_source(std::move(source))
{ }

std::uint64_t CHugeReader::BlockEnd(std::int64_t block, std::int64_t noted) const
{
    return block + 1 < noted ? m_source->BlockStart(block + 1) : m_source->StoredEnd();
}

bool CHugeReader::ReadExactly(std::string& into, std::uint64_t from, std::uint64_t to)
{
    into.resize(static_cast<std::size_t>(to - from));
    std::size_t got = 0;
    while (got < into.size()) {
        const long n = m_source->ReadAt(into.data() + got, into.size() - got, from + got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got == into.size() && !m_source->Lost();
}

int CHugeReader::ReadLines(std::int64_t line, int count, std::string_view* out)
{
    constexpr std::int64_t kLines = CHugeSource::kBlockLines;
    const std::int64_t stored = m_source->StoredLines();
    if (line < 0 || line >= stored || count <= 0)
        return 0;
    count = static_cast<int>(std::min<std::int64_t>(count, stored - line));
    const std::int64_t first = line / kLines;
    const std::int64_t last = (line + count - 1) / kLines;
    // The last block of a growing index is read again once it holds more lines.
    auto holds = [&](const CRange& r) {
        const auto held = static_cast<std::int64_t>(r.lines.size());
        return r.firstBlock >= 0 && first >= r.firstBlock
            && last<r.firstBlock
                   + held&& static_cast<std::int64_t>(
                       r.lines[static_cast<std::size_t>(last - r.firstBlock)].size())>(
                   line + count - 1)
            % kLines;
    };
    CRange* range = nullptr;
    for (CRange& r : m_ranges) {
        if (holds(r))
            range = &r;
    }
    if (range == nullptr) {
        range = &m_ranges[0];
        for (CRange& r : m_ranges) {
            if (r.used < range->used)
                range = &r;
        }
        const std::int64_t noted = m_source->NotedBlocks();
        if (last >= noted)
            return 0;
        const std::uint64_t from = m_source->BlockStart(first);
        const std::uint64_t to = BlockEnd(last, noted);
        CRange& r = *range;
        r.firstBlock = first;
        r.lines.resize(static_cast<std::size_t>(last - first + 1));
        r.blockStarts.resize(r.lines.size() + 1);
        const bool whole = to > from && ReadExactly(r.bytes, from, to);
        for (std::int64_t b = first; b <= last; ++b) {
            const auto k = static_cast<std::size_t>(b - first);
            const std::uint64_t start = m_source->BlockStart(b) - from;
            const std::uint64_t end = BlockEnd(b, noted) - from;
            r.blockStarts[k] = start;
            r.blockStarts[k + 1] = end;
            auto& spans = r.lines[k];
            if (whole) {
                CHugeSource::SplitBlock(
                    std::string_view(r.bytes).substr(
                        static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                    m_source->TwoByteLineEnds(), spans);
            } else {
                // Cut short: the lines read as empty, never as other bytes.
                spans.assign(static_cast<std::size_t>(std::min(kLines, stored - b * kLines)), {});
            }
        }
        if (!whole)
            r.bytes.clear();
    }
    range->used = ++m_uses;
    const CRange& r = *range;
    for (int i = 0; i < count; ++i) {
        const std::int64_t l = line + i;
        const auto k = static_cast<std::size_t>(l / kLines - r.firstBlock);
        const auto& spans = r.lines[k];
        const auto in = static_cast<std::size_t>(l % kLines);
        if (in >= spans.size() || r.bytes.empty()) {
            out[i] = {};
            continue;
        }
        const CHugeSource::CLineSpan& s = spans[in];
        out[i] = std::string_view(r.bytes).substr(
            static_cast<std::size_t>(r.blockStarts[k]) + s.start, s.length);
    }
    return count;
}

std::string_view CHugeReader::ReadRaw(
    std::int64_t block, std::int64_t endBlock, std::size_t bytes, std::int64_t& blocks)
{
    blocks = 0;
    const std::int64_t noted = m_source->NotedBlocks();
    if (block < 0 || block >= std::min(noted, endBlock))
        return {};
    const std::uint64_t from = m_source->BlockStart(block);
    // The last block whose end stays within `bytes` of the start, at least `block` itself.
    std::int64_t lo = block;
    std::int64_t hi = std::min(noted, endBlock) - 1;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (BlockEnd(mid, noted) - from <= bytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    blocks = lo - block + 1;
    const std::uint64_t to = BlockEnd(lo, noted);
    if (to <= from || !ReadExactly(m_raw, from, to))
        return {};
    return m_raw;
}

} // namespace corla
