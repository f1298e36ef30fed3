#include "platform/FileSystem.h"
#include "tests/platform/TempFolder.h"
#include "text/CodePage.h"
#include "text/FileLoader.h"
#include "text/LineArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using namespace std::chrono_literals;

// What a load told its target, and the lines it left, as the comparison sees them.
class CTarget final : public ILoadTarget
{
public:
    void OnLoadBegun(int) noexcept override { }
    void OnBlockAppended(int count, int tabSize, int blockWidest) noexcept override
    {
        appended += count;
        if (blockWidest < 0 || tabSize != tab)
            measured = false;
        else
            widest = std::max(widest, blockWidest);
    }
    void OnFileRead() noexcept override { }
    void OnLoadEnded(LoadResult r, bool) noexcept override
    {
        std::lock_guard guard(lock);
        result = r;
        ended = true;
        changed.notify_all();
    }
    bool WaitForEnd()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 30s, [&] { return ended; });
    }

    int tab = 0;
    int appended = 0;
    int widest = -1;
    bool measured = true;
    LoadResult result = LoadResult::Failed;

private:
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
};

// Records the progress bar's positions.
class CProgress final : public IProgressSink
{
public:
    void ShowProgressPane(bool) noexcept override { }
    void SetProgressRange(int, int) noexcept override { }
    void SetProgressPos(int pos) noexcept override
    {
        std::lock_guard guard(lock);
        positions.push_back(pos);
    }
    std::mutex lock;
    std::vector<int> positions;
};

// Fails every read from the given call on, as a disk error would.
class CFailingReads final : public CFileSystem
{
public:
    explicit CFailingReads(int failAt)
        : m_failAt(failAt)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        if (++m_calls >= m_failAt) {
            errno = EIO;
            return -1;
        }
        return CFileSystem::Read(fd, data, n);
    }

private:
    const int m_failAt;
    std::atomic<int> m_calls {0};
};

struct CLine
{
    std::string text;
    LineEnd end;
    int capacity;
    std::uint16_t storage;
    bool operator==(const CLine&) const = default;
};

struct CLoaded
{
    std::vector<CLine> lines;
    LoadResult result = LoadResult::Failed;
    bool cut = false;
    int error = 0;
    int appended = 0;
    int widest = -1;
    bool measured = false;
    std::vector<int> positions;
    bool operator==(const CLoaded& o) const
    {
        return lines == o.lines && result == o.result && cut == o.cut && error == o.error
            && appended == o.appended && widest == o.widest && measured == o.measured;
    }
};

std::string Describe(const CLoaded& loaded)
{
    std::string s = "result " + std::to_string(static_cast<int>(loaded.result)) + ", cut "
        + std::to_string(loaded.cut) + ", error " + std::to_string(loaded.error) + ", appended "
        + std::to_string(loaded.appended) + ", widest " + std::to_string(loaded.widest)
        + (loaded.measured ? "" : " (not all measured)") + ", lines:";
    for (const CLine& line : loaded.lines)
        s += " [" + line.text + "]" + std::to_string(static_cast<int>(line.end));
    return s;
}

struct CHow
{
    bool inChunks = false;
    std::size_t chunkBytes = 1 << 20;
    int threads = 3;
    std::size_t maxLine = 0x7FFFFF00;
    std::uint64_t maxLines = kMaxTextLines;
    bool twoByte = true;
    int codePage = 1251;
    CFileSystem* fs = nullptr;
};

// A threaded load of `path` without a dispatcher (its events run on the loader's thread), in
// chunks on several threads or on the loader's thread alone.
CLoaded Load(const std::string& path, const CHow& how)
{
    LineArray lines(7);
    CTarget target;
    target.tab = 4;
    CProgress progress;
    CLoaded loaded;
    {
        CFileLoader loader(lines, target);
        CLoadHost host;
        host.fs = how.fs;
        host.progress = &progress;
        host.settings.openBlockSize = 3;
        host.settings.averageLineLength = 5;
        loader.SetMeasureTab(4);
        EXPECT_TRUE(loader.Claim(path, host));
        CLoadJob job;
        job.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(job.fd, 0);
        job.size = static_cast<std::uint64_t>(::lseek(job.fd, 0, SEEK_END));
        ::lseek(job.fd, 0, SEEK_SET);
        job.threaded = true;
        job.twoByteLineEnds = how.twoByte;
        job.codePage = &CCodePage::Get(how.codePage);
        job.maxLines = how.maxLines;
        job.split.from = how.inChunks ? 0 : UINT64_MAX;
        job.split.chunkBytes = how.chunkBytes;
        job.split.threads = how.threads;
        job.split.maxLineBytes = how.maxLine;
        loader.Start(job);
        EXPECT_TRUE(target.WaitForEnd());
        loader.StopAndWait();
        loaded.cut = loader.LinesCut();
        loaded.error = loader.LoadError();
    }
    loaded.result = target.result;
    loaded.appended = target.appended;
    loaded.widest = target.widest;
    loaded.measured = target.measured;
    loaded.positions = progress.positions;
    for (int i = 0; i < lines.GetCount(); ++i) {
        const TextLine* line = lines.At(i);
        loaded.lines.push_back({std::string(line->text, static_cast<std::size_t>(line->length)),
            line->end, line->capacity, line->storage});
    }
    return loaded;
}

struct ChunkCase
{
    const char* name;
    std::string bytes;
    bool twoByte = true;
    std::size_t maxLine = 0x7FFFFF00;
    std::uint64_t maxLines = kMaxTextLines;
};

std::string Repeated(const std::string& piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(i) + piece;
    return s;
}

const ChunkCase kChunkCases[] = {
    {"CrLfLines", Repeated("line\r\n", 40)},
    {"NoFinalLineEnd", "first\r\nsecond\r\nlast without end"},
    {"EmptyFileIsOneEmptyLine", ""},
    {"OnlyLineEnds", "\r\n\r\n\r\r\n\n\n\r\r\r\n\r"},
    {"EveryMixOfEnds", "a\rb\nc\r\nd\n\re\r\r\nf\n\ng\r\n\r\nh\n\r\n\ri\r"},
    {"EveryMixOfEndsOneByteEach", "a\rb\nc\r\nd\n\re\r\r\nf\n\ng\r\n\r\nh\n\r\n\ri\r", false},
    {"LfLinesOneByteEach", Repeated("unix line\n", 30) + "\n\n", false},
    {"LfCrLines", Repeated("other way\n\r", 30)},
    {"LinesOverTheCutSize",
        "short\r\nabcdefghijklmnopqrstuvw\r\nabcde\r\nabcdefghij\r\nxy\r\n"
        "abcdefghijklmnopqrstuvwxyz0123456789",
        true, 5},
    {"LinesOverTheCutSizeEndingInLineEnds",
        "abcdefghijklmnopqrst\r\n\r\nabcdefghijklmnopqrst\n\r\n\rabcdefghijklmno", true, 5},
    {"OneLongLineCutSize1", "abcdefghijklmnopqrstuvwxyz", true, 1},
    {"TooManyLines", Repeated("x\r\n", 20), true, 0x7FFFFF00, 7},
    {"JustAsManyLinesAsAllowed", Repeated("x\r\n", 6) + "x", true, 0x7FFFFF00, 7},
    {"TooManyLinesAfterAPiece", "abcdefghij\r\nklmnopqrstuvwxyz", true, 4, 5},
    {"TabsAndWideLines",
        "\tone\r\n\t\ttwo\r\nthree three three\r\n\t\t\t\t\tfour\r\nfive\tfive\tfive\r\n"},
};

class LoadChunks : public ::testing::TestWithParam<ChunkCase>
{ };

// The lines of a load in chunks on several threads are the lines of the load on one thread,
// byte for byte, with the same line ends, capacities, storage, cuts, result and widths,
// whatever the size of the chunks (here from one byte on), for every code page's measuring.
TEST_P(LoadChunks, GiveTheLinesOfTheLoadOnOneThread)
{
    const ChunkCase& c = GetParam();
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, c.bytes);
    for (const int codePage : {1251, 866, 20866, 21866, 65000, 65001}) {
        CHow how;
        how.twoByte = c.twoByte;
        how.maxLine = c.maxLine;
        how.maxLines = c.maxLines;
        how.codePage = codePage;
        const CLoaded expected = Load(path, how);
        ASSERT_FALSE(expected.lines.empty());
        for (const std::size_t chunk : {1, 2, 3, 5, 8, 13, 64, 1 << 20}) {
            for (const int threads : {1, 3}) {
                how.inChunks = true;
                how.chunkBytes = chunk;
                how.threads = threads;
                const CLoaded loaded = Load(path, how);
                EXPECT_TRUE(loaded == expected)
                    << "code page " << codePage << ", chunks of " << chunk << ", " << threads
                    << " threads\n got:      " << Describe(loaded)
                    << "\n expected: " << Describe(expected);
                // The bar moves forward only and is full before the load's end empties it.
                if (!c.bytes.empty() && loaded.result != LoadResult::TooManyLines) {
                    ASSERT_GE(loaded.positions.size(), 2u);
                    EXPECT_TRUE(
                        std::is_sorted(loaded.positions.begin(), loaded.positions.end() - 1));
                    EXPECT_EQ(loaded.positions.end()[-2], 100);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadChunks, ::testing::ValuesIn(kChunkCases),
    [](const auto& row) { return std::string(row.param.name); });

// A read that fails keeps the lines of the bytes read before it, the last one cut where the
// bytes end, as a load of just those bytes gives them, and tells the error.
TEST(LoadChunksFailure, AFailedReadKeepsTheLinesBeforeItWithItsError)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string bytes = Repeated("some line\r\n", 50);
    test::WriteFile(path, bytes);
    for (const int failAt : {1, 2, 5, 9}) {
        const std::size_t chunk = 16;
        const std::string part = folder / "part.txt";
        test::WriteFile(part, bytes.substr(0, chunk * static_cast<std::size_t>(failAt - 1)));
        CHow how;
        CLoaded expected = Load(part, how);
        expected.result = LoadResult::ReadFailed;
        expected.error = EIO;
        CFailingReads fs(failAt);
        how.fs = &fs;
        how.inChunks = true;
        how.chunkBytes = chunk;
        const CLoaded loaded = Load(path, how);
        EXPECT_TRUE(loaded == expected)
            << "failing read " << failAt << "\n got:      " << Describe(loaded)
            << "\n expected: " << Describe(expected);
    }
}

// Reads slow enough for a stop to come in the middle of the load.
class CSlowReads final : public CFileSystem
{
public:
    long Read(int fd, char* data, std::size_t n) override
    {
        ++calls;
        std::this_thread::sleep_for(1ms);
        return CFileSystem::Read(fd, data, n);
    }
    std::atomic<int> calls {0};
};

TEST(LoadChunksStop, AStopInTheMiddleEndsTheThreadsAndKeepsNothingBroken)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Repeated("a line of text\r\n", 20000));
    for (int round = 0; round < 3; ++round) {
        LineArray lines(100);
        CTarget target;
        CSlowReads fs;
        CFileLoader loader(lines, target);
        CLoadHost host;
        host.fs = &fs;
        ASSERT_TRUE(loader.Claim(path, host));
        CLoadJob job;
        job.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        job.size = static_cast<std::uint64_t>(::lseek(job.fd, 0, SEEK_END));
        ::lseek(job.fd, 0, SEEK_SET);
        job.threaded = true;
        job.split.from = 0;
        job.split.chunkBytes = 1024;
        job.split.threads = 3;
        loader.Start(job);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (fs.calls < 5 + round * 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        loader.StopAndWait();
        EXPECT_FALSE(loader.IsLoading());
        // What was counted is whole.
        for (int i = 0; i < lines.GetCount(); ++i)
            ASSERT_EQ(std::string(lines.At(i)->text, static_cast<std::size_t>(lines.At(i)->length)),
                std::to_string(i) + "a line of text");
        lines.Clear();
    }
}

} // namespace
} // namespace corla
