#include "text/LineReader.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

namespace {

#if defined(__SSE2__)
// The first carriage return or line feed in [from, end), or end: one pass over the bytes, 16 at
// a time, for both bytes together.
std::size_t FindCrOrLf(const char* base, std::size_t from, std::size_t end)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t i = from;
    for (; i + 16 <= end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
    for (; i < end; ++i) {
        if (base[i] == '\r' || base[i] == '\n')
            return i;
    }
    return end;
}
#endif

bool IsLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

std::size_t FindLineEndByte(const char* base, std::size_t from, std::size_t end)
{
#if defined(__SSE2__)
    return FindCrOrLf(base, from, end);
#else
    for (std::size_t i = from; i < end; ++i) {
        if (IsLineEndByte(base[i]))
            return i;
    }
    return end;
#endif
}

std::size_t LastLineStart(const char* bytes, std::size_t n, std::size_t from, bool twoByteLineEnds)
{
    const std::size_t stop = from > 0 ? from - 1 : 0;
    for (std::size_t q = n; q > stop;) {
        --q;
        // A line-end byte after a byte of text, or at the start, surely ends a line; one after
        // another line-end byte may be its partner.
        if (!IsLineEndByte(bytes[q]) || (q > 0 && IsLineEndByte(bytes[q - 1])))
            continue;
        std::size_t start = q + 1;
        if (twoByteLineEnds) {
            if (start == n)
                continue; // its partner may be the next byte of the file
            if (IsLineEndByte(bytes[start]) && bytes[start] != bytes[q])
                ++start;
        }
        // The empty lines after it, as far as their ends are known.
        while (start < n && IsLineEndByte(bytes[start])) {
            if (!twoByteLineEnds) {
                ++start;
                continue;
            }
            if (start + 1 == n)
                break;
            start += IsLineEndByte(bytes[start + 1]) && bytes[start + 1] != bytes[start] ? 2 : 1;
        }
        return start;
    }
    return 0;
}

// Blocks read by a thread of their own, handed to the reader by swapping buffers, so that no
// byte is copied twice.
struct CLineReader::CReadAhead
{
    static constexpr std::size_t kDepth = 4; // blocks read ahead at most

    struct CFilled
    {
        std::vector<char> bytes;
        std::size_t size = 0;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<CFilled> filled;
    std::vector<std::vector<char>> spare;
    bool ended = false; // end of the file or a failed read
    bool failed = false;
    int failedErrno = 0;
    std::exception_ptr error; // what a read threw, thrown again by Take on the reader's thread
    bool stop = false;
    std::thread thread;

    CReadAhead(CFileSystem& fs, int fd, std::size_t blockSize)
    {
        for (std::size_t i = 0; i < kDepth; ++i)
            spare.emplace_back(blockSize);
        thread = std::thread([this, &fs, fd] { Run(fs, fd); });
    }
    ~CReadAhead()
    {
        {
            std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }

    void Run(CFileSystem& fs, int fd)
    {
        for (;;) {
            std::vector<char> block;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stop || !spare.empty(); });
                if (stop)
                    return;
                block = std::move(spare.back());
                spare.pop_back();
            }
            long got = -1;
            int readErrno = 0;
            try {
                got = fs.Read(fd, block.data(), block.size());
                readErrno = errno;
            } catch (...) {
                // This thread's one way out: the reader meets the exception after the blocks
                // read before it.
                std::lock_guard guard(lock);
                ended = true;
                failed = true;
                error = std::current_exception();
                changed.notify_all();
                return;
            }
            {
                std::lock_guard guard(lock);
                if (got <= 0) {
                    ended = true;
                    failed = got < 0;
                    failedErrno = got < 0 ? readErrno : 0;
                } else {
                    filled.push_back({std::move(block), static_cast<std::size_t>(got)});
                }
            }
            changed.notify_all();
            if (got <= 0)
                return;
        }
    }

    // Swaps the next filled block into `block`; its size, 0 at the end, -1 after a failure.
    long Take(std::vector<char>& block)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return !filled.empty() || ended || stop; });
        if (filled.empty()) {
            if (error)
                std::rethrow_exception(std::exchange(error, nullptr));
            if (failed)
                errno = failedErrno;
            return failed ? -1 : 0;
        }
        std::swap(block, filled.front().bytes);
        const std::size_t size = filled.front().size;
        spare.push_back(std::move(filled.front().bytes));
        filled.pop_front();
        guard.unlock();
        changed.notify_all();
        return static_cast<long>(size);
    }
};

CLineReader::CLineReader(CFileSystem& fs, int fd, bool twoByteLineEnds, std::size_t blockSize,
    std::size_t maxLine, bool readAhead)
    : m_fs(fs)
    , m_fd(fd)
    , m_twoByte(twoByteLineEnds)
    , m_maxLine(std::max<std::size_t>(maxLine, 1))
    , m_block(std::max<std::size_t>(blockSize, 1))
{
    if (readAhead) {
        try {
            m_ahead = std::make_unique<CReadAhead>(fs, fd, m_block.size());
        } catch (const std::system_error&) {
            m_ahead.reset(); // no thread to be had: read on this one
        }
    }
}

CLineReader::~CLineReader()
{
    StopReading();
}

void CLineReader::StopReading()
{
    m_ahead.reset();
    m_eof = true;
}

bool CLineReader::Fill()
{
    const long got =
        m_ahead ? m_ahead->Take(m_block) : m_fs.Read(m_fd, m_block.data(), m_block.size());
    if (got < 0) {
        m_failed = true;
        m_error = errno;
        m_eof = true;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_pos = 0;
    m_end = static_cast<std::size_t>(got);
    m_filled += static_cast<std::uint64_t>(got);
    m_scanned = false;
    return true;
}

std::size_t CLineReader::FindLineEnd()
{
#if defined(__SSE2__)
    return FindLineEndByte(m_block.data(), m_pos, m_end);
#else
    // Both bytes are searched separately with memchr and each hit is remembered until the
    // reader passes it, so that every byte is scanned at most twice however the ends mix.
    const char* base = m_block.data();
    if (!m_scanned || m_crAt < m_pos) {
        const void* hit = std::memchr(base + m_pos, '\r', m_end - m_pos);
        m_crAt = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : m_end;
    }
    if (!m_scanned || m_lfAt < m_pos) {
        const void* hit = std::memchr(base + m_pos, '\n', m_end - m_pos);
        m_lfAt = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : m_end;
    }
    m_scanned = true;
    return std::min(m_crAt, m_lfAt);
#endif
}

bool CLineReader::Next(std::string_view& line)
{
    LineEnd end = LineEnd::None;
    return Next(line, end);
}

bool CLineReader::Next(std::string_view& line, LineEnd& end)
{
    m_carry.clear();
    end = LineEnd::None;
    bool inLine = false;
    for (;;) {
        if (m_pos == m_end && !m_eof)
            Fill();
        if (m_pos == m_end) {
            // End of the file: a started line is the last one; after a line end there is none.
            if (!inLine)
                return false;
            line = m_carry;
            return true;
        }
        const char* base = m_block.data();
        const std::size_t lineEnd = FindLineEnd();
        const std::size_t room = m_maxLine - m_carry.size();
        if (lineEnd - m_pos > room) {
            // Longer than any line record can hold: hand out what fits, the rest follows as the
            // next line.
            m_carry.append(base + m_pos, room);
            m_pos += room;
            line = m_carry;
            return true;
        }
        if (lineEnd == m_end) {
            m_carry.append(base + m_pos, m_end - m_pos);
            m_pos = m_end;
            inLine = true;
            continue;
        }
        if (inLine) {
            m_carry.append(base + m_pos, lineEnd - m_pos);
            line = m_carry;
        } else {
            line = std::string_view(base + m_pos, lineEnd - m_pos);
        }
        const char endByte = base[lineEnd];
        end = endByte == '\r' ? LineEnd::Cr : LineEnd::Lf;
        m_pos = lineEnd + 1;
        if (!m_twoByte)
            return true;
        if (m_pos == m_end && !m_eof) {
            // The partner may open the next block, which replaces this one: the line moves to
            // the carry first (rare, once a block at most).
            if (!inLine) {
                m_carry.assign(line.data(), line.size());
                line = m_carry;
            }
            Fill();
        }
        if (m_pos < m_end) {
            const char next = m_block[m_pos];
            if ((next == '\r' || next == '\n') && next != endByte) {
                ++m_pos;
                end = endByte == '\r' ? LineEnd::CrLf : LineEnd::LfCr;
            }
        }
        return true;
    }
}

} // namespace corla
