#include "text/FileLoader.h"

#include "platform/Assert.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"
#include "text/CodePage.h"
#include "text/HugeSource.h"
#include "text/LineArray.h"
#include "text/LineReader.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace corla {

namespace {

// No character takes less than a byte: a line without tabs no longer than the widest so far
// cannot be wider, and is not measured.
void Widen(int& widest, const CCodePage& codePage, std::string_view line, int tab)
{
    if (std::cmp_greater(line.size(), widest)
        || std::memchr(line.data(), '\t', line.size()) != nullptr)
        widest = std::max(widest, DisplayColumns(codePage, line, tab));
}

} // namespace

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
    bool wake = false; // a stop request, or the event was destroyed unrun: the loader goes on
    std::function<void()> work;

    // The posted event was destroyed: run, or never to be run.
    void Dropped()
    {
        {
            std::lock_guard guard(lock);
            wake = true;
        }
        changed.notify_all();
    }

    void Run()
    {
        {
            std::lock_guard guard(lock);
            if (state == State::Abandoned)
                return;
            CORLA_ASSERT(state == State::Queued, return );
            state = State::Running;
        }
        // Done also when the work throws on its way to the event loop, so that the loader
        // never waits for an event that is over.
        CScopeExit done([this] {
            {
                std::lock_guard guard(lock);
                state = State::Done;
            }
            changed.notify_all();
        });
        work();
    }
};

// The state a threaded load shares with the events it posted to the UI thread. The loader never
// waits for those events but at its end; they do nothing once the load was stopped, also when
// the UI thread gets to them after the loader is gone.
struct CLoadEvents
{
    std::mutex lock;
    std::condition_variable idle;
    bool closed = false; // a stop: posted events do nothing
    int queued = 0; // posted and not yet over
    bool blockQueued = false; // a queued event counts the lines handed over until it runs
    int published = 0; // the lines handed over, counted or not
    int tab = 0; // the measuring of the lines handed over and not yet counted
    int widest = -1;
    bool measured = true; // every block among them was measured with `tab`
    bool fresh = true; // no block is waiting to be counted

    void Close()
    {
        {
            std::lock_guard guard(lock);
            closed = true;
        }
        idle.notify_all();
    }
};

namespace {

// The first reservation comes from the user's estimate, which may be far off ("AverageLineLength"
// 1 on a file of gigabytes would ask for billions of slots); later ones come from the lines read.
constexpr std::uint64_t kMaxFirstReservation = std::uint64_t(1) << 20;
// A block is also handed over once it holds this much text, so that a file of a few huge lines
// (minified code) shows its first lines at once too; lines of usual length reach the block's
// line count long before.
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t(8) << 20;

std::atomic<bool> g_running {false}; // a load runs somewhere in the program

// The bytes at which the progress bar reaches `pos` of `range`, never past the true crossing.
std::uint64_t StepStart(int pos, std::uint64_t size, int range)
{
    const double at = static_cast<double>(pos) * static_cast<double>(size) / range;
    return at < 1 ? 0 : static_cast<std::uint64_t>(at) - 1;
}

// Moves the bar to `bytes` read of `size`; returns where its next step starts.
std::uint64_t StepProgress(
    IProgressSink& progress, std::uint64_t bytes, std::uint64_t size, int range, int& lastPos)
{
    const double part = static_cast<double>(bytes) / static_cast<double>(size);
    const int pos = std::min(static_cast<int>(part * range), range);
    if (pos != lastPos) {
        progress.SetProgressPos(pos);
        lastPos = pos;
    }
    return std::max(bytes + 1, StepStart(lastPos + 1, size, range));
}

int ClampToInt(std::uint64_t n)
{
    return static_cast<int>(std::min<std::uint64_t>(n, INT_MAX));
}

void ApplyThreadPriority(int priority)
{
    if (priority == 0)
        return;
    // Per-thread nice value on Linux; raising the priority needs a privilege and may fail,
    // which leaves the thread at normal priority.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, NiceForThreadPriority(priority)) != 0) { }
}

} // namespace

// Measures the widths of the blocks a threaded load stored on a thread of its own, where
// measuring costs more than a look for tabs (UTF-8, UTF-7), and hands each block over once it
// is measured, in the order stored. The loader gives it a block's lines and reads on.
class CFileLoader::CMeasurer
{
public:
    CMeasurer(CFileLoader& loader, const CCodePage& codePage)
        : m_loader(loader)
        , m_codePage(codePage)
        , m_thread([this] { Run(); })
    { }
    // Stops at the next block; what was not handed over stays stored (see Finish).
    ~CMeasurer()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    CMeasurer(const CMeasurer&) = delete;
    CMeasurer& operator=(const CMeasurer&) = delete;

    // The lines of the block that ends at line `stored`, to be measured with tabs of `tab` (0:
    // not measured); `lines` comes back empty. Waits while a few blocks are queued already;
    // throws what the thread met.
    void Give(std::vector<const TextLine*>& lines, int stored, int tab)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_jobs.size() < kMaxQueued || m_ended; });
        Rethrow();
        CJob job;
        if (!m_spare.empty()) {
            job.lines = std::move(m_spare.back());
            m_spare.pop_back();
        }
        std::swap(job.lines, lines);
        lines.clear();
        job.stored = stored;
        job.tab = tab;
        m_jobs.push_back(std::move(job));
        guard.unlock();
        m_changed.notify_all();
    }

    // Waits until every block given is handed over and the thread has ended; throws what it met.
    void Finish()
    {
        {
            std::lock_guard guard(m_lock);
            m_finishing = true;
        }
        m_changed.notify_all();
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_ended; });
        Rethrow();
    }

private:
    static constexpr std::size_t kMaxQueued = 4;

    struct CJob
    {
        std::vector<const TextLine*> lines;
        int stored = 0;
        int tab = 0;
    };

    void Rethrow()
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    void Run() noexcept
    {
        std::exception_ptr error;
        try {
            for (;;) {
                CJob job;
                {
                    std::unique_lock guard(m_lock);
                    m_changed.wait(guard, [&] { return m_stop || m_finishing || !m_jobs.empty(); });
                    if (m_stop || m_jobs.empty())
                        break;
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                m_changed.notify_all();
                int widest = job.tab > 0 ? 0 : -1;
                if (job.tab > 0) {
                    for (const TextLine* line : job.lines) {
                        const std::string_view text(
                            line->text, static_cast<std::size_t>(line->length));
                        Widen(widest, m_codePage, text, job.tab);
                    }
                }
                if (m_loader.m_stop)
                    break;
                m_loader.Publish(job.stored, job.tab, widest);
                job.lines.clear();
                std::lock_guard guard(m_lock);
                m_spare.push_back(std::move(job.lines));
            }
        } catch (...) {
            // An allocation that failed on the way to the UI thread: the loader meets it at its
            // next block or its end.
            error = std::current_exception();
        }
        // The one way out: the thread's result, for the loader.
        {
            std::lock_guard guard(m_lock);
            m_error = error;
            m_ended = true;
        }
        m_changed.notify_all();
    }

    CFileLoader& m_loader;
    const CCodePage& m_codePage;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CJob> m_jobs;
    std::vector<std::vector<const TextLine*>> m_spare;
    bool m_stop = false;
    bool m_finishing = false;
    bool m_ended = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once the members above are there
};

namespace {

// A part of the file for one of the threads that store a load's lines.
struct CLoadChunk
{
    std::vector<char> bytes; // from a line start
    std::size_t size = 0; // the bytes to split, up to a line start or the file's end
    bool pieces = false; // whole pieces of a line that goes on in the next chunk
    int tab = 0; // measured with; 0: not measured
    std::uint64_t end = 0; // the file's bytes up to the end of the chunk
    // Made by the thread that split it:
    std::vector<TextLine*> lines;
    int widest = -1;
    std::size_t firstAfterPiece = SIZE_MAX; // the first line that follows a piece of its line
    std::exception_ptr error;
    bool split = false; // under the store's lock
};

// The chunks of the last load that stored its lines on several threads, kept with their memory
// for the next one (fresh memory costs a page fault per page written); loads run one at a time.
class CSpareChunks
{
public:
    void Keep(std::vector<std::unique_ptr<CLoadChunk>>& chunks) noexcept
    {
        std::lock_guard guard(m_lock);
        for (std::unique_ptr<CLoadChunk>& chunk : chunks) {
            // A chunk that grew for a long line goes back to the system.
            if (m_chunks.size() >= kMost || chunk->bytes.capacity() > kMostBytes)
                continue;
            chunk->lines.clear();
            chunk->error = nullptr;
            try {
                m_chunks.push_back(std::move(chunk));
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }
    std::unique_ptr<CLoadChunk> Take()
    {
        std::lock_guard guard(m_lock);
        if (m_chunks.empty())
            return nullptr;
        std::unique_ptr<CLoadChunk> chunk = std::move(m_chunks.back());
        m_chunks.pop_back();
        return chunk;
    }

private:
    static constexpr std::size_t kMost = 8;
    static constexpr std::size_t kMostBytes = std::size_t(2) << 20;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CLoadChunk>> m_chunks;
};

// Never destroyed: a load may end while the program ends.
CSpareChunks& SpareChunks()
{
    static auto* spare = new CSpareChunks;
    return *spare;
}

} // namespace

// The threads of a load that stores its lines on several: each splits the chunks it is given
// into lines, in a slab arena of its own; the loader takes the chunks back in the order given.
// Its end (the destructor) ends the threads and gives their arenas to the lines array, so that
// every line stored stays valid whichever way the load ended.
class CFileLoader::CChunkStore
{
public:
    using CChunk = CLoadChunk;

    CChunkStore(LineArray& lines, int threads, int priority, bool twoByteLineEnds,
        std::size_t maxLine, const CCodePage* measureWith)
        : m_lines(lines)
        , m_twoByte(twoByteLineEnds)
        , m_maxLine(std::max<std::size_t>(maxLine, 1))
        , m_measureWith(measureWith)
    {
        m_lines.ReserveArenas(static_cast<std::size_t>(threads));
        m_arenas.reserve(static_cast<std::size_t>(threads));
        m_threads.reserve(static_cast<std::size_t>(threads));
        // Without memory or threads for more, the ones made do the work.
        for (int i = 0; i < threads; ++i) {
            try {
                m_arenas.push_back(std::make_unique<LineArray::CArena>());
            } catch (const std::bad_alloc&) {
                break;
            }
            try {
                LineArray::CArena* arena = m_arenas.back().get();
                m_threads.emplace_back([this, arena, priority] {
                    ::pthread_setname_np(::pthread_self(), "corla-lines");
                    ApplyThreadPriority(priority);
                    Work(*arena);
                });
            } catch (const std::system_error&) {
                m_arenas.pop_back();
                break;
            }
        }
    }
    ~CChunkStore()
    {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        for (std::unique_ptr<LineArray::CArena>& arena : m_arenas)
            m_lines.Adopt(std::move(arena));
        if (m_keepChunks)
            SpareChunks().Keep(m_chunks);
    }
    CChunkStore(const CChunkStore&) = delete;
    CChunkStore& operator=(const CChunkStore&) = delete;

    int Threads() const { return static_cast<int>(m_threads.size()); }
    // Whether the chunks are kept for the next load at the end: not after a big one, whose time
    // their page faults hardly change, so that its text holds no more than it needs.
    void KeepChunks(bool keep) { m_keepChunks = keep; }
    // Chunks given and not yet taken back; a few more than threads keep every thread busy.
    bool Full() const { return m_given.size() >= m_threads.size() + 2; }
    bool Busy() const { return !m_given.empty(); }

    // A chunk to fill (the loader's, until given).
    CChunk* Spare()
    {
        if (m_spare.empty()) {
            std::unique_ptr<CChunk> chunk = SpareChunks().Take();
            m_chunks.push_back(chunk ? std::move(chunk) : std::make_unique<CChunk>());
            return m_chunks.back().get();
        }
        CChunk* chunk = m_spare.back();
        m_spare.pop_back();
        return chunk;
    }
    void Recycle(CChunk* chunk) { m_spare.push_back(chunk); }

    void Give(CChunk* chunk)
    {
        m_given.push_back(chunk);
        {
            std::lock_guard guard(m_lock);
            chunk->split = false;
            m_queue.push_back(chunk);
        }
        m_wake.notify_one();
    }

    // The first chunk given and not taken back, once split (waiting for it when `wait`); null
    // when it is not split yet.
    CChunk* Take(bool wait)
    {
        if (m_given.empty())
            return nullptr;
        CChunk* chunk = m_given.front();
        std::unique_lock guard(m_lock);
        if (wait)
            m_done.wait(guard, [&] { return chunk->split; });
        if (!chunk->split)
            return nullptr;
        guard.unlock();
        m_given.pop_front();
        return chunk;
    }

private:
    void Work(LineArray::CArena& arena) noexcept
    {
        for (;;) {
            CChunk* chunk = nullptr;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [&] { return m_quit || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                chunk = m_queue.front();
                m_queue.pop_front();
            }
            // The one way out of a chunk: its lines, or what stopped them for the loader.
            try {
                Split(*chunk, arena);
            } catch (...) {
                chunk->error = std::current_exception();
            }
            {
                std::lock_guard guard(m_lock);
                chunk->split = true;
            }
            m_done.notify_all();
        }
    }

    void Split(CChunk& chunk, LineArray::CArena& arena) const
    {
        chunk.lines.clear();
        chunk.error = nullptr;
        chunk.firstAfterPiece = SIZE_MAX;
        const int tab = m_measureWith ? chunk.tab : 0;
        chunk.widest = tab > 0 ? 0 : -1;
        bool pieceBefore = false;
        SplitLines(chunk.bytes.data(), chunk.size, m_twoByte, m_maxLine,
            [&](std::string_view line, LineEnd end, bool piece) {
                if (pieceBefore && chunk.firstAfterPiece == SIZE_MAX)
                    chunk.firstAfterPiece = chunk.lines.size();
                pieceBefore = piece;
                chunk.lines.push_back(
                    arena.NewLine(line.data(), static_cast<int>(line.size()), end));
                if (tab > 0)
                    Widen(chunk.widest, *m_measureWith, line, tab);
            });
    }

    LineArray& m_lines;
    const bool m_twoByte;
    const std::size_t m_maxLine;
    const CCodePage* const m_measureWith;
    std::vector<std::unique_ptr<CChunk>> m_chunks; // the loader's
    std::vector<CChunk*> m_spare; // the loader's
    std::deque<CChunk*> m_given; // the loader's, in file order
    std::vector<std::unique_ptr<LineArray::CArena>> m_arenas;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<CChunk*> m_queue;
    bool m_quit = false;
    bool m_keepChunks = true;
    std::vector<std::thread> m_threads; // last: they start once the members above are there
};

CFileLoader::CFileLoader(LineArray& lines, ILoadTarget& target)
    : m_lines(lines)
    , m_target(target)
{ }

CFileLoader::~CFileLoader()
{
    StopAndWait();
}

bool CFileLoader::IsAnyRunning()
{
    return g_running.load();
}

CFileSystem& CFileLoader::FileSystem() const
{
    return m_host.fs ? *m_host.fs : CFileSystem::Default();
}

void CFileLoader::SetState(State from, State to)
{
    CORLA_CHECK(m_state == from);
    m_state = to;
}

bool CFileLoader::Claim(const std::string& path, const CLoadHost& host)
{
    if (m_loading)
        return false;
    bool idle = false;
    if (!g_running.compare_exchange_strong(idle, true))
        return false;
    // An earlier load has ended, but its thread may still be delivering its last event.
    StopAndWait();
    SetState(State::Idle, State::Claimed);
    m_events = std::make_shared<CLoadEvents>();
    m_host = host;
    m_path = path;
    m_stop = false;
    m_failed = false;
    m_loading = true;
    if (m_host.progress)
        m_host.progress->ShowProgressPane(true);
    return true;
}

int CFileLoader::CountedLines() const
{
    return m_huge ? m_hugeCounted.load() : m_lines.GetCount();
}

void CFileLoader::CommitLines(int n)
{
    if (m_huge)
        m_hugeCounted += n;
    else
        m_lines.Commit(n);
}

void CFileLoader::Start(const CLoadJob& job)
{
    SetState(State::Claimed, State::Reading);
    m_huge = job.huge;
    m_hugeCounted = 0;
    m_linesCut = false;
    m_loadError = job.fd < 0 ? job.openError : 0;
    m_stored = CountedLines();
    if (job.fd >= 0 && job.threaded) {
        m_lines.SetShared(true);
        try {
            const int priority = m_host.settings.fileWorkThreadPriority;
            m_thread = std::thread([this, job, priority] {
                ::pthread_setname_np(::pthread_self(), "corla-load");
                ApplyThreadPriority(priority);
                Run(job);
            });
            return;
        } catch (const std::system_error&) {
            m_lines.SetShared(false); // no thread to be had: load on this one
        }
    }
    CLoadJob here = job;
    here.threaded = false;
    Run(here);
}

void CFileLoader::StopAndWait() noexcept
{
    if (!m_thread.joinable())
        return;
    // The loader may be waiting for the UI thread to run an event, while the UI thread is here
    // waiting for the loader: the stop request makes it give up that event and end.
    m_stop = true;
    if (m_events)
        m_events->Close();
    WakeHandOver();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // a listener freed the text from an event the loader ran itself
    else
        m_thread.join();
}

void CFileLoader::ClearStop()
{
    m_stop = false;
}

void CFileLoader::Run(const CLoadJob& job) noexcept
{
    LoadResult result = LoadResult::Failed;
    CScopeExit finish([&] { Finish(job, result); });
    try {
        result = job.fd < 0 ? LoadResult::OpenFailed : job.huge ? ReadIndex(job) : Read(job);
    } catch (const std::bad_alloc&) {
        result = LoadResult::OutOfMemory;
    } catch (...) {
        // A file layer or a dispatcher that threw: the load ends like a failed read.
        result = LoadResult::Failed;
    }
}

void CFileLoader::Finish(const CLoadJob& job, LoadResult result) noexcept
{
    CORLA_CHECK(m_state == State::Reading);
    // The reader, and with it its read-ahead thread, ended with Read: the file may close.
    if (job.fd >= 0)
        FileSystem().Close(job.fd);
    // The lines handed over are counted by the UI thread's events; once they have run, the
    // lines stored after the last block (a load cut short) are counted here.
    if (result != LoadResult::Stopped && job.threaded && !WaitForEvents())
        result = LoadResult::Stopped;
    if (m_stop)
        result = LoadResult::Stopped;
    if (result != LoadResult::Stopped && m_stored > CountedLines())
        CommitLines(m_stored - CountedLines());
    if (IProgressSink* progress = m_host.progress) {
        progress->ShowProgressPane(false);
        if (job.fd >= 0)
            progress->SetProgressPos(0);
    }
    m_lines.SetShared(false);
    if (IsFailedLoad(result))
        m_failed = true;
    if (result == LoadResult::Complete)
        m_target.OnFileRead();
    m_state = State::Idle;
    // Once per load, by whichever comes first: the program-wide flag may belong to the next
    // load already when the other comes.
    const auto endLoading = [this] {
        if (m_loading.exchange(false))
            g_running = false;
    };
    if (result != LoadResult::Stopped && job.threaded && !m_host.dispatcher) {
        // The end is told on this thread: whoever polls the program-wide flag from another sees
        // it clear only once the end has been told.
        const bool mine = m_loading.exchange(false);
        m_target.OnLoadEnded(result, true);
        if (mine)
            g_running = false;
        return;
    }
    if (result == LoadResult::Stopped || !job.threaded) {
        endLoading();
        if (result == LoadResult::Stopped)
            return;
        m_target.OnLoadEnded(result, job.threaded);
        return;
    }
    // The end is posted before the load stops counting as loading, so that whoever waits for
    // that (and then lets the dispatcher go) meets no loader still posting; the event clears
    // the flags itself should it run first.
    try {
        HandOver(
            [this, endLoading, result] {
                endLoading();
                m_target.OnLoadEnded(result, true);
            },
            endLoading);
    } catch (const std::bad_alloc&) {
        // No memory left for the event: the flags tell the rest.
    }
    endLoading();
}

void CFileLoader::Post(std::function<void()> work)
{
    if (!m_host.dispatcher) {
        if (!m_stop)
            work();
        return;
    }
    const std::shared_ptr<CLoadEvents> events = m_events;
    {
        std::lock_guard guard(events->lock);
        if (events->closed)
            return;
        ++events->queued;
    }
    // Over once the event is destroyed, run or not (a dispatcher destroys what it cannot
    // queue), also when this throws on the way. Only `events` is touched then: a view may have
    // freed the loader from the work.
    const std::shared_ptr<void> over(nullptr, [events](void*) {
        {
            std::lock_guard guard(events->lock);
            --events->queued;
        }
        events->idle.notify_all();
    });
    m_host.dispatcher->PostToUiThread([events, over, work = std::move(work)] {
        {
            std::lock_guard guard(events->lock);
            if (events->closed)
                return;
        }
        work();
    });
}

void CFileLoader::Publish(int stored, int tab, int widest)
{
    CLoadEvents& events = *m_events;
    bool post = false;
    {
        std::lock_guard guard(events.lock);
        if (events.closed)
            return;
        if (events.fresh) {
            events.tab = tab;
            events.widest = widest;
            events.measured = widest >= 0;
        } else if (tab != events.tab || widest < 0) {
            events.tab = tab;
            events.measured = false;
        } else {
            events.widest = std::max(events.widest, widest);
        }
        events.fresh = false;
        events.published = stored;
        post = !events.blockQueued;
        events.blockQueued = true;
    }
    if (!post)
        return;
    // Should this throw (no memory), the load ends, and its end counts the lines.
    const std::shared_ptr<CLoadEvents> shared = m_events;
    Post([this, shared] { TakeBlocks(*shared); });
}

void CFileLoader::TakeBlocks(CLoadEvents& events)
{
    int to = 0;
    int tab = 0;
    int widest = -1;
    {
        std::lock_guard guard(events.lock);
        to = events.published;
        tab = events.tab;
        widest = events.measured ? events.widest : -1;
        events.blockQueued = false;
        events.fresh = true;
    }
    const int count = CountedLines();
    if (to <= count)
        return;
    CommitLines(to - count);
    m_target.OnBlockAppended(to - count, tab, widest);
}

bool CFileLoader::WaitForEvents()
{
    if (!m_host.dispatcher)
        return !m_stop;
    std::unique_lock guard(m_events->lock);
    m_events->idle.wait(guard, [&] { return m_events->closed || m_events->queued == 0; });
    return !m_events->closed;
}

bool CFileLoader::HandOver(std::function<void()> work, const std::function<void()>& posted)
{
    if (!m_host.dispatcher) {
        if (m_stop)
            return false;
        work();
        return !m_stop;
    }
    auto handOver = std::make_shared<CHandOver>();
    handOver->work = std::move(work);
    {
        // The stop request is read under the same lock under which the stopping thread looks
        // for a waiting event, so that one of the two always sees the other.
        std::lock_guard guard(m_handOverLock);
        if (m_stop)
            return false;
        CORLA_CHECK(!m_handOver);
        m_handOver = handOver;
    }
    CScopeExit forget([&] {
        std::lock_guard guard(m_handOverLock);
        m_handOver.reset();
    });
    // An event destroyed unrun (the dispatcher could not queue it, or the program ends) lets
    // the loader go as a stop does.
    m_host.dispatcher->PostToUiThread(
        [handOver, dropped = std::shared_ptr<void>(nullptr, [handOver](void*) {
            handOver->Dropped();
        })] { handOver->Run(); });
    if (posted)
        posted();
    bool done = false;
    {
        std::unique_lock guard(handOver->lock);
        handOver->changed.wait(
            guard, [&] { return handOver->state == CHandOver::State::Done || handOver->wake; });
        done = handOver->state == CHandOver::State::Done;
        if (handOver->state == CHandOver::State::Queued)
            handOver->state = CHandOver::State::Abandoned;
    }
    return done && !m_stop;
}

void CFileLoader::WakeHandOver()
{
    std::shared_ptr<CHandOver> handOver;
    {
        std::lock_guard guard(m_handOverLock);
        handOver = m_handOver;
    }
    if (!handOver)
        return;
    {
        std::lock_guard guard(handOver->lock);
        handOver->wake = true;
    }
    handOver->changed.notify_all();
}

LoadResult CFileLoader::Read(const CLoadJob& job)
{
    const CLoadSaveSettings& s = m_host.settings;
    LineArray& lines = m_lines;
    IProgressSink* progress = m_host.progress;
    const int range = std::max(s.progressBarRange, 0);
    const bool threaded = job.threaded;

    if (progress) {
        progress->SetProgressPos(0);
        progress->SetProgressRange(0, range);
    }

    const std::uint64_t size = job.size;
    std::uint64_t estimate = static_cast<std::uint64_t>(s.EstimatedLineLength());
    const std::uint64_t firstGuess = size / estimate + 1;
    const std::uint64_t maxLines = std::min<std::uint64_t>(job.maxLines, kMaxTextLines);
    int stored = m_stored; // stored and handed over; the next line goes into slot stored + block
    const auto reserveFor = [&](std::uint64_t more) {
        // The table may still have room from an earlier text; only what is missing is added.
        const std::uint64_t want = std::min<std::uint64_t>(stored + more, maxLines);
        const int capacity = lines.GetCapacity();
        if (want > static_cast<std::uint64_t>(capacity))
            lines.Reserve(static_cast<int>(want - static_cast<std::uint64_t>(capacity)));
        // Room left from an earlier text counts only up to the limit.
        return static_cast<int>(std::min<std::uint64_t>(lines.GetCapacity(), maxLines));
    };
    int capacity = reserveFor(std::min(firstGuess, kMaxFirstReservation));
    if (threaded) {
        const int estimated = ClampToInt(firstGuess);
        Post([this, estimated] { m_target.OnLoadBegun(estimated); });
        if (m_stop)
            return LoadResult::Stopped;
        LoadResult result = LoadResult::Complete;
        if (size >= job.split.from && ReadInChunks(job, result))
            return result;
    }

    // Small files are read on this thread alone; a thread of its own pays off for big ones.
    const bool readAhead = size > 4 * CLineReader::kDefaultBlockSize;
    CLineReader reader(FileSystem(), job.fd, job.twoByteLineEnds, CLineReader::kDefaultBlockSize,
        job.split.maxLineBytes, readAhead);
    // Fresh memory costs a page fault per page written; for a big file the line memory is made
    // present ahead on a thread of its own.
    if (readAhead)
        lines.BeginBulk();
    CScopeExit endBulk([&] { lines.EndBulk(); });
    const int blockLines = s.BlockLines();
    int block = 0; // lines read but not yet counted
    std::uint64_t blockBytes = 0;
    std::uint64_t linesRead = 0;
    int lastPos = 0;
    const bool showProgress = progress && s.progressBar && size > 0 && range > 0;
    std::uint64_t nextStepAt = showProgress ? StepStart(1, size, range) : 0;
    bool tooMany = false;
    // Widths are measured for threaded loads only: a load on the calling thread tells the views
    // once at its end, and they measure what they show.
    const CCodePage* measureWith = threaded ? job.codePage : nullptr;
    int tab = measureWith ? m_measureTab.load() : 0;
    int widest = tab > 0 ? 0 : -1;
    // Where measuring costs more than a look for tabs, a thread of its own measures the blocks.
    std::unique_ptr<CMeasurer> measurer;
    std::vector<const TextLine*> toMeasure; // the block's lines
    if (measureWith && !measureWith->KeepsLength() && m_host.dispatcher) {
        try {
            measurer = std::make_unique<CMeasurer>(*this, *measureWith);
        } catch (const std::system_error&) {
            // No thread to be had: the lines are measured here.
        }
    }
    const auto countBlock = [&] {
        if (block == 0)
            return true;
        stored += block;
        m_stored = stored;
        const int blockTab = tab;
        const int blockWidest = widest;
        const int appended = block;
        block = 0;
        blockBytes = 0;
        if (!threaded) {
            lines.Commit(appended);
            return true;
        }
        if (measurer)
            measurer->Give(toMeasure, stored, blockTab);
        else
            Publish(stored, blockTab, blockWidest);
        tab = measureWith ? m_measureTab.load() : 0;
        widest = tab > 0 ? 0 : -1;
        return !m_stop;
    };
    // Lines stored before an exception are counted on the way out (Finish), so that they stay.
    CScopeExit keepStored([&] { m_stored = stored + block; });

    std::string_view line;
    LineEnd end = LineEnd::None;
    bool pieceBefore = false;
    while (reader.Next(line, end)) {
        if (static_cast<std::uint64_t>(stored) + block >= static_cast<std::uint64_t>(capacity)) {
            if (!countBlock())
                return LoadResult::Stopped;
            // The estimate follows the lines read so far: the bytes per line measured, and the
            // bytes left spread over that many lines.
            const std::uint64_t bytes = reader.BytesRead();
            estimate = std::max<std::uint64_t>(bytes / std::max<std::uint64_t>(linesRead, 1), 1);
            const std::uint64_t left = size > bytes ? size - bytes : 0;
            capacity = reserveFor(left / estimate + 1);
            if (static_cast<std::uint64_t>(stored) >= static_cast<std::uint64_t>(capacity)) {
                tooMany = true; // no table of int indexes holds more lines
                break;
            }
        }
        if (m_stop)
            return LoadResult::Stopped;
        if (pieceBefore)
            m_linesCut = true;
        pieceBefore = end == LineEnd::None;
        TextLine* made = lines.NewSlabLine(line.data(), static_cast<int>(line.size()), end);
        lines.Store(stored + block, made);
        if (measurer)
            toMeasure.push_back(made);
        ++block;
        ++linesRead;
        blockBytes += line.size();
        if (tab > 0 && !measurer)
            Widen(widest, *measureWith, line, tab);
        if ((block >= blockLines || blockBytes >= kMaxBlockBytes) && !countBlock())
            return LoadResult::Stopped;
        // The position is worked out only once the bytes read reach the next step of the bar.
        if (showProgress && reader.BytesRead() >= nextStepAt)
            nextStepAt = StepProgress(*progress, reader.BytesRead(), size, range, lastPos);
    }
    if (m_stop)
        return LoadResult::Stopped;
    if (linesRead == 0 && stored == 0) {
        // An empty file is one empty line.
        TextLine* made = lines.NewSlabLine("", 0);
        lines.Store(0, made);
        if (measurer)
            toMeasure.push_back(made);
        block = 1;
    }
    if (!countBlock())
        return LoadResult::Stopped;
    if (measurer)
        measurer->Finish();
    if (m_stop)
        return LoadResult::Stopped;
    if (tooMany)
        return LoadResult::TooManyLines;
    if (reader.Failed())
        m_loadError = reader.Error();
    return reader.Failed() ? LoadResult::ReadFailed : LoadResult::Complete;
}

bool CFileLoader::ReadInChunks(const CLoadJob& job, LoadResult& result)
{
    const CLoadSplit& split = job.split;
    int threads = split.threads;
    if (threads <= 0) {
        // Storing into memory kept from earlier texts (its pages present) gains up to about four
        // threads; fresh memory's page faults do not get faster with more than two (a 200 MB
        // load: 2 threads 0.097 s, 4 threads 0.107 s; 1 GiB: 3 threads 0.46 s, 6 0.49 s).
        const bool present = LineArray::KeptSlabBytes() >= job.size * 2;
        threads = std::clamp(
            static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, present ? 4 : 2);
    }
    const CCodePage* measureWith = job.codePage;
    CChunkStore store(m_lines, threads, m_host.settings.fileWorkThreadPriority, job.twoByteLineEnds,
        split.maxLineBytes, measureWith);
    if (store.Threads() == 0)
        return false;
    store.KeepChunks(job.size < LineArray::kKeptSlabLimit);

    const CLoadSaveSettings& s = m_host.settings;
    LineArray& lines = m_lines;
    IProgressSink* progress = m_host.progress;
    const int range = std::max(s.progressBarRange, 0);
    const std::uint64_t size = job.size;
    const std::uint64_t maxLines = std::min<std::uint64_t>(job.maxLines, kMaxTextLines);
    const std::size_t chunkBytes = std::max<std::size_t>(split.chunkBytes, 1);
    const std::size_t maxLine = std::max<std::size_t>(split.maxLineBytes, 1);
    int stored = m_stored;
    int capacity = static_cast<int>(std::min<std::uint64_t>(lines.GetCapacity(), maxLines));
    std::uint64_t linesStored = 0;
    int lastPos = 0;
    const bool showProgress = progress && s.progressBar && size > 0 && range > 0;
    std::uint64_t nextStepAt = showProgress ? StepStart(1, size, range) : 0;
    bool pieceBefore = false; // the last line stored is a piece of its line
    bool tooMany = false;
    result = LoadResult::Complete;

    // The chunks' lines go into the table in file order, each chunk handed over to the views.
    const auto take = [&](CChunkStore::CChunk& chunk) {
        if (chunk.error)
            std::rethrow_exception(chunk.error);
        std::size_t n = chunk.lines.size();
        if (stored + n > maxLines) {
            n = static_cast<std::size_t>(maxLines - static_cast<std::uint64_t>(stored));
            tooMany = true;
        }
        if (n > 0) {
            if (stored + n > static_cast<std::uint64_t>(capacity)) {
                // The estimate follows the lines so far: the bytes per line measured, and the
                // bytes left spread over that many lines.
                const std::uint64_t estimate =
                    std::max<std::uint64_t>(chunk.end / (linesStored + n), 1);
                const std::uint64_t left = size > chunk.end ? size - chunk.end : 0;
                const std::uint64_t want =
                    std::min<std::uint64_t>(stored + n + left / estimate + 1, maxLines);
                const int have = lines.GetCapacity();
                if (want > static_cast<std::uint64_t>(have))
                    lines.Reserve(static_cast<int>(want - static_cast<std::uint64_t>(have)));
                capacity = static_cast<int>(std::min<std::uint64_t>(lines.GetCapacity(), maxLines));
            }
            lines.StoreRange(stored, chunk.lines.data(), static_cast<int>(n));
            if (pieceBefore || chunk.firstAfterPiece < n)
                m_linesCut = true;
            stored += static_cast<int>(n);
            m_stored = stored;
            linesStored += n;
            if (n < chunk.lines.size() && chunk.widest >= 0) {
                // The widest of the lines stored only (the last chunk of too many lines).
                chunk.widest = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const TextLine& line = *chunk.lines[i];
                    Widen(chunk.widest, *measureWith,
                        std::string_view(line.text, static_cast<std::size_t>(line.length)),
                        chunk.tab);
                }
            }
            Publish(stored, chunk.tab, chunk.widest);
        }
        pieceBefore = chunk.pieces;
        if (showProgress && chunk.end >= nextStepAt)
            nextStepAt = StepProgress(*progress, chunk.end, size, range, lastPos);
        store.Recycle(&chunk);
    };
    // Takes the chunks split so far, waiting for the first when `wait`; false once no more
    // are wanted.
    const auto takeSplit = [&](bool wait) {
        while (CChunkStore::CChunk* chunk = store.Take(wait)) {
            wait = false;
            take(*chunk);
            if (tooMany || m_stop)
                return false;
        }
        return true;
    };
    const auto tabNow = [&] { return measureWith ? m_measureTab.load() : 0; };

    CFileSystem& fs = FileSystem();
    CChunkStore::CChunk* chunk = store.Spare();
    std::size_t filled = 0; // bytes in `chunk`
    std::size_t scanFrom = 0; // no line start was found before this
    std::uint64_t offset = 0; // the file's bytes read
    std::exception_ptr readError;
    int readErrno = 0;
    for (;;) {
        if (m_stop || !takeSplit(false))
            break;
        if (chunk->bytes.size() < filled + chunkBytes)
            chunk->bytes.resize(filled + chunkBytes);
        long got = 0;
        try {
            got = fs.Read(job.fd, chunk->bytes.data() + filled, chunkBytes);
        } catch (...) {
            // The chunks read before it are stored first, as the line reader hands out the lines
            // before a read that throws.
            readError = std::current_exception();
            break;
        }
        if (got <= 0) {
            // The end of the file, or of what could be read: the rest is its last lines.
            if (got < 0) {
                readErrno = errno;
                result = LoadResult::ReadFailed;
            }
            chunk->size = filled;
            chunk->pieces = false;
            chunk->end = offset;
            chunk->tab = tabNow();
            store.Give(chunk);
            chunk = nullptr;
            break;
        }
        filled += static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
        std::size_t at = LastLineStart(chunk->bytes.data(), filled, scanFrom, job.twoByteLineEnds);
        bool pieces = false;
        if (at == 0 && filled > maxLine) {
            // One line so far: its pieces that are sure to come go ahead.
            const std::size_t text = FindLineEndByte(chunk->bytes.data(), 0, filled);
            if (text > maxLine) {
                at = (text - 1) / maxLine * maxLine;
                pieces = true;
            }
        }
        if (at == 0) {
            scanFrom = filled;
            continue;
        }
        while (store.Full() && takeSplit(true)) { }
        if (tooMany || m_stop)
            break;
        CChunkStore::CChunk* next = store.Spare();
        const std::size_t rest = filled - at;
        if (next->bytes.size() < rest + chunkBytes)
            next->bytes.resize(rest + chunkBytes);
        std::memcpy(next->bytes.data(), chunk->bytes.data() + at, rest);
        chunk->size = at;
        chunk->pieces = pieces;
        chunk->end = offset - rest;
        chunk->tab = tabNow();
        store.Give(chunk);
        chunk = next;
        filled = rest;
        scanFrom = rest;
    }
    if (chunk)
        store.Recycle(chunk);
    while (!tooMany && !m_stop && store.Busy() && takeSplit(true)) { }
    if (m_stop) {
        result = LoadResult::Stopped;
        return true;
    }
    if (tooMany) {
        result = LoadResult::TooManyLines;
        return true;
    }
    if (readError)
        std::rethrow_exception(readError);
    if (linesStored == 0 && stored == 0) {
        // An empty file is one empty line.
        lines.Store(0, lines.NewSlabLine("", 0));
        m_stored = stored = 1;
        const int tab = tabNow();
        Publish(stored, tab, tab > 0 ? 0 : -1);
    }
    if (result == LoadResult::ReadFailed)
        m_loadError = readErrno;
    return true;
}

} // namespace corla

namespace corla {

LoadResult CFileLoader::ReadIndex(const CLoadJob& job)
{
    const CLoadSaveSettings& s = m_host.settings;
    CHugeSource& index = *job.huge;
    IProgressSink* progress = m_host.progress;
    const int range = std::max(s.progressBarRange, 0);
    const bool threaded = job.threaded;
    if (progress) {
        progress->SetProgressPos(0);
        progress->SetProgressRange(0, range);
    }
    const std::uint64_t size = job.size;
    if (threaded) {
        const int estimated =
            ClampToInt(size / static_cast<std::uint64_t>(s.EstimatedLineLength()) + 1);
        Post([this, estimated] { m_target.OnLoadBegun(estimated); });
        if (m_stop)
            return LoadResult::Stopped;
    }
    // The line reader's own rules, so that every line and line end is the normal load's; a
    // line is stored as its offset only, one per block of lines.
    CLineReader reader(FileSystem(), job.fd, job.twoByteLineEnds, CLineReader::kDefaultBlockSize,
        CHugeSource::kMaxLine, true);
    const std::int64_t blockLines =
        (std::max<std::int64_t>(s.BlockLines(), CHugeSource::kBlockLines)
            / CHugeSource::kBlockLines)
        * CHugeSource::kBlockLines;
    // The first screen goes out after a few lines, the rest in the usual blocks.
    std::int64_t publishAt = CHugeSource::kBlockLines * 4;
    const CCodePage* measureWith = threaded ? job.codePage : nullptr;
    int tab = measureWith ? m_measureTab.load() : 0;
    int widest = tab > 0 ? 0 : -1;
    std::int64_t lines = 0;
    std::uint64_t start = 0;
    std::uint64_t blockBytesAt = 0;
    int lastPos = 0;
    const bool showProgress = progress && s.progressBar && size > 0 && range > 0;
    std::uint64_t nextStepAt = showProgress ? StepStart(1, size, range) : 0;
    bool tooMany = false;
    const auto maxLines =
        static_cast<std::int64_t>(std::min<std::uint64_t>(job.maxLines, kMaxTextLines));
    const auto publish = [&] {
        index.SetStored(lines, start);
        m_stored = static_cast<int>(lines);
        blockBytesAt = start;
        if (!threaded) {
            CommitLines(m_stored - CountedLines());
            return true;
        }
        Publish(m_stored, tab, widest);
        tab = measureWith ? m_measureTab.load() : 0;
        widest = tab > 0 ? 0 : -1;
        return !m_stop.load();
    };
    std::string_view line;
    LineEnd end = LineEnd::None;
    bool pieceBefore = false;
    while (reader.Next(line, end)) {
        if (lines >= maxLines) {
            tooMany = true; // a line past the most a text holds
            break;
        }
        if (lines % CHugeSource::kBlockLines == 0)
            index.NoteBlockStart(lines / CHugeSource::kBlockLines, start);
        // Only a piece of an overlong line is followed by a line without ending itself.
        if (pieceBefore)
            m_linesCut = true;
        pieceBefore = end == LineEnd::None;
        ++lines;
        start = reader.BytesRead();
        if (tab > 0)
            Widen(widest, *measureWith, line, tab);
        if (lines % CHugeSource::kBlockLines == 0
            && (lines >= publishAt || start - blockBytesAt >= kMaxBlockBytes)) {
            if (!publish())
                return LoadResult::Stopped;
            publishAt = lines + blockLines;
        }
        if (showProgress && start >= nextStepAt)
            nextStepAt = StepProgress(*progress, start, size, range, lastPos);
        if (m_stop)
            return LoadResult::Stopped;
    }
    if (m_stop)
        return LoadResult::Stopped;
    if (!publish())
        return LoadResult::Stopped;
    if (tooMany)
        return LoadResult::TooManyLines;
    if (reader.Failed())
        m_loadError = reader.Error();
    return reader.Failed() ? LoadResult::ReadFailed : LoadResult::Complete;
}

} // namespace corla
