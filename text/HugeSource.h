#pragma once

#include "text/TextTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corla {

class CFileSystem;

/// The lines of a file that is not held in memory (a huge file): an index of one byte offset
/// per block of kBlockLines lines, and the lines read on demand with pread through a bounded
/// cache of decoded blocks. Never a memory mapping, so that a file cut short by another program
/// gives a short read (the lines then read as empty and ReadFailed() turns true), never a
/// signal.
///
/// The loader's thread builds the index (NoteBlockStart, SetStored) while the UI thread reads
/// the lines stored so far through Read and the cache, which are for one thread (the
/// buffer's). Another thread reads through a CReader of its own.
class CHugeSource
{
public:
    static constexpr int kBlockLines = 64;
    /// Lines longer than this are handed out in pieces of this length, each a line without a
    /// line end (saving joins them again), so that a block stays small enough to read at once.
    static constexpr std::size_t kMaxLine = std::size_t(1) << 20;
    static constexpr std::size_t kDefaultCacheBytes = std::size_t(64) << 20;

    /// Takes the open descriptor `fd` (closed by the destructor). `twoByteLineEnds` as the line
    /// reader has it.
    CHugeSource(
        CFileSystem& fs, int fd, bool twoByteLineEnds, std::size_t cacheBytes = kDefaultCacheBytes);
    ~CHugeSource();
    CHugeSource(const CHugeSource&) = delete;
    CHugeSource& operator=(const CHugeSource&) = delete;

    int Fd() const { return m_fd; }
    bool TwoByteLineEnds() const { return m_twoByte; }

    // The indexing thread.

    /// Line `block * kBlockLines` starts at `offset`; blocks come in order.
    void NoteBlockStart(std::int64_t block, std::uint64_t offset);
    /// The first `lines` lines are indexed and end at byte `end` (line end included).
    void SetStored(std::int64_t lines, std::uint64_t end);

    // Any thread.

    std::int64_t StoredLines() const { return m_storedLines.load(std::memory_order_acquire); }
    std::uint64_t StoredEnd() const { return m_storedEnd.load(std::memory_order_acquire); }
    /// Blocks whose start is noted, and the byte offset of one of them (below NotedBlocks()).
    std::int64_t NotedBlocks() const { return m_blocks.load(std::memory_order_acquire); }
    std::uint64_t BlockStart(std::int64_t block) const;
    /// A pread of the file, for a reader of its own (CHugeReader).
    long ReadAt(char* data, std::size_t n, std::uint64_t offset) const;

    /// One line of a block's bytes: its place in them and its line end.
    struct CLineSpan
    {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        LineEnd end = LineEnd::None;
    };
    /// Splits the bytes of one block into at most kBlockLines lines by the line reader's rules,
    /// exactly as the index was built.
    static void SplitBlock(
        std::string_view bytes, bool twoByteLineEnds, std::vector<CLineSpan>& out);

    // The reading thread.

    struct CLine
    {
        std::string_view bytes;
        LineEnd end = LineEnd::None;
    };
    /// Line `line` (below StoredLines()). The bytes stay valid until the next Read with
    /// `newRead` (a read of several lines at once passes false for all but its first).
    CLine Read(std::int64_t line, bool newRead = true);
    /// The byte offsets of line `line`'s start and of the end of its line end.
    std::uint64_t LineStart(std::int64_t line);
    std::uint64_t LineEndOffset(std::int64_t line);
    /// True once a read came back short or failed (the file was cut or became unreadable).
    bool ReadFailed() const { return m_readFailed.load(); }
    /// Forgets the cached blocks (the file grew or was rewritten).
    void DropCache();
    /// Remembers the first and the last bytes of the indexed part (once the index is done).
    void TakeFingerprint();
    /// Compares the file with what the index was built from (any thread): once it is shorter
    /// than the indexed part or those bytes differ, the lines are lost for good, read as empty
    /// and ReadFailed() is true, so that no screen shows and no save writes bytes of another
    /// text. A file replaced by a rename stays what it was: its descriptor still reads it.
    bool CheckUnchanged();
    bool Lost() const { return m_lost.load(); }

    // The reading thread, once the load has ended: a file that grows (a log being written).

    enum class Growth
    {
        Done, // the index reaches the end of the file (or a read failed: the lines before stay)
        More, // the call's share is indexed; the rest waits for the next call
        Refused, // the growth continues the last line, which `mayContinue` did not allow
    };
    /// Indexes what the file gained past the index, at most about `maxBytes` per call. The
    /// last line is read again from its start, since the bytes that follow may continue it or
    /// complete its line end, so that the lines come out exactly as a load of the whole file
    /// splits them. Without `mayContinue` a growth that changes the last line is refused and
    /// nothing is indexed. The indexed part's fingerprint follows at the end.
    Growth IndexGrowth(std::size_t maxBytes, bool mayContinue);
    /// The file is longer than the index, or a growth is being indexed.
    bool Grew();

private:
    struct CDecoded;

public:
    /// Reads lines on a thread other than the buffer's: its own preads into blocks of its own,
    /// never the cache. The blocks of one read are kept until the next; so a read of many
    /// lines holds their blocks' bytes (the caller bounds it). One thread uses a reader.
    class CReader
    {
    public:
        CReader();
        ~CReader();
        CReader(const CReader&) = delete;
        CReader& operator=(const CReader&) = delete;

        /// The source it reads (the reader keeps it open); another one forgets the blocks.
        void Bind(const std::shared_ptr<CHugeSource>& source);
        /// Begins a read: the lines read before are no longer valid.
        void NewRead();
        /// Line `line` (below the source's StoredLines()), valid until the next NewRead.
        CLine Read(std::int64_t line);
        /// Bytes held by the blocks of the present read.
        std::size_t HeldBytes() const { return m_held; }

    private:
        std::shared_ptr<CHugeSource> m_source;
        std::vector<std::unique_ptr<CDecoded>> m_blocks; // of the present read, in use first
        std::size_t m_used = 0;
        std::size_t m_held = 0;
    };

private:
    static constexpr std::size_t kChunkBlocks = std::size_t(1) << 16;
    static constexpr std::size_t kMaxChunks =
        (std::size_t(1) << 31) / kBlockLines / kChunkBlocks + 2;

    using CDecodedLine = CLineSpan;
    struct CDecoded
    {
        std::int64_t block = 0;
        std::uint64_t read = 0; // the read that last used it
        std::string bytes;
        std::vector<CDecodedLine> lines;
    };

    struct CGrowth;

    const CDecoded& Block(std::int64_t block, std::int64_t needLine);
    /// Reads and splits a block; for any thread (it touches no cache).
    void Decode(std::int64_t block, CDecoded& out);
    void Evict();

    CFileSystem& m_fs;
    int m_fd;
    bool m_twoByte;
    std::size_t m_cacheBytes;

    std::unique_ptr<std::uint64_t[]> m_chunks[kMaxChunks];
    std::atomic<std::int64_t> m_blocks {0}; // block starts noted
    std::atomic<std::int64_t> m_storedLines {0};
    std::atomic<std::uint64_t> m_storedEnd {0};
    std::atomic<bool> m_readFailed {false};
    std::atomic<bool> m_lost {false};
    std::mutex m_fingerprintLock;
    std::string m_head; // the indexed part's first and last bytes
    std::string m_tail;
    std::uint64_t m_tailAt = 0;
    bool m_fingerprinted = false;
    std::unique_ptr<CGrowth> m_growth; // the growth being indexed (reading thread)
    bool m_lostDropped = false; // the cache was emptied once the lines were lost (cache lock)

    std::mutex m_cacheLock;
    std::list<CDecoded> m_cache; // most recent first
    std::unordered_map<std::int64_t, std::list<CDecoded>::iterator> m_cached;
    std::size_t m_cachedBytes = 0;
    std::uint64_t m_read = 0;
};

} // namespace corla
