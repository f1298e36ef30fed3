#pragma once

#include "text/TextTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

class CFileSystem;

/// The first carriage return or line feed in [from, end) of `base`, or `end`.
std::size_t FindLineEndByte(const char* base, std::size_t from, std::size_t end);

/// For a load that splits its file among threads: the last point of the `n` bytes (which begin
/// at a line start, with more of the file after them) at which a line starts by CLineReader's
/// rules, 0 when there is none. Line ends before `from - 1` are not looked at (none was found
/// there before).
std::size_t LastLineStart(const char* bytes, std::size_t n, std::size_t from, bool twoByteLineEnds);

/// CLineReader's lines of `n` bytes that begin at a line start and end at one, or where the file
/// ends: `line(text, end, piece)` for each, `piece` for the pieces of a line longer than
/// `maxLine` but its last; a last line without line end comes with LineEnd::None.
template <class OnLine>
void SplitLines(
    const char* bytes, std::size_t n, bool twoByteLineEnds, std::size_t maxLine, OnLine&& line)
{
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t at = FindLineEndByte(bytes, pos, n);
        for (; at - pos > maxLine; pos += maxLine)
            line(std::string_view(bytes + pos, maxLine), LineEnd::None, true);
        if (at == n) {
            line(std::string_view(bytes + pos, n - pos), LineEnd::None, false);
            return;
        }
        const char endByte = bytes[at];
        LineEnd end = endByte == '\r' ? LineEnd::Cr : LineEnd::Lf;
        std::size_t next = at + 1;
        if (twoByteLineEnds && next < n && (bytes[next] == '\r' || bytes[next] == '\n')
            && bytes[next] != endByte) {
            ++next;
            end = endByte == '\r' ? LineEnd::CrLf : LineEnd::LfCr;
        }
        line(std::string_view(bytes + pos, at - pos), end, false);
        pos = next;
    }
}

/// Splits a file into lines as the loader stores them. A line ends at the first carriage return
/// or line feed, and that byte is dropped. With two-byte line ends (styles 0 and 1) the next
/// byte is dropped too when it is the other one of the two (a CR after an LF or an LF after a
/// CR), also across blocks; any other byte starts the next line. With style 2 only the ending
/// byte is dropped, so CR LF gives a line and then an empty line. The last line comes back
/// without a line end; a line end at the very end of the file starts no further line, and an
/// empty file gives no line at all.
///
/// Lines are never cut at the editor's insertion limit. Only a line longer than `maxLine`
/// bytes, which no line record could hold, is handed out in pieces of `maxLine` bytes, each
/// piece a line of its own, so that no byte is lost.
class CLineReader
{
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t(1) << 20;
    static constexpr std::size_t kMaxLineBytes = 0x7FFFFF00;

    /// Reads from the open descriptor `fd` (not owned) through `fs`, `blockSize` bytes at a time.
    /// With `readAhead` a thread of the reader's own reads the next few blocks while lines are
    /// taken from the present one (the system's copy then overlaps the line work); it ends with
    /// StopReading() or the reader.
    CLineReader(CFileSystem& fs, int fd, bool twoByteLineEnds,
        std::size_t blockSize = kDefaultBlockSize, std::size_t maxLine = kMaxLineBytes,
        bool readAhead = false);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    /// Ends the reading (and the read-ahead thread): afterwards the descriptor may be closed,
    /// and Next() returns what is left of the present block only.
    void StopReading();

    /// The next line without its line end, valid until the next call. False at the end of the
    /// file and when reading fails (then Failed() is true; the lines before stay good). What
    /// the file layer's read throws, also on the read-ahead thread, reaches the caller here,
    /// after the lines read before it.
    bool Next(std::string_view& line);
    /// The same, with the bytes that ended the line (none for the last line of a file without
    /// a final line end, and for the pieces of an overlong line but its last).
    bool Next(std::string_view& line, LineEnd& end);

    bool Failed() const { return m_failed; }
    /// The errno of the failed read (0 when the file layer gave none).
    int Error() const { return m_error; }

    /// Bytes of the file taken by the lines handed out so far, line ends included.
    std::uint64_t BytesRead() const { return m_filled - (m_end - m_pos); }

private:
    struct CReadAhead;

    bool Fill();
    std::size_t FindLineEnd();

    CFileSystem& m_fs;
    int m_fd;
    bool m_twoByte;
    std::size_t m_maxLine;
    std::vector<char> m_block;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_crAt = 0; // next CR at or after m_pos, m_end when none, valid when m_scanned
    std::size_t m_lfAt = 0;
    bool m_scanned = false;
    bool m_eof = false;
    bool m_failed = false;
    int m_error = 0;
    std::uint64_t m_filled = 0;
    std::string m_carry; // a line that runs across blocks
    std::unique_ptr<CReadAhead> m_ahead;
};

} // namespace corla
