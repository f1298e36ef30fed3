#pragma once

#include "text/HugeSource.h"
#include "text/LineArray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace corla {

/// One run of a CLineRuns: `count` lines of the source from line `first` on, or owned lines
/// (`owned`, one record each, freed with the run).
struct CLineRun
{
    std::int64_t first = -1; // source line; -1 for owned lines
    std::int64_t count = 0;
    std::vector<TextLine*> owned;

    bool IsOwned() const { return first < 0; }
};

/// Lines taken out of a CLineRuns (a big deletion keeps them for its undo), or to be put in.
/// Owns the owned lines among them.
class CRunPiece
{
public:
    CRunPiece();
    ~CRunPiece();
    CRunPiece(CRunPiece&&) noexcept;
    CRunPiece& operator=(CRunPiece&&) noexcept;

    std::int64_t LineCount() const;
    bool Empty() const { return LineCount() == 0; }
    /// The runs in order.
    void ForEach(const std::function<void(const CLineRun&)>& visit) const;
    /// Appends a run (taking the owned lines).
    void Append(CLineRun run);

    struct CNode; // the tree's node (LineRuns.cpp)

private:
    friend class CLineRuns;
    explicit CRunPiece(std::unique_ptr<CNode> root);
    std::unique_ptr<CNode> m_root;
};

/// The lines of a huge document: runs of source lines read from the file on demand and runs
/// of lines owned in memory (edited or inserted), in a balanced tree counted by lines, so that
/// finding, inserting and removing lines costs O(log runs). UI thread only.
class CLineRuns
{
public:
    explicit CLineRuns(std::shared_ptr<CHugeSource> source);
    ~CLineRuns();
    CLineRuns(const CLineRuns&) = delete;
    CLineRuns& operator=(const CLineRuns&) = delete;

    CHugeSource& Source() const { return *m_source; }
    const std::shared_ptr<CHugeSource>& SharedSource() const { return m_source; }

    std::int64_t Count() const;
    /// The line at `index`: an owned line's own record, or for a source line a record of this
    /// object's whose text is valid until the next read (see CHugeSource::Read).
    TextLine* At(std::int64_t index, bool newRead = true);
    /// Line `index`'s bytes for another thread: an owned line's own, a source line's through
    /// `reader` (valid until its next NewRead). The runs must not change meanwhile.
    std::string_view Bytes(std::int64_t index, CHugeSource::CReader& reader) const;
    /// True when line `index` is owned.
    bool IsOwned(std::int64_t index) const;
    /// Makes line `index` an owned line (a copy of its bytes and line end); its record after.
    TextLine* Own(std::int64_t index);

    /// Inserts `n` owned lines (taken over) before line `index` (0 <= index <= count).
    void Insert(std::int64_t index, TextLine* const* lines, std::int64_t n);
    /// Inserts `piece` before line `index` and empties it.
    void Insert(std::int64_t index, CRunPiece&& piece);
    /// Takes `n` lines from `index` out.
    CRunPiece Cut(std::int64_t index, std::int64_t n);
    /// Appends `n` source lines from source line `first` on (a load's next block).
    void AppendSource(std::int64_t first, std::int64_t n);
    /// The source lines the runs end with when the last run is one: its end line; else -1.
    std::int64_t SourceTail() const;

    /// Every run in order with the index of its first line.
    void ForEach(const std::function<void(std::int64_t index, const CLineRun&)>& visit) const;
    std::int64_t RunCount() const;
    /// Lines that are owned.
    std::int64_t OwnedCount() const;

private:
    std::shared_ptr<CHugeSource> m_source;
    std::unique_ptr<CRunPiece::CNode> m_root;
    TextLine m_scratch;
};

} // namespace corla
