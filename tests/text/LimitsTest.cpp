#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/HugeSource.h"
#include "text/LineReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

namespace corla {
namespace {

using namespace std::chrono_literals;
using test::CRecordingSinks;
using test::CTempFolder;
using Lines = std::vector<std::string>;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Numbered(int lines, bool finalBreak = true)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i);
        if (finalBreak || i + 1 < lines)
            text += "\r\n";
    }
    return text;
}

// A buffer whose texts hold at most `maxLines` lines; huge files from one byte on.
std::unique_ptr<CCorlaTextBuffer> LimitedBuffer(int maxLines, bool threaded, bool huge)
{
    CBufferTuning tuning;
    tuning.growthStep = 16;
    tuning.defaultCodePage = kDisplayCodePage;
    tuning.maxLines = maxLines;
    auto buffer = std::make_unique<CCorlaTextBuffer>(tuning);
    CLoadSaveSettings s = threaded ? test::Threaded(300) : test::Unthreaded();
    s.hugeFileBytes = huge ? 1 : 0;
    buffer->SetLoadSaveSettings(s);
    return buffer;
}

void LoadAndWait(CCorlaTextBuffer& buffer, const std::string& path, bool expectStart = true)
{
    EXPECT_EQ(buffer.StartLoad(path, kLineEndDetect), expectStart);
    EXPECT_TRUE(test::WaitForLoad(buffer));
}

struct CLineLimitCase
{
    const char* name;
    int fileLines;
    bool finalBreak;
    int maxLines;
};

// At the limit the file loads whole; one line past it the text keeps exactly the limit,
// read-only, and is never saved over its file.
const CLineLimitCase kLineLimitCases[] = {
    {"AtTheLimit", 1000, true, 1000},
    {"AtTheLimitWithoutFinalBreak", 1000, false, 1000},
    {"OneLinePast", 1001, true, 1000},
    {"OnePastABlockOfTheIndex", 1025, false, 1024},
    {"FarPast", 5000, true, 777},
};

class LineLimit : public ::testing::TestWithParam<CLineLimitCase>
{ };

TEST_P(LineLimit, LoadStopsAtTheMostLinesATextHolds)
{
    const CLineLimitCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = Numbered(c.fileLines, c.finalBreak);
    test::WriteFile(path, text);
    const bool cut = c.fileLines > c.maxLines;
    const int kept = std::min(c.fileLines, c.maxLines);
    for (const bool huge : {false, true}) {
        for (const bool threaded : {false, true}) {
            SCOPED_TRACE(std::string(huge ? "huge" : "normal") + (threaded ? " threaded" : ""));
            auto buffer = LimitedBuffer(c.maxLines, threaded, huge);
            LoadAndWait(*buffer, path);
            ASSERT_EQ(buffer->IsHuge(), huge);
            EXPECT_EQ(
                buffer->GetLoadResult(), cut ? LoadResult::TooManyLines : LoadResult::Complete);
            ASSERT_EQ(buffer->GetLineCount(), kept);
            EXPECT_EQ(buffer->GetLineBytes(0), "line 0");
            EXPECT_EQ(buffer->GetLineBytes(kept - 1), "line " + std::to_string(kept - 1));
            EXPECT_EQ(buffer->IsReadOnly(), cut);
            EXPECT_EQ(buffer->LoadFailed(), cut);
            EXPECT_EQ(buffer->SaveToFile(path, -1, false), !cut);
            EXPECT_TRUE(ReadAll(path) == text);
            // Elsewhere the part read may go.
            const std::string copy = folder / "copy.txt";
            ASSERT_TRUE(buffer->SaveToFile(copy, -1, false));
            EXPECT_TRUE(ReadAll(copy) == (cut ? Numbered(kept) : text));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineLimit, ::testing::ValuesIn(kLineLimitCases),
    [](const auto& param) { return std::string(param.param.name); });

// An insertion that would pass the limit is refused whole, with one message per edit step;
// one that fits, and typing within a line, go on.
TEST(LineLimit, InsertionPastTheLimitIsRefusedWithAMessage)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Numbered(1000, false));
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge ? "huge" : "normal");
        auto buffer = LimitedBuffer(1003, false, huge);
        CRecordingSinks sinks;
        buffer->SetMessageSink(&sinks);
        LoadAndWait(*buffer, path);
        ASSERT_EQ(buffer->GetLineCount(), 1000);

        EXPECT_FALSE(
            buffer->InsertText(nullptr, {2, 500}, "a\r\nb\r\nc\r\nd\r\n", UndoAction::Paste));
        EXPECT_EQ(buffer->GetLineCount(), 1000);
        EXPECT_EQ(buffer->GetLineBytes(500), "line 500");
        EXPECT_FALSE(buffer->IsModified());
        EXPECT_EQ(sinks.Calls(), Lines {"too many lines " + path});

        ASSERT_TRUE(buffer->InsertText(nullptr, {2, 500}, "a\r\nb\r\nc\r\n", UndoAction::Paste));
        EXPECT_EQ(buffer->GetLineCount(), 1003);
        EXPECT_EQ(buffer->GetLineBytes(503), "ne 500");

        // Two refusals in one step (a Replace All) say it once.
        sinks.Clear();
        buffer->BeginEditStep(false);
        EXPECT_FALSE(buffer->InsertText(nullptr, {0, 1}, "\r\n", UndoAction::Paste));
        EXPECT_FALSE(buffer->ReplaceText(nullptr, {0, 2}, {1, 2}, "x\r\ny", UndoAction::Replace));
        EXPECT_TRUE(buffer->InsertText(nullptr, {0, 3}, "typed", UndoAction::Typing));
        buffer->EndEditStep(nullptr);
        EXPECT_EQ(sinks.Calls(), Lines {"too many lines " + path});
        EXPECT_EQ(buffer->GetLineCount(), 1003);
        EXPECT_EQ(buffer->GetLineBytes(3), "typedline 3");

        // A stored edit past the limit (a journal's) is refused too.
        CStoredEdit edit;
        edit.kind = CStoredEdit::Kind::Insert;
        edit.start = {0, 0};
        edit.bytes = "x\r\n";
        edit.ends = std::string(1, static_cast<char>(LineEnd::CrLf));
        EXPECT_FALSE(buffer->ApplyStoredEdit(edit));
        EXPECT_EQ(buffer->GetLineCount(), 1003);

        // Room made by a deletion can be filled again.
        ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 10}, {0, 12}, UndoAction::Delete));
        EXPECT_TRUE(buffer->InsertText(nullptr, {0, 0}, "p\r\nq\r\n", UndoAction::Paste));
        EXPECT_EQ(buffer->GetLineCount(), 1003);
        buffer->SetMessageSink(nullptr);
    }
}

// Holds every read once `after` bytes were read, until opened: a load that cannot end meanwhile.
class CGatedReads final : public CFileSystem
{
public:
    explicit CGatedReads(std::size_t after)
        : m_left(after)
    { }
    ~CGatedReads() override { Open(); }
    long Read(int fd, char* data, std::size_t n) override
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_open || m_left > 0; });
        if (!m_open)
            n = std::min(n, m_left);
        m_left -= std::min(n, m_left);
        guard.unlock();
        return CFileSystem::Read(fd, data, n);
    }
    void Open()
    {
        {
            std::lock_guard guard(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_left;
    bool m_open = false;
};

// Lines typed in while a huge file is indexed count too: the text stops at the limit and is
// then cut as a file with too many lines is.
TEST(LineLimit, LinesInsertedWhileIndexingCountTowardsTheLimit)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Numbered(20000));
    CGatedReads gate(64 << 10);
    test::CQueueDispatcher dispatcher;
    auto huge = LimitedBuffer(20005, true, true);
    huge->SetFileSystem(&gate);
    huge->SetUiDispatcher(&dispatcher);
    test::CLoadRecorder recorder(*huge, {});
    struct COpenAtEnd
    {
        CGatedReads& gate;
        ~COpenAtEnd() { gate.Open(); } // before the text waits for its load to stop
    } openAtEnd {gate};
    ASSERT_TRUE(huge->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return huge->GetLineCount() >= 300; }, 60000ms));
    ASSERT_TRUE(huge->IsLoading());
    ASSERT_TRUE(huge->InsertText(
        nullptr, {0, 0}, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n", UndoAction::Paste));
    gate.Open();
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return recorder.Finished(); }, 60000ms));
    EXPECT_EQ(huge->GetLoadResult(), LoadResult::TooManyLines);
    ASSERT_EQ(huge->GetLineCount(), 20005);
    EXPECT_EQ(huge->GetLineBytes(9), "j");
    EXPECT_EQ(huge->GetLineBytes(20004), "line 19994");
    EXPECT_TRUE(huge->IsReadOnly());
    EXPECT_TRUE(huge->LoadFailed());
    EXPECT_FALSE(huge->SaveToFile(path, -1, false));
    huge->SetUiDispatcher(nullptr);
    huge->SetFileSystem(nullptr);
}

// Reads fail with EIO from the third on (when asked), reads at an offset once asked; the open
// of one path fails with EACCES.
class CFailingFile final : public CFileSystem
{
public:
    explicit CFailingFile(bool failThirdRead)
        : m_failThirdRead(failThirdRead)
    { }
    int OpenRead(const std::string& path) override
    {
        if (path.ends_with("locked.txt")) {
            errno = EACCES;
            return -1;
        }
        return CFileSystem::OpenRead(path);
    }
    long Read(int fd, char* data, std::size_t n) override
    {
        if (m_failThirdRead && ++m_reads >= 3) {
            errno = EIO;
            return -1;
        }
        return CFileSystem::Read(fd, data, n);
    }
    long ReadAt(int fd, char* data, std::size_t n, std::uint64_t offset) override
    {
        if (failReadAt) {
            errno = EIO;
            return -1;
        }
        return CFileSystem::ReadAt(fd, data, n, offset);
    }
    std::atomic<bool> failReadAt {false};

private:
    bool m_failThirdRead;
    std::atomic<int> m_reads {0};
};

// A file that cannot be read to its end keeps the part read and tells why; the reason comes
// through the read-ahead thread too (over 4 read blocks).
TEST(UnreadableFile, TheLoadKeepsTheReasonOfAFailedOpenOrRead)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Numbered(600000));
    ASSERT_GT(ReadAll(path).size(), 5 * CLineReader::kDefaultBlockSize);
    for (const bool huge : {false, true}) {
        for (const bool threaded : {false, true}) {
            SCOPED_TRACE(std::string(huge ? "huge" : "normal") + (threaded ? " threaded" : ""));
            CFailingFile fs(true);
            auto buffer = LimitedBuffer(kMaxTextLines, threaded, huge);
            buffer->SetFileSystem(&fs);
            LoadAndWait(*buffer, path);
            EXPECT_EQ(buffer->GetLoadResult(), LoadResult::ReadFailed);
            EXPECT_EQ(buffer->GetLoadError(), EIO);
            EXPECT_TRUE(buffer->IsReadOnly());
            EXPECT_GT(buffer->GetLineCount(), 1000);
            EXPECT_LT(buffer->GetLineCount(), 600000);
            EXPECT_EQ(buffer->GetLineBytes(1000), "line 1000");

            LoadAndWait(*buffer, folder / "locked.txt", false);
            EXPECT_EQ(buffer->GetLoadResult(), LoadResult::OpenFailed);
            EXPECT_EQ(buffer->GetLoadError(), EACCES);
            buffer->SetFileSystem(nullptr);
        }
    }
}

// A huge text reads its file as it is shown: a read that fails after the load is noticed,
// its lines read as empty, and nothing is saved from it.
TEST(UnreadableFile, AHugeTextNoticesAReadThatFailsAfterItsLoad)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Numbered(100000));
    CFailingFile fs(false);
    auto buffer = LimitedBuffer(kMaxTextLines, false, true);
    buffer->SetFileSystem(&fs);
    LoadAndWait(*buffer, path);
    ASSERT_EQ(buffer->GetLoadResult(), LoadResult::Complete);
    EXPECT_EQ(buffer->GetLineBytes(50000), "line 50000");
    EXPECT_FALSE(buffer->SourceUnreadable());
    fs.failReadAt = true;
    EXPECT_EQ(buffer->GetLineBytes(50000), "line 50000"); // still in the cache
    EXPECT_EQ(buffer->GetLineBytes(90000), "");
    EXPECT_TRUE(buffer->SourceUnreadable());
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "edit ", UndoAction::Typing));
    EXPECT_FALSE(buffer->SaveToFile(folder / "copy.txt", -1, true));
    EXPECT_TRUE(buffer->IsModified());
    buffer->SetFileSystem(nullptr);
}

struct CCutCase
{
    const char* name;
    bool huge;
    std::size_t longLine;
    bool endsFile; // the long line is the last, without a line end
    bool cut;
};

// Only a line longer than a line may be comes in pieces and is said to; a last line of
// exactly that length is whole.
const CCutCase kCutCases[] = {
    {"HugeLongerLine", true, CHugeSource::kMaxLine * 2 + 7, false, true},
    {"HugeLastLineOfTheLongestLength", true, CHugeSource::kMaxLine, true, false},
    {"HugeLastLineLonger", true, CHugeSource::kMaxLine + 1, true, true},
    {"NormalLongLineIsWhole", false, CHugeSource::kMaxLine * 2 + 7, false, false},
};

class CutLines : public ::testing::TestWithParam<CCutCase>
{ };

TEST_P(CutLines, TheLoadSaysWhenItCutALine)
{
    const CCutCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    std::string text = "first\r\n" + std::string(c.longLine, 'x');
    if (!c.endsFile)
        text += "\r\nlast\r\n";
    test::WriteFile(path, text);
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
        auto buffer = LimitedBuffer(kMaxTextLines, threaded, c.huge);
        LoadAndWait(*buffer, path);
        EXPECT_EQ(buffer->GetLoadResult(), LoadResult::Complete);
        EXPECT_EQ(buffer->LoadCutLines(), c.cut);
        EXPECT_FALSE(buffer->IsReadOnly());
        const std::string copy = folder / "copy.txt";
        ASSERT_TRUE(buffer->SaveToFile(copy, -1, false));
        EXPECT_TRUE(ReadAll(copy) == text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutLines, ::testing::ValuesIn(kCutCases),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace corla
