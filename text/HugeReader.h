#pragma once

#include "text/HugeSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// The lines and raw bytes of a huge file for a thread of its own: its own preads into its own
/// buffers, none of the source's shared cache. A short read (a file cut by another program)
/// gives empty lines and empty bytes, as the source's own reads do. One thread at a time.
class CHugeReader
{
public:
    explicit CHugeReader(std::shared_ptr<CHugeSource> source);

    CHugeSource& Source() const { return *m_source; }

    /// Source lines `line`..`line + count - 1` (clamped to the lines indexed) into `out`;
    /// returns how many, 0 outside. Valid until the next ReadLines.
    int ReadLines(std::int64_t line, int count, std::string_view* out);

    /// The raw bytes of whole blocks from `block` on, before `endBlock`: about `bytes` of them
    /// but at least one block; `blocks` receives how many (0 at the end of the index). Empty bytes for blocks
    /// cut short: their lines read as empty.
    /// Valid until the next ReadRaw.
    std::string_view ReadRaw(
        std::int64_t block, std::int64_t endBlock, std::size_t bytes, std::int64_t& blocks);

private:
    // The end of block `block`'s bytes (the next block's start or the indexed end).
    std::uint64_t BlockEnd(std::int64_t block, std::int64_t noted) const;
    bool ReadExactly(std::string& into, std::uint64_t from, std::uint64_t to);

    std::shared_ptr<CHugeSource> m_source;
    // The blocks ReadLines read lately (a search looks at the text's first line, the line it
    // starts from and its batch by turns): their bytes and each one's lines.
    struct CRange
    {
        std::int64_t firstBlock = -1;
        std::uint64_t used = 0;
        std::string bytes;
        std::vector<std::uint64_t> blockStarts; // in `bytes`, one more than the blocks
        std::vector<std::vector<CHugeSource::CLineSpan>> lines;
    };
    static constexpr int kRanges = 4;
    CRange m_ranges[kRanges];
    std::uint64_t m_uses = 0;
    std::string m_raw;
};

} // namespace corla
