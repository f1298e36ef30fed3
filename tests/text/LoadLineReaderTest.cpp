/*
 * These tests write exact bytes to a temporary file, read them back through a CLineReader and
 * compare the resulting lines with the expected ones. ReadAll is the shared path: it opens the
 * file, pulls lines until the reader stops, then reports the failure flag and the byte count. A
 * table of line-end cases runs over several block sizes, with and without read-ahead. The separate
 * tests pin down block boundaries, very long lines, the line length limit and a failing read,
 * which is injected through a CFileSystem override.
 */
#include "platform/FileSystem.h"
#include "tests/platform/TempFolder.h"
#include "text/LineReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using Lines = std::vector<std::string>;

Lines ReadAll(CFileSystem& fs, const std::string& path, bool twoByte, std::size_t blockSize,
    std::size_t maxLine = CLineReader::kMaxLineBytes, bool* failed = nullptr,
    std::uint64_t* bytes = nullptr, bool readAhead = false)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns Lines.
    EXPECT_GE(fd, 0);
    CLineReader reader(fs, fd, twoByte, blockSize, maxLine, readAhead);
    Lines lines;
    std::string_view line;
    // Each view is copied into a string of its own before the next call to Next. The cap of 100000
    // lines turns a reader that never ends into a failed comparison instead of a hang.
    while (reader.Next(line) && lines.size() < 100000)
        lines.emplace_back(line);
    if (failed)
        *failed = reader.Failed();
    if (bytes)
        *bytes = reader.BytesRead();
    ::close(fd);
    return lines;
}

struct ReaderCase
{
    const char* name;
    std::string bytes;
    bool twoByte; // styles 0 and 1; false is style 2
    Lines lines;
};

// With twoByte, CR LF and LF CR each count as one line end, while two equal characters count as
// two. So "a\n\r\n" gives "a" from the LF CR pair, then an empty line from the last LF, and
// nothing after it. Without twoByte, CR and LF each break on their own. The binary row passes its
// lengths explicitly, since a plain literal would stop at the first zero byte.
const ReaderCase kReaderCases[] = {
    {"EmptyFileGivesNoLine", "", true, {}},
    {"NoLineEndGivesOneLine", "abc", true, {"abc"}},
    {"FinalCrLfStartsNoFurtherLine", "abc\r\n", true, {"abc"}},
    {"CrLfSeparates", "a\r\nb", true, {"a", "b"}},
    {"LfCrSeparates", "a\n\rb\n\r", true, {"a", "b"}},
    {"LoneCrsEndLinesKeepingEveryCharacter", "ab\rc\rd", true, {"ab", "c", "d"}},
    {"TwoCrsGiveAnEmptyLine", "a\r\rb", true, {"a", "", "b"}},
    {"LoneLfInStyle0EndsTheLine", "ab\ncd\r\nef", true, {"ab", "cd", "ef"}},
    {"TwoLfsGiveAnEmptyLine", "a\n\nb", true, {"a", "", "b"}},
    {"CrLfTwiceGivesAnEmptyLine", "a\r\n\r\nb", true, {"a", "", "b"}},
    {"LfCrThenLfGivesAnEmptyLine", "a\n\r\n", true, {"a", ""}},
    {"OnlyALineEnd", "\r\n", true, {""}},
    {"OnlyACr", "\r", true, {""}},
    {"CrAtTheEndAfterCrLf", "a\r\n\r", true, {"a", ""}},
    {"Style2CrLfGivesALineAndAnEmptyLine", "a\r\nb", false, {"a", "", "b"}},
    {"Style2FinalLfStartsNoFurtherLine", "a\nb\n", false, {"a", "b"}},
    {"Style2FinalCrLfLeavesOneEmptyLine", "a\r\n", false, {"a", ""}},
    {"Style2LfCrGivesTwoBreaks", "a\n\rb", false, {"a", "", "b"}},
    {"Style2OnlyAnLf", "\n", false, {""}},
    {"BinaryBytesStayAsTheyAre", std::string("\0\xff\x1a\r\n\xe0\0", 7), true,
        {std::string("\0\xff\x1a", 3), std::string("\xe0\0", 2)}},
};

class LoadLineReader : public ::testing::TestWithParam<ReaderCase>
{ };

// Every case is read with blocks of every small size, so that each line end and each pair falls
// across a block boundary somewhere, and with the default block.
TEST_P(LoadLineReader, GivesTheLinesForEveryBlockSize)
{
    const ReaderCase& c = GetParam();
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, c.bytes);
    for (bool readAhead : {false, true}) {
        for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                 std::size_t(2048), CLineReader::kDefaultBlockSize}) {
            std::uint64_t bytes = 0;
            // Starts as true so that the check below passes only if ReadAll really stored false.
            bool failed = true;
            EXPECT_EQ(ReadAll(CFileSystem::Default(), path, c.twoByte, block,
                          CLineReader::kMaxLineBytes, &failed, &bytes, readAhead),
                c.lines)
                << "block " << block << (readAhead ? " read ahead" : "");
            EXPECT_FALSE(failed);
            // The count covers the line-end bytes too, so it equals the file size and not the sum
            // of the line lengths.
            EXPECT_EQ(bytes, c.bytes.size()) << "block " << block;
        }
    }
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoadLineReader, ::testing::ValuesIn(kReaderCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoadLineReaderBlocks, CrAsLastByteOfABlockAndLfAsFirstOfTheNextFormOneLineEnd)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string first(2047, 'x'); // the CR is byte 2,048, the LF byte 2,049
    test::WriteFile(path, first + "\r\nsecond\r\nthird");
    EXPECT_EQ(
        ReadAll(CFileSystem::Default(), path, true, 2048), (Lines {first, "second", "third"}));
    // The same bytes in a style-2 reading do break twice.
    EXPECT_EQ(ReadAll(CFileSystem::Default(), path, false, 2048),
        (Lines {first, "", "second", "", "third"}));
}

TEST(LoadLineReaderBlocks, FileOfTwoWholeBlocksKeepsItsLastLineWithoutLineEnd)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string first(1000, 'a');
    // 1000 bytes, 2 for the CR LF and 3094 here make 4096, exactly two blocks of 2048. The file
    // thus ends on a block boundary with the last line still open.
    const std::string last(4096 - 1002, 'z');
    test::WriteFile(path, first + "\r\n" + last);
    EXPECT_EQ(ReadAll(CFileSystem::Default(), path, true, 2048), (Lines {first, last}));
}

TEST(LoadLineReaderBlocks, LinesFarLongerThanTheInsertionLimitStayWhole)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    std::string huge(3 * 1000 * 1000, 'q');
    // One differing byte in the uniform run reveals content that was shifted or put together in
    // the wrong order.
    huge[123456] = '\xe9';
    test::WriteFile(path, "a\r\n" + huge + "\r\nb");
    EXPECT_EQ(ReadAll(CFileSystem::Default(), path, true, 2048), (Lines {"a", huge, "b"}));
}

TEST(LoadLineReaderBlocks, ALineBeyondTheRecordLimitComesInPiecesWithoutLosingBytes)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "abcdefghij\r\nxy\r\nklmnop");
    // With a limit of 4, the ten letters come as 4, 4 and 2. The CR LF after "ij" ends that last
    // piece and adds no empty line.
    for (std::size_t block : {std::size_t(3), std::size_t(64)})
        EXPECT_EQ(ReadAll(CFileSystem::Default(), path, true, block, 4),
            (Lines {"abcd", "efgh", "ij", "xy", "klmn", "op"}))
            << "block " << block;
}

// Reads succeed until the given call, which fails as a disk error would.
class CFailingReads : public CFileSystem
{
public:
    explicit CFailingReads(int failAt)
        : m_failAt(failAt)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        // The counter rises before the comparison, so failAt 2 lets one read through and fails the
        // second and every later one.
        return ++m_calls >= m_failAt ? -1 : CFileSystem::Read(fd, data, n);
    }

private:
    int m_failAt;
    int m_calls = 0;
};

TEST(LoadLineReaderBlocks, AReadErrorEndsTheLinesAndIsReported)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "one\ntwo\nthree\n");
    // The first read of 8 bytes brings exactly "one\ntwo\n", and the second fails before any of
    // "three" arrives.
    CFailingReads fs(2);
    bool failed = false;
    EXPECT_EQ(
        ReadAll(fs, path, true, 8, CLineReader::kMaxLineBytes, &failed), (Lines {"one", "two"}));
    EXPECT_TRUE(failed);
    // A new object is needed because the call counter is never reset. With read-ahead, the lines
    // from the good block must still come out before the error ends the reading.
    CFailingReads ahead(2);
    EXPECT_EQ(ReadAll(ahead, path, true, 8, CLineReader::kMaxLineBytes, &failed, nullptr, true),
        (Lines {"one", "two"}));
    EXPECT_TRUE(failed);
}

} // namespace
} // namespace corla
