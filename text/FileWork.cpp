#include "text/FileWork.h"

#include "platform/FileSystem.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/FileWorkState.h"
#include "text/LineReader.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <unistd.h>

namespace corla {

// One event handed to the UI thread. The posted closure owns it together with the loader, so
// that an event the loader gave up on can still be found in the UI thread's queue later: it
// then does nothing.
struct CHandOver
{
    enum class State
    {
        Queued,
        Running,
        Done,
        Abandoned
    };

    std::mutex lock;
    std::condition_variable changed;
    State state = State::Queued;
    bool wake = false; // a stop request: the loader stops waiting
    std::function<void()> work;

    void Run()
    {
        {
            std::lock_guard guard(lock);
            if (state != State::Queued)
                return;
            state = State::Running;
        }
        work();
        {
            std::lock_guard guard(lock);
            state = State::Done;
        }
        changed.notify_all();
    }
};

namespace {

// The first reservation comes from the user's estimate, which may be far off ("AverageLineLength"
// 1 on a file of gigabytes would ask for billions of slots); later ones come from the lines read.
constexpr std::uint64_t kMaxFirstReservation = std::uint64_t(1) << 20;
constexpr std::uint64_t kMaxLines = INT_MAX - 1;
// A block is also handed over once it holds this much text, so that a file of a few huge lines
// (minified code) shows its first lines at once too; lines of usual length reach the block's
// line count long before.
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t(8) << 20;

// The bytes at which the progress bar reaches `pos` of `range`, never past the true crossing.
std::uint64_t StepStart(int pos, std::uint64_t size, int range)
{
    const double at = static_cast<double>(pos) * static_cast<double>(size) / range;
    return at < 1 ? 0 : static_cast<std::uint64_t>(at) - 1;
}

int ClampToInt(std::uint64_t n)
{
    return static_cast<int>(std::min<std::uint64_t>(n, INT_MAX));
}

} // namespace

std::atomic<bool>& CFileWork::RunningFlag()
{
    static std::atomic<bool> running {false};
    return running;
}

CFileSystem& CFileWork::FileSystemOf(const CCorlaTextBuffer& buffer)
{
    CFileSystem* fs = buffer.m_fileWork->fs;
    return fs ? *fs : CFileSystem::Default();
}

bool CFileWork::HandOver(CCorlaTextBuffer& buffer, std::function<void()> work)
{
    CFileWorkState& w = *buffer.m_fileWork;
    if (!buffer.m_dispatcher) {
        if (w.stop)
            return false;
        work();
        return !w.stop;
    }
    auto handOver = std::make_shared<CHandOver>();
    handOver->work = std::move(work);
    {
        // The stop request is read under the same lock under which the stopping thread looks
        // for a waiting event, so that one of the two always sees the other.
        std::lock_guard guard(w.handOverLock);
        if (w.stop)
            return false;
        w.handOver = handOver;
    }
    buffer.m_dispatcher->PostToUiThread([handOver] { handOver->Run(); });
    bool done = false;
    {
        std::unique_lock guard(handOver->lock);
        handOver->changed.wait(
            guard, [&] { return handOver->state == CHandOver::State::Done || handOver->wake; });
        done = handOver->state == CHandOver::State::Done;
        if (handOver->state == CHandOver::State::Queued)
            handOver->state = CHandOver::State::Abandoned;
    }
    {
        std::lock_guard guard(w.handOverLock);
        w.handOver.reset();
    }
    return done && !w.stop;
}

void CFileWork::WakeHandOver(CCorlaTextBuffer& buffer)
{
    CFileWorkState& w = *buffer.m_fileWork;
    std::shared_ptr<CHandOver> handOver;
    {
        std::lock_guard guard(w.handOverLock);
        handOver = w.handOver;
    }
    if (!handOver)
        return;
    {
        std::lock_guard guard(handOver->lock);
        handOver->wake = true;
    }
    handOver->changed.notify_all();
}

void CFileWork::RunLoad(CCorlaTextBuffer& buffer, const CLoadJob& job)
{
    bool fileClosed = false;
    try {
        LoadBody(buffer, job, fileClosed);
    } catch (...) {
        // Out of memory, or a dispatcher that failed: the load ends like a failed read, with
        // what could be stored, read-only.
        CFileWorkState& w = *buffer.m_fileWork;
        if (!fileClosed) {
            FileSystemOf(buffer).Close(job.fd);
            if (buffer.m_progress)
                buffer.m_progress->ShowProgressPane(false);
        }
        w.loadFailed = true;
        buffer.m_readOnly = true;
        buffer.m_lines.SetShared(false);
        w.loading = false;
        RunningFlag() = false;
    }
}

void CFileWork::LoadBody(CCorlaTextBuffer& buffer, const CLoadJob& job, bool& fileClosed)
{
    CFileWorkState& w = *buffer.m_fileWork;
    const CFileWorkSettings& s = w.settings;
    LineArray& lines = buffer.m_lines;
    IProgressSink* progress = buffer.m_progress;
    const int range = std::max(s.progressBarRange, 0);
    const bool threaded = job.threaded;

    // Events reach the views through the UI thread when the load runs on its own thread, and
    // at once when it runs on the calling thread.
    const auto deliver = [&](std::function<void()> work) {
        if (threaded)
            return HandOver(buffer, std::move(work));
        work();
        return true;
    };
    // A view may detach, or free the text, from its event: the list is copied first, and a
    // stop requested meanwhile ends the round.
    const auto toViews = [&](auto call) {
        return deliver([&buffer, &w, call] {
            const std::vector<ICorlaBufferListener*> views = buffer.m_views;
            for (ICorlaBufferListener* view : views) {
                if (w.stop)
                    break;
                call(view);
            }
        });
    };
    CLineReader* activeReader = nullptr; // its read-ahead must end before the file is closed
    const auto closeFile = [&] {
        if (activeReader)
            activeReader->StopReading();
        fileClosed = true;
        FileSystemOf(buffer).Close(job.fd);
        if (progress) {
            progress->ShowProgressPane(false);
            progress->SetProgressPos(0);
        }
        lines.SetShared(false);
    };
    const auto clearFlags = [&] {
        w.loading = false;
        RunningFlag() = false;
    };
    // A stop ends the load where it stands, without any further event to the views.
    const auto stopped = [&] {
        closeFile();
        clearFlags();
    };

    if (progress) {
        progress->SetProgressPos(0);
        progress->SetProgressRange(0, range);
    }

    const std::uint64_t size = job.size;
    std::uint64_t estimate = static_cast<std::uint64_t>(s.EstimatedLineLength());
    const std::uint64_t firstGuess = size / estimate + 1;
    int counted = lines.GetCount();
    const auto reserveFor = [&](std::uint64_t more) {
        // The table may still have room from an earlier text; only what is missing is added.
        const std::uint64_t want = std::min<std::uint64_t>(counted + more, kMaxLines);
        const int capacity = lines.GetCapacity();
        if (want > static_cast<std::uint64_t>(capacity))
            lines.Reserve(static_cast<int>(want - static_cast<std::uint64_t>(capacity)));
        return lines.GetCapacity();
    };
    int capacity = reserveFor(std::min(firstGuess, kMaxFirstReservation));
    if (threaded) {
        const int estimated = ClampToInt(firstGuess);
        if (!toViews([estimated](ICorlaBufferListener* v) { v->OnLoadStarted(estimated); }))
            return stopped();
    }

    // Small files are read on this thread alone; a thread of its own pays off for big ones.
    const bool readAhead = size > 4 * CLineReader::kDefaultBlockSize;
    CLineReader reader(FileSystemOf(buffer), job.fd,
        LineEndBytes(buffer.m_lineEndStyle).size() == 2, CLineReader::kDefaultBlockSize,
        CLineReader::kMaxLineBytes, readAhead);
    activeReader = &reader;
    const int blockLines = s.BlockLines();
    int block = 0; // lines read but not yet counted
    std::uint64_t blockBytes = 0;
    std::uint64_t linesRead = 0;
    int lastPos = 0;
    const bool showProgress = progress && s.progressBar && size > 0 && range > 0;
    std::uint64_t nextStepAt = showProgress ? StepStart(1, size, range) : 0;
    bool tooMany = false;
    const auto countBlock = [&] {
        if (block == 0)
            return true;
        lines.Commit(block);
        counted += block;
        const int appended = block;
        block = 0;
        blockBytes = 0;
        if (!threaded)
            return true;
        return toViews([appended](ICorlaBufferListener* v) { v->OnLinesAppended(appended); });
    };

    std::string_view line;
    while (reader.Next(line)) {
        if (static_cast<std::uint64_t>(counted) + block >= static_cast<std::uint64_t>(capacity)) {
            if (!countBlock())
                return stopped();
            // The estimate follows the lines read so far: the bytes per line measured, and the
            // bytes left spread over that many lines.
            const std::uint64_t bytes = reader.BytesRead();
            estimate = std::max<std::uint64_t>(bytes / std::max<std::uint64_t>(linesRead, 1), 1);
            const std::uint64_t left = size > bytes ? size - bytes : 0;
            capacity = reserveFor(left / estimate + 1);
            if (static_cast<std::uint64_t>(counted) >= static_cast<std::uint64_t>(capacity)) {
                tooMany = true; // no table of int indexes holds more lines
                break;
            }
        }
        if (w.stop)
            return stopped();
        lines.SetPending(block, lines.NewSlabLine(line.data(), static_cast<int>(line.size())));
        ++block;
        ++linesRead;
        blockBytes += line.size();
        if ((block >= blockLines || blockBytes >= kMaxBlockBytes) && !countBlock())
            return stopped();
        // The position is worked out only once the bytes read reach the next step of the bar.
        if (showProgress && reader.BytesRead() >= nextStepAt) {
            const std::uint64_t bytes = reader.BytesRead();
            const double part = static_cast<double>(bytes) / static_cast<double>(size);
            const int pos = std::min(static_cast<int>(part * range), range);
            if (pos != lastPos) {
                progress->SetProgressPos(pos);
                lastPos = pos;
            }
            nextStepAt = std::max(bytes + 1, StepStart(lastPos + 1, size, range));
        }
    }
    if (w.stop)
        return stopped();
    if (reader.Failed() || tooMany) {
        // What was read stays visible, but a part must never be saved over the whole file.
        w.loadFailed = true;
        buffer.m_readOnly = true;
    }
    if (linesRead == 0 && counted == 0) {
        // An empty file is one empty line.
        lines.SetPending(0, lines.NewSlabLine("", 0));
        block = 1;
    }
    if (!countBlock())
        return stopped();
    if (!threaded)
        buffer.NotifyViews(nullptr, nullptr, UpdateFlags::LineWidths | UpdateFlags::LineCount, -1);
    closeFile();
    if (s.autosaveAfter != 0 && w.monitor && !w.stop) {
        w.monitor->WatchFile(w.path);
        w.monitor->StartMonitor();
    }
    clearFlags();
    deliver([&buffer] {
        const std::vector<ICorlaBufferListener*> views = buffer.m_views;
        for (ICorlaBufferListener* view : views)
            view->OnLoadFinished();
        buffer.OnLoadFinished();
    });
}

} // namespace corla
