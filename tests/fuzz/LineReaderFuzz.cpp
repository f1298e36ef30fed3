// The loader's line reader over any bytes, block size and line limit: the lines with the line
// ends they report give the file back byte for byte; no line holds a line-end byte or is longer
// than the limit.
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzInput.h"
#include "text/LineReader.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace corla;

namespace {

// A file in memory, handed out in reads of the given size.
class CMemoryFile : public CFileSystem
{
public:
    CMemoryFile(std::string_view bytes, std::size_t chunk)
        : m_bytes(bytes)
        , m_chunk(chunk)
    { }
    long Read(int, char* data, std::size_t n) override
    {
        const std::size_t got = std::min({n, m_chunk, m_bytes.size() - m_at});
        if (got > 0)
            std::memcpy(data, m_bytes.data() + m_at, got);
        m_at += got;
        return static_cast<long>(got);
    }

private:
    std::string_view m_bytes;
    std::size_t m_chunk;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CFuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::size_t block = 1 + input.Byte() % 64;
    const std::size_t maxLine = 1 + input.Byte() % 128;
    const std::size_t chunk = 1 + input.Byte() % 100;
    const bool twoByte = flags & 1;
    const bool readAhead = (flags & 0x0E) == 0x0E; // a thread per run: now and then
    const std::string_view bytes = input.Rest();

    CMemoryFile file(bytes, chunk);
    CLineReader reader(file, -1, twoByte, block, maxLine, readAhead);
    std::string_view line;
    LineEnd end = LineEnd::None;
    std::string again; // the lines with their line ends: the file once more
    std::size_t lines = 0;
    while (reader.Next(line, end)) {
        fuzz::Check(line.size() <= maxLine, "a line longer than the limit");
        fuzz::Check(
            line.find_first_of("\r\n") == std::string_view::npos, "a line holds a line-end byte");
        fuzz::Check(twoByte || (end != LineEnd::CrLf && end != LineEnd::LfCr),
            "a two-byte line end in a file of one-byte line ends");
        again.append(line);
        again.append(LineEndText(end));
        fuzz::Check(reader.BytesRead() == again.size(), "the bytes read and the lines disagree");
        ++lines;
        fuzz::Check(lines <= bytes.size() + 1, "more lines than bytes");
    }
    fuzz::Check(!reader.Failed(), "a read of memory failed");
    fuzz::Check(again == bytes, "the lines and their line ends are not the file");
    return 0;
}
