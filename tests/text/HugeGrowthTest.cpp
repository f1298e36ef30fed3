#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/ChangeMonitor.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace corla {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;
using test::MakeLoadBuffer;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Append(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Numbered lines with the given break, past several blocks of the index and a read block.
std::string Body(const std::string& lineBreak, int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i);
        text.append(static_cast<std::size_t>(i % 17) * 5, i % 3 == 0 ? '\t' : 'x');
        text += lineBreak;
    }
    return text;
}

std::unique_ptr<CCorlaTextBuffer> Load(const std::string& path, std::uint64_t hugeBytes,
    CFileSystem* fs = nullptr, bool threaded = false)
{
    CLoadSaveSettings s = threaded ? test::Threaded(300) : test::Unthreaded();
    s.hugeFileBytes = hugeBytes;
    auto buffer = MakeLoadBuffer(s);
    buffer->SetFileSystem(fs);
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_TRUE(test::WaitForLoad(*buffer));
    return buffer;
}

// Each line's bytes and the line end it is saved with.
std::vector<std::string> LinesAndEnds(const CCorlaTextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        lines.emplace_back(buffer.GetLineBytes(i));
        lines.back() += '|';
        lines.back() += LineEndText(buffer.GetLineEnd(i));
    }
    return lines;
}

CCorlaTextBuffer::GrowthStep Follow(CCorlaTextBuffer& buffer, std::size_t step, int* steps)
{
    CCorlaTextBuffer::GrowthStep result = CCorlaTextBuffer::GrowthStep::More;
    for (*steps = 0; result == CCorlaTextBuffer::GrowthStep::More && *steps < 100000; ++*steps)
        result = buffer.FollowGrowth(step);
    return result;
}

class CGrowthListener final : public ICorlaBufferListener
{
public:
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags flags, int) override
    {
        lineCountChanges += HasFlags(flags, UpdateFlags::LineCount);
    }
    void OnTextGrown(int oldLastLine) override
    {
        if (grown++ == 0)
            firstOld = oldLastLine;
    }
    int lineCountChanges = 0;
    int grown = 0;
    int firstOld = -1; // of the first growth
};

struct CGrowthCase
{
    const char* name;
    const char* lineBreak; // of the body
    std::string tail; // the file's old end
    std::string appended;
    bool overlong = false; // a line longer than a huge text's line: pieces, unlike a normal load
};

const CGrowthCase kGrowthCases[] = {
    {"CompleteLastLine", "\n", "last\n", "new 1\nnew 2\n"},
    {"LastLineContinued", "\n", "partial", " continued\nnext\nend"},
    {"ContinuedWithoutLineEnd", "\r\n", "abc", "def"},
    {"CrLfSplitAcrossTheOldEnd", "\r\n", "half\r", "\nafter\r\n"},
    {"LfCrSplitAcrossTheOldEnd", "\n\r", "x\n", "\ry\n\r"},
    {"OneByteCrThenLf", "\r", "a\r", "\nb\r"},
    {"ManyBlocks", "\r\n", "", Body("\r\n", 3000) + "no end"},
    {"ContinuedPastTheLongestLine", "\n", std::string(CHugeSource::kMaxLine - 10, 'y'),
        std::string(100, 'z') + "\nafter", true},
};

class HugeGrowth : public ::testing::TestWithParam<CGrowthCase>
{ };

// The grown file's lines come out as a fresh load of it splits them, line ends included, in
// one step or many, edited elsewhere or not; the saved copy is the grown file.
TEST_P(HugeGrowth, AppendedLinesEqualAFreshLoad)
{
    const CGrowthCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "log.txt";
    const std::string before = Body(c.lineBreak, 500) + c.tail;
    for (const std::size_t step : {CCorlaTextBuffer::kGrowthStepBytes, std::size_t(700)}) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::to_string(step) + (edited ? " edited" : ""));
            test::WriteFile(path, before);
            const auto huge = Load(path, 1);
            ASSERT_TRUE(huge->IsHuge());
            CGrowthListener listener;
            huge->AddView(&listener);
            const int oldLast = huge->GetLineCount() - 1;
            if (edited) {
                ASSERT_TRUE(huge->InsertText(nullptr, {0, 3}, "edit ", UndoAction::Typing));
            }
            EXPECT_EQ(huge->CheckHugeFile(), CCorlaTextBuffer::HugeFileChange::None);
            Append(path, c.appended);
            EXPECT_EQ(huge->CheckHugeFile(), CCorlaTextBuffer::HugeFileChange::Grown);
            int steps = 0;
            EXPECT_EQ(Follow(*huge, step, &steps), CCorlaTextBuffer::GrowthStep::Done);
            EXPECT_EQ(huge->CheckHugeFile(), CCorlaTextBuffer::HugeFileChange::None);
            EXPECT_EQ(huge->IsModified(), edited);
            EXPECT_EQ(listener.firstOld, oldLast);
            EXPECT_GE(listener.grown, 1);
            if (step < 1000 && c.appended.size() > 10 * step) {
                EXPECT_GT(steps, 2);
            }

            const std::string grown = ReadAll(path);
            for (const std::uint64_t hugeBytes : {std::uint64_t(1), std::uint64_t(0)}) {
                if (hugeBytes == 0 && c.overlong)
                    continue;
                const auto fresh = Load(path, hugeBytes);
                ASSERT_EQ(fresh->IsHuge(), hugeBytes != 0);
                if (edited) {
                    ASSERT_TRUE(fresh->InsertText(nullptr, {0, 3}, "edit ", UndoAction::Typing));
                }
                EXPECT_EQ(LinesAndEnds(*huge), LinesAndEnds(*fresh));
            }
            const std::string copy = folder / "copy.txt";
            ASSERT_TRUE(huge->SaveToFile(copy, -1, false));
            if (!edited) {
                EXPECT_TRUE(ReadAll(copy) == grown);
            }
            huge->RemoveView(&listener);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeGrowth, ::testing::ValuesIn(kGrowthCases),
    [](const ::testing::TestParamInfo<CGrowthCase>& param) {
        return std::string(param.param.name);
    });

// The text's last line was edited: a growth that only adds lines after it is taken, one that
// would continue it is refused and changes nothing.
TEST(HugeGrowthAfterEdits, ContinuingAnEditedLastLineIsRefused)
{
    struct
    {
        const char* tail;
        const char* appended;
        bool refused;
    } const cases[] = {
        {"last\r\n", "more\r\n", false},
        {"last", "more\r\n", true},
        {"last\r", "\nmore\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        CTempFolder folder;
        const std::string path = folder / "log.txt";
        test::WriteFile(path, Body("\r\n", 200) + c.tail);
        const auto huge = Load(path, 1);
        const int last = huge->GetLineCount() - 1;
        ASSERT_TRUE(huge->InsertText(nullptr, {0, last}, "mine ", UndoAction::Typing));
        const std::vector<std::string> edited = LinesAndEnds(*huge);
        Append(path, c.appended);
        int steps = 0;
        const auto result = Follow(*huge, CCorlaTextBuffer::kGrowthStepBytes, &steps);
        if (c.refused) {
            EXPECT_EQ(result, CCorlaTextBuffer::GrowthStep::Refused);
            EXPECT_EQ(LinesAndEnds(*huge), edited);
            // And it stays so: no later growth is taken either.
            Append(path, "later\r\n");
            EXPECT_EQ(huge->FollowGrowth(), CCorlaTextBuffer::GrowthStep::Refused);
            EXPECT_EQ(huge->GetLineCount(), last + 1);
        } else {
            EXPECT_EQ(result, CCorlaTextBuffer::GrowthStep::Done);
            ASSERT_EQ(huge->GetLineCount(), last + 2);
            EXPECT_EQ(huge->GetLineBytes(last), "mine last");
            EXPECT_EQ(huge->GetLineBytes(last + 1), "more");
        }
    }
}

// While another thread holds the lines (a search), the growth waits and nothing changes.
TEST(HugeGrowthAfterEdits, AHoldMakesTheGrowthWait)
{
    struct CHold final : ILinesHold
    {
        void ReleaseLines() noexcept override { }
    } hold;
    CTempFolder folder;
    const std::string path = folder / "log.txt";
    test::WriteFile(path, Body("\n", 200));
    const auto huge = Load(path, 1);
    const int lines = huge->GetLineCount();
    ASSERT_TRUE(huge->HoldLines(&hold));
    Append(path, "more\n");
    EXPECT_EQ(huge->FollowGrowth(), CCorlaTextBuffer::GrowthStep::Busy);
    EXPECT_EQ(huge->GetLineCount(), lines);
    huge->DropLinesHold(&hold);
    EXPECT_EQ(huge->FollowGrowth(), CCorlaTextBuffer::GrowthStep::Done);
    ASSERT_EQ(huge->GetLineCount(), lines + 1);
    EXPECT_EQ(huge->GetLineBytes(lines), "more");
}

// Bytes written while the index is built are read by the load itself; bytes written after
// the load met the end (before the file is watched) are reported when the load ends, and
// follow.
class CGrowingFile final : public CFileSystem
{
public:
    CGrowingFile(std::string path, std::string appended, int atRead)
        : m_path(std::move(path))
        , m_appended(std::move(appended))
        , m_atRead(atRead)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        const long got = CFileSystem::Read(fd, data, std::min<std::size_t>(n, 4096));
        const int read = ++m_reads;
        // atRead 0: right after the load met the end of the file.
        if ((m_atRead > 0 ? read == m_atRead : got == 0) && !m_done.exchange(true))
            Append(m_path, m_appended);
        return got;
    }

private:
    std::string m_path;
    std::string m_appended;
    int m_atRead;
    std::atomic<int> m_reads {0};
    std::atomic<bool> m_done {false};
};

class CReportsOwner final : public ICorlaBufferOwner
{
public:
    void OnModifiedChanged(bool) override { }
    void OnWatchedFileChanged(int flags, const std::string&) override
    {
        if ((flags & CChangeMonitor::kResized) != 0)
            ++resized;
    }
    std::atomic<int> resized {0};
};

TEST(HugeGrowthWhileIndexing, TheGrownFileEndsUpWhole)
{
    for (const int atRead : {3, 0}) {
        SCOPED_TRACE(atRead);
        CTempFolder folder;
        const std::string path = folder / "log.txt";
        test::WriteFile(path, Body("\n", 2000) + "open");
        CGrowingFile growing(path, " line\n" + Body("\n", 100), atRead);
        CLoadSaveSettings s = test::Threaded(300);
        s.hugeFileBytes = 1;
        s.autosaveAfter = 1; // the file is watched once it is read
        CReportsOwner owner; // outlives the text
        auto huge = MakeLoadBuffer(s);
        huge->SetOwner(&owner);
        huge->SetFileSystem(&growing);
        ASSERT_TRUE(huge->StartLoad(path, kLineEndDetect));
        ASSERT_TRUE(test::WaitForLoad(*huge));
        if (atRead == 0) {
            EXPECT_GE(owner.resized.load(), 1);
            EXPECT_EQ(huge->CheckHugeFile(), CCorlaTextBuffer::HugeFileChange::Grown);
        }
        int steps = 0;
        EXPECT_EQ(Follow(*huge, CCorlaTextBuffer::kGrowthStepBytes, &steps),
            CCorlaTextBuffer::GrowthStep::Done);
        const auto fresh = Load(path, 0);
        EXPECT_EQ(LinesAndEnds(*huge), LinesAndEnds(*fresh));
        huge->StopMonitor();
        huge->SetOwner(nullptr);
    }
}

// Shortened or rewritten: the unedited lines are lost, nothing more is appended, and what
// remains to be saved elsewhere are the edited lines, each with its line end.
TEST(HugeGrowthLost, ShrunkOrRewrittenKeepsOnlyTheEditedLines)
{
    for (const bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "rewritten" : "shrunk");
        CTempFolder folder;
        const std::string path = folder / "log.txt";
        const std::string text = Body("\r\n", 3000);
        test::WriteFile(path, text);
        const auto huge = Load(path, 1);
        ASSERT_TRUE(huge->InsertText(nullptr, {0, 10}, "ten ", UndoAction::Typing));
        ASSERT_TRUE(huge->InsertText(nullptr, {6, 2000}, "\r\nnew", UndoAction::Typing));
        const int lines = huge->GetLineCount();
        if (rewrite) {
            std::string other = text;
            other[0] = 'L';
            test::WriteFile(path, other + "grown\r\n");
        } else {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
        }
        EXPECT_EQ(huge->CheckHugeFile(), CCorlaTextBuffer::HugeFileChange::Lost);
        EXPECT_EQ(huge->FollowGrowth(), CCorlaTextBuffer::GrowthStep::Done);
        EXPECT_EQ(huge->GetLineCount(), lines);
        EXPECT_TRUE(huge->GetLineBytes(11).empty());
        const std::string owned = folder / "edited.txt";
        ASSERT_TRUE(huge->SaveOwnedLines(owned));
        EXPECT_EQ(ReadAll(owned),
            "ten line 10" + std::string(50, 'x') + "\r\nline 2\r\nnew000" + std::string(55, 'x')
                + "\r\n");
    }
}

} // namespace
} // namespace corla
