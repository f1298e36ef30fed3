#include "platform/FileSystem.h"
#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using test::BufferLines;
using test::CLoadRecorder;
using test::CQueueDispatcher;
using test::CRecordingSinks;
using test::CTempFolder;
using test::CWatchdog;
using test::MakeLoadBuffer;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

struct LoadCase
{
    const char* name;
    std::string bytes;
    Lines lines;
    int style; // detected
};

const std::string kBlockEdge(2047, 'x'); // with "\r\n" after it, the CR is byte 2,048
const std::string kLastOfTwoBlocks(4096 - 1000 - 2, 'z');
// The CR ends the loader's first read block; the LF starts the second.
const std::string kReadBlockEdge((std::size_t(1) << 20) - 1, 'r');
// The same at the end of the fifth block, in a file big enough to be read ahead.
const std::string kReadAheadEdge((std::size_t(5) << 20) - 1, 'a');

// Lines of usual length in a file big enough to be read ahead, with the line memory made
// present ahead: several slabs, every line whole.
Lines ManyLines(int n)
{
    Lines lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(
            std::to_string(i) + std::string(static_cast<std::size_t>(60 + i % 41), 'm'));
    return lines;
}
std::string JoinedLines(const Lines& lines, const char* end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}
const Lines kManyLines = ManyLines(80000);

const LoadCase kLoadCases[] = {
    {"ManyLinesReadAheadIntoSlabsMadeAhead", JoinedLines(kManyLines, "\r\n"), kManyLines, 0},
    {"EmptyFileIsOneEmptyLine", "", {""}, 0},
    {"FinalLineEndIsNoLine", "abc\r\n", {"abc"}, 0},
    {"CrLfAcrossTheFirstBlockBoundary", kBlockEdge + "\r\nnext", {kBlockEdge, "next"}, 0},
    {"LoneCrsAreStyle0AndEndLines", "one\rtwo\r\rfour", {"one", "two", "", "four"}, 0},
    {"LoneLfInStyle0EndsALine", "ab\r\ncd\nef\r\n", {"ab", "cd", "ef"}, 0},
    {"CrLfAcrossTheReadBlockBoundary", kReadBlockEdge + "\r\nnext", {kReadBlockEdge, "next"}, 0},
    {"CrLfAcrossABoundaryWhileReadingAhead", kReadAheadEdge + "\r\n\nlast",
        {kReadAheadEdge, "", "last"}, 0},
    {"FileOfTwoBlocksKeepsItsLastLine", std::string(1000, 'a') + "\r\n" + kLastOfTwoBlocks,
        {std::string(1000, 'a'), kLastOfTwoBlocks}, 0},
    {"LfCrIsStyle1", "a\n\rb\n\r", {"a", "b"}, 1},
    {"LfOnlyIsStyle2", "a\nb\n\nc", {"a", "b", "", "c"}, 2},
    {"Style2KeepsCrAsABreakOfItsOwn", "a\nb\r\nc", {"a", "b", "", "c"}, 2},
    {"LinesBeyondTheInsertionLimitStayWhole", "s\r\n" + std::string(100000, 'w') + "\r\ne",
        {"s", std::string(100000, 'w'), "e"}, 0},
};

class LoadBuffer : public ::testing::TestWithParam<LoadCase>
{ };

TEST_P(LoadBuffer, GivesTheLinesAndStyleOnAndOffTheWorkerThread)
{
    const LoadCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, c.bytes);
    for (bool threaded : {false, true}) {
        CLoadSaveSettings settings = threaded ? test::Threaded(3) : test::Unthreaded();
        auto buffer = MakeLoadBuffer(settings, 2);
        CLoadRecorder recorder(*buffer, c.lines);
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        // Without a dispatcher the events of a threaded load run on the loader thread.
        for (int i = 0; i < 10000 && !recorder.Finished(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(recorder.Finished());
        EXPECT_EQ(BufferLines(*buffer), c.lines) << (threaded ? "threaded" : "unthreaded");
        EXPECT_EQ(buffer->GetLineEndStyle(), c.style);
        EXPECT_TRUE(recorder.Faults().empty());
        EXPECT_FALSE(buffer->IsModified());
        EXPECT_FALSE(buffer->LoadFailed());
        EXPECT_TRUE(buffer->HasContent());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadBuffer, ::testing::ValuesIn(kLoadCases),
    [](const auto& row) { return std::string(row.param.name); });

Lines NumberedLines(int n)
{
    Lines lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(
            "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.'));
    return lines;
}

std::string Joined(const Lines& lines, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

TEST(LoadEvents, UnthreadedLoadTellsTheViewsOnceWithoutLoadMessages)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(40);
    test::WriteFile(path, Joined(lines, "\r\n"));
    auto buffer = MakeLoadBuffer(test::Unthreaded());
    CLoadRecorder recorder(*buffer, lines);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    // Everything happened before StartLoad returned: no start or block messages, one change
    // notification (line widths and count, line -1), then the end of the load.
    EXPECT_EQ(recorder.Events(), (Lines {"changed 3 -1", "finished"}));
    EXPECT_EQ(BufferLines(*buffer), lines);
    EXPECT_FALSE(buffer->IsLoading());
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
}

TEST(LoadEvents, ThreadedLoadHandsOverWholeBlocksInOrderOnTheUiThread)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(1000);
    test::WriteFile(path, Joined(lines, "\r\n"));
    CLoadSaveSettings settings = test::Threaded(64);
    settings.averageLineLength = 1000; // far too high: the slots run out and are reserved again
    auto buffer = MakeLoadBuffer(settings, 8);
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CRecordingSinks sinks;
    buffer->SetProgressSink(&sinks);
    CLoadRecorder recorder(*buffer, lines);
    CWatchdog watchdog(30s, "threaded load");

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Finished(); }));
    EXPECT_TRUE(recorder.Faults().empty()) << recorder.Faults().front();

    const Lines events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    const std::size_t size = Joined(lines, "\r\n").size();
    EXPECT_EQ(events.front(), "started " + std::to_string(size / 1000 + 1));
    EXPECT_EQ(events.back(), "finished");
    int appended = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i].rfind("appended ", 0), 0u) << events[i];
        // Blocks of at most 64 lines; those the UI thread had not taken yet come together.
        const int n = std::stoi(events[i].substr(9));
        EXPECT_GT(n, 0);
        appended += n;
    }
    EXPECT_EQ(appended, 1000);
    for (std::thread::id id : recorder.Threads())
        EXPECT_EQ(id, std::this_thread::get_id()); // every event ran on the "UI" thread
    EXPECT_EQ(BufferLines(*buffer), lines);

    // The progress pane came and went; positions only when they changed, ending at the range.
    const Lines calls = sinks.Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "pane 1");
    EXPECT_EQ(calls[1], "pos 0");
    EXPECT_EQ(calls[2], "range 0 100");
    EXPECT_EQ(calls[calls.size() - 2], "pane 0");
    EXPECT_EQ(calls.back(), "pos 0");
    int last = 0;
    for (std::size_t i = 3; i + 2 < calls.size(); ++i) {
        const int pos = std::stoi(calls[i].substr(4));
        EXPECT_GT(pos, last) << "position repeated or went back";
        last = pos;
    }
    EXPECT_EQ(last, 100);
}

// Tells when the loader closed its file: every line is stored and handed over by then.
class CClosingWatch : public CFileSystem
{
public:
    bool Close(int fd) override
    {
        const bool ok = CFileSystem::Close(fd);
        closed = true;
        return ok;
    }
    std::atomic<bool> closed {false};
};

// While the UI thread is busy the loader reads on; the blocks that arrived meanwhile reach the
// views as one update, after the start and before the end, with every line and the widest of
// them. A stop while that update is still queued ends the load without a further event.
class LoadCoalescing : public ::testing::TestWithParam<int>
{ };

// In UTF-8 a thread of the loader's own measures the blocks and hands them over.
TEST_P(LoadCoalescing, BlocksArrivingWhileTheUiIsBusyComeAsOneUpdate)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    Lines lines = NumberedLines(2000);
    lines[1234] = std::string(40, 'w'); // the widest, in the thirteenth block
    test::WriteFile(path, Joined(lines, "\r\n"));
    CLoadSaveSettings settings = test::Threaded(100);
    settings.autodetectCodePage = false;
    auto buffer = MakeLoadBuffer(settings);
    CBufferTuning tuning = buffer->GetTuning();
    tuning.defaultCodePage = GetParam();
    buffer->SetTuning(tuning);
    CClosingWatch fs;
    buffer->SetFileSystem(&fs);
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CWatchdog watchdog(30s, "a load beside a busy UI thread");
    buffer->SetLoadMeasureTab(4);

    for (bool stop : {false, true}) {
        CLoadRecorder recorder(*buffer, lines);
        fs.closed = false;
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        // The UI thread takes nothing until the loader has read the whole file: it never
        // waited for a block's event.
        while (!fs.closed)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(ui.Pending(), 2u) << "the start and one update for twenty blocks";
        EXPECT_EQ(buffer->GetLineCount(), 0) << "counted only inside the update";
        EXPECT_TRUE(buffer->IsLoading());
        if (stop) {
            buffer->FreeAll();
            ui.Drain();
            for (const std::string& event : recorder.Events())
                EXPECT_EQ(event.rfind("changed", 0), 0u) << event << " after a stop";
            EXPECT_FALSE(buffer->IsLoading());
            EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
            EXPECT_EQ(buffer->GetLineCount(), 0);
            continue;
        }
        ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Finished(); }));
        EXPECT_EQ(recorder.Events(),
            (Lines {"started " + std::to_string(Joined(lines, "\r\n").size() / 100 + 1),
                "appended 2000", "finished"}));
        EXPECT_EQ(recorder.Faults(), Lines {});
        EXPECT_EQ(BufferLines(*buffer), lines);
        EXPECT_EQ(buffer->GetLoadedWidest(4), 40);
    }
    // The buffer loads again after the stop.
    CLoadRecorder again(*buffer, lines);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return again.Finished(); }));
    EXPECT_EQ(BufferLines(*buffer), lines);
    EXPECT_EQ(buffer->GetCodePage(), GetParam());
    buffer->SetFileSystem(nullptr);
}

INSTANTIATE_TEST_SUITE_P(CodePages, LoadCoalescing, ::testing::Values(1251, 65001),
    [](const auto& row) { return row.param == 1251 ? "Windows1251" : "Utf8"; });

// A load's end is posted before the load stops counting as loading; when the UI thread runs it
// after the next load began (in another buffer), the next one still counts as running.
TEST(LoadEvents, ALateEndLeavesTheNextLoadRunning)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(300);
    test::WriteFile(path, Joined(lines, "\r\n"));
    CQueueDispatcher ui;
    auto first = MakeLoadBuffer(test::Threaded(100));
    auto second = MakeLoadBuffer(test::Threaded(100));
    first->SetUiDispatcher(&ui);
    second->SetUiDispatcher(&ui);
    CLoadRecorder firstRecorder(*first, lines);
    CLoadRecorder secondRecorder(*second, lines);
    CWatchdog watchdog(30s, "two loads in turn");

    ASSERT_TRUE(first->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return firstRecorder.Visible() == 300; }));
    while (first->IsLoading())
        std::this_thread::sleep_for(1ms); // the end is queued, not yet run
    EXPECT_EQ(ui.Pending(), 1u);
    ASSERT_TRUE(second->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpOne()); // the first load's end
    EXPECT_TRUE(firstRecorder.Finished());
    EXPECT_TRUE(second->IsLoading());
    EXPECT_TRUE(CCorlaTextBuffer::IsFileWorkRunning());
    ASSERT_TRUE(ui.PumpUntil([&] { return secondRecorder.Finished(); }));
    EXPECT_EQ(BufferLines(*second), lines);
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
}

TEST(LoadEvents, EstimateBelowOneCountsAsOne)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(50);
    test::WriteFile(path, Joined(lines, "\n"));
    for (int estimate : {0, -5}) {
        CLoadSaveSettings settings = test::Threaded();
        settings.averageLineLength = estimate;
        auto buffer = MakeLoadBuffer(settings);
        CQueueDispatcher ui;
        buffer->SetUiDispatcher(&ui);
        CLoadRecorder recorder(*buffer, lines);
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Finished(); }));
        EXPECT_EQ(
            recorder.Events().front(), "started " + std::to_string(Joined(lines, "\n").size() + 1));
        EXPECT_EQ(BufferLines(*buffer), lines);
    }
}

// The UI thread reads the counted lines at any moment, not only inside the load's events, while
// the loader stores lines, reserves slots and replaces the pointer table (small growth steps and
// an estimate far too high make it do so often).
TEST(LoadEvents, LinesReadWhileTheLoaderAppendsAreWhole)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(60000);
    test::WriteFile(path, Joined(lines, "\r\n"));
    CLoadSaveSettings settings = test::Threaded(7);
    settings.averageLineLength = 5000;
    // Short, slow reads keep the load going long enough for this thread to read beside it.
    test::CTricklingFileSystem slow(1ms, 16384);
    auto buffer = MakeLoadBuffer(settings, 4);
    buffer->SetFileSystem(&slow);
    CWatchdog watchdog(60s, "reading during a load");

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    int last = 0;
    int reads = 0;
    std::vector<std::string> faults;
    while (buffer->IsLoading() && faults.size() < 5) {
        const int count = buffer->GetLineCount();
        if (count < last)
            faults.push_back(
                "count fell from " + std::to_string(last) + " to " + std::to_string(count));
        last = count;
        for (int i : {count - 1, count / 2, count - 8}) {
            if (i < 0 || i >= count)
                continue;
            ++reads;
            if (buffer->GetLineChars(i) != lines[static_cast<std::size_t>(i)])
                faults.push_back("line " + std::to_string(i) + " of " + std::to_string(count));
        }
    }
    ASSERT_TRUE(test::WaitForLoad(*buffer));
    EXPECT_EQ(faults, Lines {});
    EXPECT_GT(reads, 0);
    EXPECT_EQ(BufferLines(*buffer), lines);
}

// The UI thread frees the text while the loader waits for it to take a block: each thread would
// wait for the other for ever if the loader did not give up its hand-over.
TEST(LoadStop, FreeAllDuringALoadEndsItWithoutDeadlock)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(5000);
    test::WriteFile(path, Joined(lines, "\r\n"));
    auto buffer = MakeLoadBuffer(test::Threaded(100));
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CRecordingSinks sinks;
    buffer->SetProgressSink(&sinks);
    CLoadRecorder recorder(*buffer, lines);
    CWatchdog watchdog(30s, "FreeAll during a load");

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    // Take the start and three blocks; the loader then waits with the next block queued.
    ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Visible() >= 300; }));
    while (ui.Pending() == 0)
        std::this_thread::sleep_for(1ms);
    buffer->FreeAll();

    EXPECT_FALSE(buffer->IsLoading());
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
    EXPECT_EQ(buffer->GetLineCount(), 0);
    const std::size_t eventsAtStop = recorder.Events().size();
    ui.Drain(); // what the loader gave up on does nothing when the UI thread gets to it
    EXPECT_EQ(recorder.Events().size(), eventsAtStop);
    EXPECT_EQ(recorder.Events().back().rfind("appended", 0), 0u); // no finish after a stop
    EXPECT_TRUE(recorder.Faults().empty());
    EXPECT_EQ(sinks.Calls()[sinks.Calls().size() - 2], "pane 0");

    // The buffer loads again afterwards.
    CLoadRecorder second(*buffer, lines);
    buffer->RemoveView(&recorder);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return second.Finished(); }));
    EXPECT_EQ(BufferLines(*buffer), lines);
}

// A view that closes its document from the load's own event: FreeAll then runs inside the
// hand-over that the loader waits for.
class CFreeingView final : public ICorlaBufferListener
{
public:
    explicit CFreeingView(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override { }
    void OnLinesAppended(int) override
    {
        ++appended;
        m_buffer.FreeAll();
    }
    int appended = 0;

private:
    CCorlaTextBuffer& m_buffer;
};

TEST(LoadStop, FreeAllFromAViewsLoadEventEndsTheLoad)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Joined(NumberedLines(2000), "\r\n"));
    auto buffer = MakeLoadBuffer(test::Threaded(100));
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CFreeingView freeing(*buffer);
    CLoadRecorder later(*buffer, {}); // attached after the freeing view
    buffer->AddView(&freeing);
    buffer->RemoveView(&later);
    buffer->AddView(&later);
    CWatchdog watchdog(30s, "FreeAll from a load event");

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return freeing.appended > 0; }));
    for (int i = 0; i < 5000 && CCorlaTextBuffer::IsFileWorkRunning(); ++i)
        std::this_thread::sleep_for(1ms);
    ui.Drain();
    EXPECT_EQ(freeing.appended, 1);
    EXPECT_FALSE(buffer->IsLoading());
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
    EXPECT_EQ(buffer->GetLineCount(), 0);
    // The view after the one that freed the text heard nothing of the block that is gone.
    ASSERT_EQ(later.Events().size(), 1u);
    EXPECT_EQ(later.Events()[0].rfind("started ", 0), 0u);
    buffer->RemoveView(&freeing);
}

TEST(LoadStop, DestroyingABufferDuringALoadStopsIt)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Joined(NumberedLines(3000), "\n"));
    CQueueDispatcher ui;
    CWatchdog watchdog(30s, "destruction during a load");
    {
        auto buffer = MakeLoadBuffer(test::Threaded(10));
        buffer->SetUiDispatcher(&ui);
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        ASSERT_TRUE(ui.PumpOne());
    }
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
    ui.Drain();
}

TEST(LoadStop, SecondLoadIsRefusedAnywhereWhileOneRuns)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Joined(NumberedLines(500), "\r\n"));
    auto first = MakeLoadBuffer(test::Threaded(10));
    auto second = MakeLoadBuffer(test::Unthreaded());
    CQueueDispatcher ui;
    first->SetUiDispatcher(&ui);
    CWatchdog watchdog(30s, "second load");

    ASSERT_TRUE(first->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(first->IsLoading());
    EXPECT_TRUE(CCorlaTextBuffer::IsFileWorkRunning());
    EXPECT_FALSE(second->StartLoad(path, kLineEndDetect));
    EXPECT_FALSE(first->StartLoad(path, kLineEndDetect));
    EXPECT_EQ(second->GetLineCount(), 0);
    EXPECT_FALSE(second->IsLoading());

    first->FreeAll();
    EXPECT_TRUE(second->StartLoad(path, kLineEndDetect));
    EXPECT_EQ(second->GetLineCount(), 500);
}

TEST(LoadFailure, FileThatCannotBeOpenedEndsTheLoadCleanly)
{
    CTempFolder folder;
    // A named pipe without a writer would block an ordinary open for ever.
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder / "missing.txt", folder.Path(), pipe}) {
        for (bool threaded : {false, true}) {
            auto buffer = MakeLoadBuffer(threaded ? test::Threaded() : test::Unthreaded());
            CQueueDispatcher ui;
            buffer->SetUiDispatcher(&ui);
            CRecordingSinks sinks;
            buffer->SetProgressSink(&sinks);
            CLoadRecorder recorder(*buffer, {});
            EXPECT_FALSE(buffer->StartLoad(path, kLineEndDetect)) << path;
            EXPECT_TRUE(buffer->LoadFailed());
            EXPECT_FALSE(buffer->IsLoading());
            EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
            EXPECT_FALSE(buffer->HasContent());
            EXPECT_EQ(buffer->GetLineCount(), 0);
            EXPECT_EQ(sinks.Calls(), (Lines {"pane 1", "pane 0"}));
            EXPECT_EQ(recorder.Events(), (Lines {"finished"}));
        }
    }
}

// Reads fail from the given call on, as a disk error would.
class CFailingReads : public CFileSystem
{
public:
    explicit CFailingReads(int failAt)
        : m_failAt(failAt)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        return ++m_calls >= m_failAt ? -1 : CFileSystem::Read(fd, data, n);
    }

private:
    std::atomic<int> m_failAt;
    std::atomic<int> m_calls {0};
};

TEST(LoadFailure, ReadErrorKeepsTheLinesReadOnly)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(500000); // big enough to be read ahead on a thread
    test::WriteFile(path, Joined(lines, "\r\n"));
    CFailingReads fs(2);
    auto buffer = MakeLoadBuffer(test::Unthreaded());
    buffer->SetFileSystem(&fs);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_TRUE(buffer->LoadFailed());
    EXPECT_TRUE(buffer->IsReadOnly());
    EXPECT_GT(buffer->GetLineCount(), 1000);
    EXPECT_LT(buffer->GetLineCount(), 500000);
    EXPECT_EQ(buffer->GetLineBytes(1000), lines[1000]);
}

// The N-th read throws: an allocation that fails inside the file layer, or a layer that
// reports a read error by an exception.
class CThrowingReads : public CFileSystem
{
public:
    CThrowingReads(int throwAt, bool outOfMemory)
        : m_throwAt(throwAt)
        , m_outOfMemory(outOfMemory)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        if (++m_calls == m_throwAt) {
            if (m_outOfMemory)
                throw std::bad_alloc();
            throw std::system_error(EIO, std::generic_category(), "read");
        }
        return CFileSystem::Read(fd, data, n);
    }

private:
    const int m_throwAt;
    const bool m_outOfMemory;
    std::atomic<int> m_calls {0};
};

class CCountingOwner final : public ICorlaBufferOwner
{
public:
    void OnModifiedChanged(bool) override { }
    void OnBufferLoaded() override { ++loaded; }
    std::atomic<int> loaded {0};
};

struct ThrowCase
{
    const char* name;
    bool threaded;
    int lines; // 200,000 are read on the loader's thread, 500,000 ahead on a thread of their own
    bool outOfMemory;
    int codePage = kDisplayCodePage; // UTF-8: a thread of the loader's own measures the blocks
};

const ThrowCase kThrowCases[] = {
    {"OutOfMemoryInTheReader", true, 200000, true},
    {"ReadErrorInTheReader", true, 200000, false},
    {"OutOfMemoryInTheReadAhead", true, 500000, true},
    {"ReadErrorInTheReadAhead", true, 500000, false},
    {"OutOfMemoryOnTheCallingThread", false, 200000, true},
    {"ReadErrorInTheReadAheadOfTheCallingThread", false, 500000, false},
    {"ReadErrorWhileTheBlocksAreMeasured", true, 500000, false, 65001},
    {"OutOfMemoryWhileTheBlocksAreMeasured", true, 200000, true, 65001},
};

class LoadThrows : public ::testing::TestWithParam<ThrowCase>
{ };

// A load that ends by an exception ends like a failed read: the lines read stay, read-only, the
// views and the document hear of the end once, the pane goes, and the part is never saved over
// its file.
TEST_P(LoadThrows, KeepsTheLinesReadAndTellsEveryoneOnce)
{
    const ThrowCase& c = GetParam();
    CWatchdog watchdog(60s, c.name);
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const Lines lines = NumberedLines(c.lines);
    const std::string bytes = Joined(lines, "\r\n");
    test::WriteFile(path, bytes);
    CThrowingReads fs(3, c.outOfMemory);
    CLoadSaveSettings settings = c.threaded ? test::Threaded(20000) : test::Unthreaded();
    settings.autodetectCodePage = false;
    auto buffer = MakeLoadBuffer(settings, 4096);
    CBufferTuning tuning = buffer->GetTuning();
    tuning.defaultCodePage = c.codePage;
    buffer->SetTuning(tuning);
    buffer->SetLoadMeasureTab(4);
    buffer->SetFileSystem(&fs);
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CRecordingSinks sinks;
    buffer->SetProgressSink(&sinks);
    buffer->SetMessageSink(&sinks);
    CCountingOwner owner;
    buffer->SetOwner(&owner);
    CLoadRecorder recorder(*buffer, lines);

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Finished(); }));
    ASSERT_TRUE(test::WaitForLoad(*buffer));
    ui.Drain();

    EXPECT_TRUE(recorder.Faults().empty());
    const Lines events = recorder.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished"), 1);
    EXPECT_EQ(events.back(), "finished");
    EXPECT_EQ(owner.loaded, 1);
    EXPECT_TRUE(buffer->LoadFailed());
    EXPECT_TRUE(buffer->IsReadOnly());
    EXPECT_GT(buffer->GetLineCount(), 1000);
    EXPECT_LT(buffer->GetLineCount(), c.lines);
    EXPECT_TRUE(
        BufferLines(*buffer) == Lines(lines.begin(), lines.begin() + buffer->GetLineCount()));
    const Lines calls = sinks.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pane 1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pane 0"), 1);
    EXPECT_NE(std::find(std::find(calls.begin(), calls.end(), "pane 1"), calls.end(), "pane 0"),
        calls.end());

    buffer->SetFileSystem(nullptr);
    buffer->SetReadOnly(false);
    sinks.Clear();
    EXPECT_FALSE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(sinks.Calls(), (Lines {"save failed " + path}));
    EXPECT_TRUE(test::ReadFile(path) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadThrows, ::testing::ValuesIn(kThrowCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoadFailure, TextCutShortIsNeverSavedOverItsFile)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string bytes = Joined(NumberedLines(500000), "\r\n");
    test::WriteFile(path, bytes);
    const std::string link = folder / "link.txt";
    const std::string hardLink = folder / "hard.txt";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
    CFailingReads fs(2);
    auto buffer = MakeLoadBuffer(test::Unthreaded());
    buffer->SetFileSystem(&fs);
    CRecordingSinks sinks;
    buffer->SetMessageSink(&sinks);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(buffer->LoadFailed());
    buffer->SetFileSystem(nullptr);
    buffer->SetReadOnly(false); // the user made it editable: still only a part of the file

    for (const std::string& name : {path, link, hardLink, folder / "./f.txt"}) {
        sinks.Clear();
        EXPECT_FALSE(buffer->SaveToFile(name, -1, true)) << name;
        EXPECT_EQ(sinks.Calls(), (Lines {"save failed " + name}));
    }
    // Compared as a whole: a failure must not print megabytes of text.
    EXPECT_TRUE(test::ReadFile(path) == bytes);

    // What was read may still be kept in a file of its own.
    const std::string part = folder / "part.txt";
    ASSERT_TRUE(buffer->SaveToFile(part, -1, true));
    const std::string saved = test::ReadFile(part);
    EXPECT_GT(saved.size(), 1000u);
    EXPECT_TRUE(bytes.compare(0, saved.size(), saved) == 0);
}

struct ReadOnlyCase
{
    const char* name;
    bool autoset;
    bool expectReadOnly;
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"AutosetOnOpensReadOnly", true, true},
    {"AutosetOffOpensEditableButSavingFails", false, false},
};

class LoadReadOnly : public ::testing::TestWithParam<ReadOnlyCase>
{ };

TEST_P(LoadReadOnly, ReadOnlyFile)
{
    const ReadOnlyCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "ro.txt";
    test::WriteFile(path, "keep\r\nme");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CLoadSaveSettings settings = test::Unthreaded();
    settings.autosetReadOnlyFlag = c.autoset;
    auto buffer = MakeLoadBuffer(settings);
    CRecordingSinks sinks;
    buffer->SetMessageSink(&sinks);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_EQ(buffer->IsReadOnly(), c.expectReadOnly);
    if (!c.expectReadOnly) {
        ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
        EXPECT_FALSE(buffer->SaveToFile(path, -1, true));
        EXPECT_EQ(sinks.Calls(), (Lines {"save failed " + path}));
        EXPECT_EQ(test::ReadFile(path), "keep\r\nme");
        EXPECT_TRUE(buffer->IsModified());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadReadOnly, ::testing::ValuesIn(kReadOnlyCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoadCodePage, DetectedUnlessDetectionIsOff)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    // "привет мир" in code page 866: its small letters lie from 0xA0 to 0xAF and 0xE0 to 0xEF.
    test::WriteFile(path, "\xaf\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0\r\n");
    for (bool detect : {true, false}) {
        CLoadSaveSettings settings = test::Unthreaded();
        settings.autodetectCodePage = detect;
        auto buffer = MakeLoadBuffer(settings);
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        EXPECT_EQ(buffer->GetCodePage(), detect ? 866 : kDisplayCodePage);
        EXPECT_EQ(buffer->GetLineBytes(0), "\xaf\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0");
    }
}

class CReloadOwner final : public ICorlaBufferOwner
{
public:
    void OnModifiedChanged(bool) override { }
    bool SaveModifiedBeforeReload() override
    {
        ++asked;
        return allow;
    }
    bool allow = true;
    int asked = 0;
};

TEST(LoadReload, ReadsTheFileAgainOrSaysItIsGone)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "old\r\ntext");
    auto buffer = MakeLoadBuffer(test::Unthreaded());
    CReloadOwner owner;
    buffer->SetOwner(&owner);
    CRecordingSinks sinks;
    buffer->SetMessageSink(&sinks);
    CLoadRecorder recorder(*buffer, {});
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "edit ", UndoAction::Typing));
    test::WriteFile(path, "new\ntext\n");

    owner.allow = false;
    EXPECT_FALSE(buffer->Reload());
    EXPECT_EQ(BufferLines(*buffer), (Lines {"edit old", "text"}));

    owner.allow = true;
    EXPECT_TRUE(buffer->Reload());
    EXPECT_EQ(BufferLines(*buffer), (Lines {"new", "text"}));
    EXPECT_EQ(buffer->GetLineEndStyle(), 2);
    EXPECT_FALSE(buffer->IsModified());
    EXPECT_EQ(owner.asked, 2);
    const Lines events = recorder.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "reset"), events.end());

    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_FALSE(buffer->Reload());
    EXPECT_EQ(sinks.Calls(), (Lines {"does not exist " + path}));
    EXPECT_EQ(BufferLines(*buffer), (Lines {"new", "text"}));
}

TEST(LoadSave, LoadedTextSavesBackByteForByte)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    std::string huge(5 * 1000 * 1000, 'm');
    huge[7] = '\xff';
    const std::string bytes = "first\r\n" + huge + "\r\n\r\nlast";
    test::WriteFile(path, bytes);
    auto buffer = MakeLoadBuffer(test::Unthreaded());
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_EQ(buffer->GetLineCount(), 4);
    EXPECT_EQ(buffer->GetLineLength(1), 5 * 1000 * 1000);
    const std::string copy = folder / "copy.txt";
    ASSERT_TRUE(buffer->SaveToFile(copy, -1, true));
    EXPECT_EQ(test::ReadFile(copy), bytes);
}

// Detaches a view from inside one kind of event; a detached view that is called again, or a
// view called after the buffer let it go, is a fault.
class CDetachingView final : public ICorlaBufferListener
{
public:
    CDetachingView(CCorlaTextBuffer& buffer, std::string detachOn, CDetachingView* victim)
        : m_buffer(buffer)
        , m_detachOn(std::move(detachOn))
        , m_victim(victim)
    {
        m_buffer.AddView(this);
    }
    ~CDetachingView() { m_buffer.RemoveView(this); }

    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override
    {
        Heard("changed");
    }
    void OnLoadStarted(int) override { Heard("started"); }
    void OnLinesAppended(int) override { Heard("appended"); }
    void OnLoadFinished() override { Heard("finished"); }
    void OnBufferReset() override { Heard("reset"); }

    bool detached = false;
    int callsAfterDetach = 0;
    int heard = 0;

private:
    void Heard(const std::string& event)
    {
        if (detached)
            ++callsAfterDetach;
        ++heard;
        if (event != m_detachOn || m_victim == nullptr)
            return;
        m_buffer.RemoveView(m_victim);
        m_victim->detached = true;
        m_buffer.RemoveView(this);
        detached = true;
    }

    CCorlaTextBuffer& m_buffer;
    std::string m_detachOn;
    CDetachingView* m_victim;
};

const char* const kDetachEvents[] = {"changed", "started", "appended", "finished", "reset"};

class DetachDuringEvent : public ::testing::TestWithParam<const char*>
{ };

// The first view detaches the second, and itself, from inside the event: neither is called
// again, for the rest of that round or later.
TEST_P(DetachDuringEvent, DetachedViewsAreNeverCalledAgain)
{
    const std::string event = GetParam();
    CWatchdog watchdog(60s, "detach");
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, Joined(NumberedLines(3000), "\r\n"));
    auto buffer = MakeLoadBuffer(test::Threaded(500));
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CReloadOwner owner;
    buffer->SetOwner(&owner);
    CDetachingView second(*buffer, "", nullptr);
    CDetachingView first(*buffer, event, &second);
    // The first view in the list must be the one that detaches.
    buffer->RemoveView(&second);
    buffer->AddView(&second);

    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return !buffer->IsLoading(); }));
    ASSERT_TRUE(test::WaitForLoad(*buffer));
    ui.Drain();
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
    ASSERT_TRUE(buffer->Reload());
    ASSERT_TRUE(ui.PumpUntil([&] { return !buffer->IsLoading(); }));
    ASSERT_TRUE(test::WaitForLoad(*buffer));
    ui.Drain();

    EXPECT_TRUE(first.detached) << event;
    EXPECT_TRUE(second.detached);
    EXPECT_EQ(first.callsAfterDetach, 0);
    EXPECT_EQ(second.callsAfterDetach, 0);
}

INSTANTIATE_TEST_SUITE_P(Events, DetachDuringEvent, ::testing::ValuesIn(kDetachEvents),
    [](const auto& row) { return std::string(row.param); });

// The loader measures the lines it reads with the views' tabs, so that the UI thread does not:
// the widest line of a UTF-8 file with tabs, as a view counts its columns; the same for the
// index of a huge file.
class LoadWidths : public ::testing::TestWithParam<bool>
{ };

TEST_P(LoadWidths, LoaderMeasuresTheWidestLineWithTheViewsTabs)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    Lines lines = NumberedLines(3000);
    lines[1200] = "\t\xD0\xB6\xD0\xB6\tx"; // tab, two Cyrillic letters, tab, x: 4 + 2 + 2 + 1
    lines[2500] = std::string(30, 'w'); // the widest for tabs of 4, not for tabs of 16
    lines[2501] = "\t\t\tz"; // shorter in bytes than the line before it, 49 columns for tabs of 16
    lines[2700] = "\xD0\xB6" + std::string(25, 'y'); // 26 display characters in 27 bytes
    test::WriteFile(path, Joined(lines, "\n"));
    CLoadSaveSettings settings = test::Threaded(500);
    settings.autodetectCodePage = false;
    if (GetParam())
        settings.hugeFileBytes = 1;
    auto buffer = MakeLoadBuffer(settings);
    CBufferTuning tuning = buffer->GetTuning();
    tuning.defaultCodePage = 65001;
    buffer->SetTuning(tuning);
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    CLoadRecorder recorder(*buffer, lines);
    buffer->SetLoadMeasureTab(4);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(ui.PumpUntil([&] { return recorder.Finished(); }));
    ASSERT_EQ(buffer->GetCodePage(), 65001);
    EXPECT_EQ(buffer->GetLoadedWidest(4), 30);
    EXPECT_EQ(buffer->GetLoadedWidest(8), -1); // measured for other tabs: the view measures

    buffer->SetLoadMeasureTab(16);
    ASSERT_TRUE(buffer->Reload());
    ASSERT_TRUE(ui.PumpUntil([&] { return !buffer->IsLoading() && ui.Pending() == 0; }));
    EXPECT_EQ(buffer->GetLoadedWidest(16), 49); // three tabs of 16 and a letter
    EXPECT_EQ(buffer->IsHuge(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Load, LoadWidths, ::testing::Bool(),
    [](const auto& row) { return row.param ? std::string("Huge") : std::string("Normal"); });

} // namespace
} // namespace corla
