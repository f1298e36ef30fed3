#pragma once

#include "search/SearchTarget.h"
#include "text/HugeReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

class CCodePage;
class CCorlaTextBuffer;
struct TextLine;

/// A huge buffer's lines for a search on a thread of its own: the runs as they are when it first
/// reads (the buffer holds its lines for the search meanwhile), unedited lines
/// read from the file by a reader of its own, owned lines from their records, all in the
/// display code page. A pattern with a text every match holds is looked for in the file's raw
/// bytes first (the text in the file's code page, each character's case variants as byte
/// classes), so that blocks without it are never split into lines. UTF-7 files, and text that
/// a byte scan cannot find exactly ("?" in a UTF-8 or UTF-7 file, where any character the
/// display code page lacks reads as one), go line by line. One thread at a time.
class CHugeSearchText final : public ISearchText
{
public:
    /// `rawChunk`: the raw bytes a scan reads at once (at most eight chunks per SkipLines call).
    explicit CHugeSearchText(const CCorlaTextBuffer& buffer, std::size_t rawChunk = kRawChunk);
    ~CHugeSearchText();
    CHugeSearchText(const CHugeSearchText&) = delete;
    CHugeSearchText& operator=(const CHugeSearchText&) = delete;

    int LineCount() const override { return static_cast<int>(m_count); }
    std::string_view LineText(int line) const override;
    int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const override;
    int SkipLines(int first, int last, const CSearchPattern& pattern, int& span) const override;

    static constexpr std::size_t kRawChunk = std::size_t(8) << 20;

    /// The bytes a search for `text` (display code page, upper-cased when `fold`) looks for in
    /// a file of code page `cp`: per byte the values it may have. False when no byte scan finds
    /// exactly the lines that hold the text.
    static bool ByteClasses(const CCodePage& cp, std::string_view text, bool fold,
        std::vector<std::array<bool, 256>>& classes);

private:
    struct CRun
    {
        std::int64_t start = 0; // its first line in the text
        std::int64_t count = 0;
        std::int64_t first = -1; // source line; -1 for owned lines
        std::size_t owned = 0; // its first line in m_owned
    };
    struct CNeedle;

    void CopyRuns() const;
    std::size_t RunOf(std::int64_t line) const;
    const CNeedle* NeedleFor(const CSearchPattern& pattern) const;
    // The first source line from `from` before `to` whose block holds the needle, with
    // `candidateEnd` the end of the lines to read for it; else `to`, or the first line not
    // looked at once `read` (bytes read by this call) reaches eight chunks (candidateEnd 0).
    std::int64_t ScanSource(const CNeedle& needle, std::int64_t from, std::int64_t to,
        std::int64_t& candidateEnd, std::size_t& read) const;

    const CCorlaTextBuffer& m_buffer;
    const CCodePage& m_cp;
    std::size_t m_rawChunk;
    std::int64_t m_count = 0;
    mutable std::once_flag m_runsCopied;
    mutable std::vector<CRun> m_runs;
    mutable std::vector<const TextLine*> m_owned;
    mutable CHugeReader m_reader;
    mutable std::string m_scratch;
    mutable std::vector<std::string_view> m_views;
    mutable std::unique_ptr<CNeedle> m_needle;
    mutable std::string m_last; // the last line's text, once read
    mutable bool m_haveLast = false;
    // The raw chunk read last: its first block and how many.
    mutable std::string_view m_raw;
    mutable std::int64_t m_rawFirst = -1;
    mutable std::int64_t m_rawBlocks = 0;
};

} // namespace corla
