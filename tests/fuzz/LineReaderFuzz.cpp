// The loader's line reader over any bytes, block size and line limit: every byte of the file is
// accounted for, no line holds a line-end byte, and none is longer than the limit.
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
    std::uint64_t text = 0;
    std::size_t lines = 0;
    while (reader.Next(line)) {
        fuzz::Check(line.size() <= maxLine, "a line longer than the limit");
        fuzz::Check(
            line.find_first_of("\r\n") == std::string_view::npos, "a line holds a line-end byte");
        text += line.size();
        ++lines;
        fuzz::Check(lines <= bytes.size() + 1, "more lines than bytes");
    }
    fuzz::Check(!reader.Failed(), "a read of memory failed");
    fuzz::Check(reader.BytesRead() == bytes.size(), "bytes of the file were not read");
    const auto ends = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\r')
        + std::count(bytes.begin(), bytes.end(), '\n'));
    fuzz::Check(text + ends == bytes.size(), "bytes other than line ends were lost");
    return 0;
}
