#include "text/HugeSource.h"

#include "platform/Assert.h"
#include "platform/FileSystem.h"
#include "text/LineReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace corla {

namespace {

// The bytes of one block as a file, so that the block splits into lines by the line reader's
// own rules, exactly as the index was built.
class CBytesFile : public CFileSystem
{
public:
    explicit CBytesFile(std::string_view bytes)
        : m_bytes(bytes)
    { }
    long Read(int, char* data, std::size_t n) override
    {
        n = std::min(n, m_bytes.size() - m_pos);
        if (n > 0)
            std::memcpy(data, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<long>(n);
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

} // namespace

CHugeSource::CHugeSource(CFileSystem& fs, int fd, bool twoByteLineEnds, std::size_t cacheBytes)
    : m_fs(fs)
    , m_fd(fd)
    , m_twoByte(twoByteLineEnds)
    , m_cacheBytes(cacheBytes)
{ }

// What a growth being indexed keeps between calls.
struct CHugeSource::CGrowth
{
    // The file from `at` on through ReadAt, so that the lines split by the line reader itself.
    class CFrom : public CFileSystem
    {
    public:
        CFrom(CFileSystem& fs, std::uint64_t at)
            : m_fs(fs)
            , m_at(at)
        { }
        long Read(int fd, char* data, std::size_t n) override
        {
            const long got = m_fs.ReadAt(fd, data, n, m_at);
            if (got > 0)
                m_at += static_cast<std::uint64_t>(got);
            return got;
        }

    private:
        CFileSystem& m_fs;
        std::uint64_t m_at;
    };

    CGrowth(CFileSystem& fs, int fd, bool twoByte, std::uint64_t from)
        : file(fs, from)
        , reader(file, fd, twoByte, kReadBlock, kMaxLine)
        , base(from)
    { }

    static constexpr std::size_t kReadBlock = std::size_t(256) << 10;

    CFrom file;
    CLineReader reader;
    std::uint64_t base; // where the reader started: the start of the index's last line
    std::int64_t lines = 0; // the index line of the next line read
    std::uint64_t oldEnd = 0; // the index's end when the growth began
    bool first = true;
    bool firstPublish = true;
};

CHugeSource::~CHugeSource()
{
    if (m_fd >= 0)
        m_fs.Close(m_fd);
}

void CHugeSource::NoteBlockStart(std::int64_t block, std::uint64_t offset)
{
    const std::int64_t noted = m_blocks.load(std::memory_order_relaxed);
    CORLA_ASSERT(block == noted, return );
    const auto chunk = static_cast<std::size_t>(block) / kChunkBlocks;
    CORLA_ASSERT(chunk < kMaxChunks, return );
    if (!m_chunks[chunk])
        m_chunks[chunk] = std::make_unique_for_overwrite<std::uint64_t[]>(kChunkBlocks);
    m_chunks[chunk][static_cast<std::size_t>(block) % kChunkBlocks] = offset;
    m_blocks.store(block + 1, std::memory_order_release);
}

void CHugeSource::SetStored(std::int64_t lines, std::uint64_t end)
{
    // The end first: a reader that sees the count finds an end at least as far.
    m_storedEnd.store(end, std::memory_order_release);
    m_storedLines.store(lines, std::memory_order_release);
}

std::uint64_t CHugeSource::BlockStart(std::int64_t block) const
{
    const auto b = static_cast<std::size_t>(block);
    return m_chunks[b / kChunkBlocks][b % kChunkBlocks];
}

void CHugeSource::DropCache()
{
    std::lock_guard guard(m_cacheLock);
    m_cache.clear();
    m_cached.clear();
    m_cachedBytes = 0;
}

namespace {

constexpr std::size_t kFingerprintBytes = 4096;

std::string ReadExactly(CFileSystem& fs, int fd, std::uint64_t at, std::size_t n)
{
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const long r = fs.ReadAt(fd, bytes.data() + got, n - got, at + got);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

void CHugeSource::TakeFingerprint()
{
    const std::uint64_t end = StoredEnd();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end, kFingerprintBytes));
    std::string head = ReadExactly(m_fs, m_fd, 0, n);
    std::string tail = ReadExactly(m_fs, m_fd, end - n, n);
    std::lock_guard guard(m_fingerprintLock);
    m_head = std::move(head);
    m_tail = std::move(tail);
    m_tailAt = end - n;
    m_fingerprinted = true;
}

bool CHugeSource::CheckUnchanged()
{
    if (m_lost)
        return false;
    const std::uint64_t end = StoredEnd();
    struct stat st
    { };
    bool same = ::fstat(m_fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= end;
    if (same) {
        std::lock_guard guard(m_fingerprintLock);
        if (m_fingerprinted) {
            same = ReadExactly(m_fs, m_fd, 0, m_head.size()) == m_head
                && ReadExactly(m_fs, m_fd, m_tailAt, m_tail.size()) == m_tail;
        }
    }
    if (!same) {
        m_lost = true;
        m_readFailed = true;
    }
    return same;
}

void CHugeSource::Decode(std::int64_t block, CDecoded& out)
{
    out.block = block;
    out.bytes.clear();
    out.lines.clear();
    const std::int64_t lines = StoredLines();
    const std::uint64_t storedEnd = StoredEnd();
    const std::int64_t noted = m_blocks.load(std::memory_order_acquire);
    if (block >= noted)
        return;
    const std::uint64_t from = BlockStart(block);
    const std::uint64_t to = block + 1 < noted ? BlockStart(block + 1) : storedEnd;
    if (to <= from)
        return;
    out.bytes.resize(static_cast<std::size_t>(to - from));
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        const long n =
            m_fs.ReadAt(m_fd, out.bytes.data() + got, out.bytes.size() - got, from + got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < out.bytes.size() || m_lost) {
        // Cut short by another program: the block's lines read as empty, never as other bytes.
        m_readFailed = true;
        out.bytes.clear();
        const std::int64_t inBlock =
            std::min<std::int64_t>(kBlockLines, lines - block * kBlockLines);
        out.lines.resize(static_cast<std::size_t>(std::max<std::int64_t>(inBlock, 0)));
        return;
    }
    SplitBlock(out.bytes, m_twoByte, out.lines);
}

void CHugeSource::SplitBlock(
    std::string_view bytes, bool twoByteLineEnds, std::vector<CLineSpan>& out)
{
    out.clear();
    CBytesFile file(bytes);
    CLineReader reader(file, 0, twoByteLineEnds, std::max<std::size_t>(bytes.size(), 1), kMaxLine);
    std::string_view line;
    LineEnd end = LineEnd::None;
    std::uint64_t at = 0;
    // The reader's lines are copies of the block's bytes at the same offsets.
    while (out.size() < kBlockLines && reader.Next(line, end)) {
        CLineSpan d;
        d.start = static_cast<std::uint32_t>(at);
        d.length = static_cast<std::uint32_t>(line.size());
        d.end = end;
        out.push_back(d);
        at = reader.BytesRead();
    }
}

long CHugeSource::ReadAt(char* data, std::size_t n, std::uint64_t offset) const
{
    return m_fs.ReadAt(m_fd, data, n, offset);
}

const CHugeSource::CDecoded& CHugeSource::Block(std::int64_t block, std::int64_t needLine)
{
    const auto found = m_cached.find(block);
    if (found != m_cached.end()) {
        CDecoded& d = *found->second;
        if (static_cast<std::int64_t>(d.lines.size()) > needLine) {
            d.read = m_read;
            m_cache.splice(m_cache.begin(), m_cache, found->second);
            return d;
        }
        // The last block of a growing index: decoded again with its new lines.
        m_cachedBytes -= d.bytes.size();
        m_cache.erase(found->second);
        m_cached.erase(found);
    }
    Evict();
    m_cache.emplace_front();
    CDecoded& d = m_cache.front();
    Decode(block, d);
    d.read = m_read;
    m_cached[block] = m_cache.begin();
    m_cachedBytes += d.bytes.size();
    return d;
}

void CHugeSource::Evict()
{
    // Blocks of the present read stay: their bytes are in the caller's hands.
    while (m_cachedBytes > m_cacheBytes && !m_cache.empty() && m_cache.back().read != m_read) {
        m_cachedBytes -= m_cache.back().bytes.size();
        m_cached.erase(m_cache.back().block);
        m_cache.pop_back();
    }
}

CHugeSource::CLine CHugeSource::Read(std::int64_t line, bool newRead)
{
    std::lock_guard guard(m_cacheLock);
    if (newRead)
        ++m_read;
    if (line < 0 || line >= StoredLines())
        return {};
    const std::int64_t block = line / kBlockLines;
    const std::int64_t in = line % kBlockLines;
    if (m_lost && !m_lostDropped) {
        m_cache.clear(); // bytes of a file that is no longer the text's
        m_cached.clear();
        m_cachedBytes = 0;
        m_lostDropped = true;
    }
    const CDecoded& d = Block(block, in);
    if (in >= static_cast<std::int64_t>(d.lines.size()))
        return {};
    const CDecodedLine& l = d.lines[static_cast<std::size_t>(in)];
    if (d.bytes.empty())
        return {{}, l.end};
    return {std::string_view(d.bytes.data() + l.start, l.length), l.end};
}

std::uint64_t CHugeSource::LineStart(std::int64_t line)
{
    std::lock_guard guard(m_cacheLock);
    if (line >= StoredLines())
        return StoredEnd();
    const std::int64_t block = line / kBlockLines;
    const std::int64_t in = line % kBlockLines;
    if (in == 0)
        return BlockStart(block);
    const CDecoded& d = Block(block, in);
    if (in >= static_cast<std::int64_t>(d.lines.size()) || d.bytes.empty())
        return BlockStart(block);
    return BlockStart(block) + d.lines[static_cast<std::size_t>(in)].start;
}

CHugeSource::CReader::CReader() = default;
CHugeSource::CReader::~CReader() = default;

void CHugeSource::CReader::Bind(const std::shared_ptr<CHugeSource>& source)
{
    if (source != m_source) {
        m_source = source;
        m_used = 0;
        m_held = 0;
    }
}

void CHugeSource::CReader::NewRead()
{
    m_used = 0;
    m_held = 0;
}

CHugeSource::CLine CHugeSource::CReader::Read(std::int64_t line)
{
    if (!m_source || line < 0 || line >= m_source->StoredLines())
        return {};
    const std::int64_t block = line / kBlockLines;
    const std::int64_t in = line % kBlockLines;
    CDecoded* d = nullptr;
    // A read walks forward, so its block is the last one taken or a new one.
    if (m_used > 0 && m_blocks[m_used - 1]->block == block
        && static_cast<std::int64_t>(m_blocks[m_used - 1]->lines.size()) > in) {
        d = m_blocks[m_used - 1].get();
    } else {
        for (std::size_t i = 0; i + 1 < m_used && d == nullptr; ++i) {
            if (m_blocks[i]->block == block
                && static_cast<std::int64_t>(m_blocks[i]->lines.size()) > in)
                d = m_blocks[i].get();
        }
    }
    if (d == nullptr) {
        if (m_used == m_blocks.size())
            m_blocks.push_back(std::make_unique<CDecoded>());
        d = m_blocks[m_used++].get();
        m_source->Decode(block, *d);
        m_held += d->bytes.size();
    }
    if (in >= static_cast<std::int64_t>(d->lines.size()))
        return {};
    const CDecodedLine& l = d->lines[static_cast<std::size_t>(in)];
    if (d->bytes.empty())
        return {{}, l.end};
    return {std::string_view(d->bytes.data() + l.start, l.length), l.end};
}

bool CHugeSource::Grew()
{
    if (m_growth)
        return true;
    struct stat st
    { };
    return !m_lost && ::fstat(m_fd, &st) == 0
        && static_cast<std::uint64_t>(st.st_size) > StoredEnd();
}

CHugeSource::Growth CHugeSource::IndexGrowth(std::size_t maxBytes, bool mayContinue)
{
    constexpr std::int64_t kMaxLines = INT_MAX - 1; // as a load: no int index holds more
    if (!m_growth) {
        if (!Grew())
            return Growth::Done;
        const std::int64_t lines = StoredLines();
        const std::int64_t from = std::max<std::int64_t>(lines - 1, 0);
        const std::uint64_t at = lines > 0 ? LineStart(from) : 0;
        m_growth = std::make_unique<CGrowth>(m_fs, m_fd, m_twoByte, at);
        m_growth->lines = from;
        m_growth->oldEnd = StoredEnd();
    }
    CGrowth& g = *m_growth;
    const std::uint64_t sliceFrom = g.base + g.reader.BytesRead();
    const auto publish = [&](std::uint64_t end) {
        if (g.lines < StoredLines())
            return; // not even the last line came back (a failed read): the index stays
        if (g.firstPublish) {
            // The last line's block was decoded with what the line was before.
            g.firstPublish = false;
            std::lock_guard guard(m_cacheLock);
            const std::int64_t block = std::max<std::int64_t>(StoredLines() - 1, 0) / kBlockLines;
            if (const auto it = m_cached.find(block); it != m_cached.end()) {
                m_cachedBytes -= it->second->bytes.size();
                m_cache.erase(it->second);
                m_cached.erase(it);
            }
        }
        SetStored(g.lines, end);
    };
    std::string_view line;
    LineEnd end = LineEnd::None;
    while (g.lines < kMaxLines) {
        const std::uint64_t start = g.base + g.reader.BytesRead();
        if (!g.reader.Next(line, end))
            break;
        const std::uint64_t next = g.base + g.reader.BytesRead();
        if (g.first) {
            g.first = false;
            // The same bytes over the same range make the same line with the same line end.
            if (next != g.oldEnd && !mayContinue && g.lines < StoredLines()) {
                m_growth.reset();
                return Growth::Refused;
            }
        }
        const std::int64_t block = g.lines / kBlockLines;
        if (g.lines % kBlockLines == 0 && block == m_blocks.load(std::memory_order_relaxed))
            NoteBlockStart(block, start);
        ++g.lines;
        if (next - sliceFrom >= maxBytes) {
            publish(next);
            return Growth::More;
        }
    }
    publish(g.base + g.reader.BytesRead());
    m_growth.reset();
    TakeFingerprint();
    return Growth::Done;
}

std::uint64_t CHugeSource::LineEndOffset(std::int64_t line)
{
    return LineStart(line + 1);
}

} // namespace corla
