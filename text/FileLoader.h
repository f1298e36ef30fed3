#pragma once

#include "text/LoadSaveSettings.h"
#include "text/LoadTarget.h"
#include "text/TextTypes.h"
#include "text/UiHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corla {

class CCodePage;
class CFileSystem;
class CHugeSource;
class LineArray;
struct CHandOver;
struct CLoadEvents;
struct TextLine;

/// How a threaded load of a big file shares the storing of its lines among threads: the loader
/// reads the file in chunks cut at line starts, a few threads split them into lines in slab
/// memory of their own, and the loader puts the lines into the table in file order. Tests make
/// the sizes small.
struct CLoadSplit
{
    std::uint64_t from = std::uint64_t(4) << 20; // files this big and bigger; smaller on one thread
    std::size_t chunkBytes = std::size_t(1) << 20; // read at a time, the file layer's reads
    std::size_t maxLineBytes = std::size_t(0x7FFFFF00); // longer lines come in pieces
    int threads = 0; // 0: by the cores and the memory at hand, at most 4
};

/// One open file to load.
struct CLoadJob
{
    int fd = -1; // open for reading and closed by the load; -1: the open failed
    int openError = 0; // errno of the failed open, 0 when none is known
    std::uint64_t size = 0;
    bool threaded = false; // on a thread of the loader's own
    bool twoByteLineEnds = true; // line-end styles 0 and 1
    const CCodePage* codePage = nullptr; // for measuring the lines' widths; null: not measured
    /// A huge file: the load builds this index instead of storing lines (the lines array stays
    /// empty and the counted lines are CountedLines()).
    CHugeSource* huge = nullptr;
    /// The load stops with LoadResult::TooManyLines before a line past this many.
    std::uint64_t maxLines = kMaxTextLines;
    CLoadSplit split;
};

/// Where a load reports besides its target; fixed for the length of one load.
struct CLoadHost
{
    CFileSystem* fs = nullptr; // null: the system's
    IUiDispatcher* dispatcher = nullptr; // null: events run on the loading thread
    IProgressSink* progress = nullptr;
    CLoadSaveSettings settings;
};

/// The loading of one buffer's file: its thread, the line reader with its read-ahead, the
/// progress pane and the hand-over of events to the UI thread. The lines go straight into
/// `lines` (the loader stores them after the counted ones; a threaded load's events count them
/// on the UI thread, so that the UI thread sees the count change only inside an event); the
/// events go to `target`. A threaded load waits for the UI thread only at its end. Every way a load ends (end of file, stop, read error, exception) passes one
/// finishing step that closes the file, removes the pane and, unless stopped, publishes the
/// result. Only one load runs in the program at a time. Methods are for the buffer's (UI)
/// thread unless stated.
class CFileLoader
{
public:
    CFileLoader(LineArray& lines, ILoadTarget& target);
    ~CFileLoader(); // stops a running load and waits for it
    CFileLoader(const CFileLoader&) = delete;
    CFileLoader& operator=(const CFileLoader&) = delete;

    /// Takes the program's one load for `path`: false when a load runs anywhere. Waits for an
    /// earlier thread of this loader, then counts as loading and shows the progress pane.
    bool Claim(const std::string& path, const CLoadHost& host);
    /// Runs the claimed load: on a thread of its own when job.threaded (and a thread can be had),
    /// else before returning. A job without a file ends at once with LoadResult::OpenFailed.
    void Start(const CLoadJob& job);
    /// Asks a running load to stop and waits until its thread has ended (from the loader's own
    /// thread, inside an event, it only lets the thread go). The load tells nobody of its end.
    void StopAndWait() noexcept;
    /// Forgets a stop request of a load that is over (a new text).
    void ClearStop();
    /// The tab size of the views: from the next block on, a threaded load measures each line's
    /// width on its own thread, where the line's bytes are fresh, and hands the block's widest
    /// over with the block, so that the UI thread measures nothing. 0 measures nothing. Any
    /// thread.
    void SetMeasureTab(int tabSize) { m_measureTab.store(tabSize); }

    /// True once a stop was requested (a view freed the text from an event): the rest of an
    /// event round is skipped. Any thread.
    bool StopRequested() const { return m_stop.load(); }

    /// From Claim until the finishing step; any thread.
    bool IsLoading() const { return m_loading.load(); }
    /// True when the last load did not read its whole file.
    bool LoadFailed() const { return m_failed.load(); }
    /// The file being loaded or last loaded.
    const std::string& Path() const { return m_path; }
    CFileSystem& FileSystem() const;

    /// A load runs somewhere in the program.
    static bool IsAnyRunning();
    /// The lines counted so far (of the lines array, or of a huge file's index).
    int CountedLines() const;
    /// True when the last load handed out a line in pieces: longer than CHugeSource::kMaxLine
    /// in a huge file, than CLineReader::kMaxLineBytes otherwise.
    bool LinesCut() const { return m_linesCut.load(); }
    /// The errno of the open or read that failed the last load, 0 when none is known.
    int LoadError() const { return m_loadError.load(); }

private:
    class CMeasurer;
    class CChunkStore;

    enum class State
    {
        Idle,
        Claimed,
        Reading,
    };

    void Run(const CLoadJob& job) noexcept;
    LoadResult Read(const CLoadJob& job);
    /// Read's storing on several threads; false when no thread could be had (nothing read).
    bool ReadInChunks(const CLoadJob& job, LoadResult& result);
    LoadResult ReadIndex(const CLoadJob& job);
    void CommitLines(int n);
    void Finish(const CLoadJob& job, LoadResult result) noexcept;
    /// Posts `work` to the UI thread without waiting for it (runs it here without a
    /// dispatcher). Posted work does nothing once a stop was requested.
    void Post(std::function<void()> work);
    /// Hands the lines stored up to `stored` over to the UI thread without waiting: one queued
    /// event counts all the lines handed over until it runs, so that blocks arriving while the
    /// UI thread is busy reach the views as one update. `tab` and `widest` are the block's.
    void Publish(int stored, int tab, int widest);
    /// The UI thread's side of Publish: counts the lines handed over and tells the target.
    void TakeBlocks(CLoadEvents& events);
    /// Waits until every event posted has run; false when a stop came first.
    bool WaitForEvents();
    /// Runs `work` on the UI thread and waits until it has run; `posted` runs here once the
    /// work is queued. False at once, or when it stops waiting, once a stop is requested: the
    /// work then never starts, or, when it had started, runs on without the loader waiting for
    /// it. Without a dispatcher it runs here.
    bool HandOver(std::function<void()> work, const std::function<void()>& posted = {});
    void WakeHandOver();
    void SetState(State from, State to);

    LineArray& m_lines;
    ILoadTarget& m_target;
    CLoadHost m_host;
    std::string m_path;
    State m_state = State::Idle; // changed by the thread that owns the load at the time
    std::thread m_thread; // joinable until joined by the next load, a stop or the end
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_loading {false};
    std::atomic<bool> m_failed {false};
    std::atomic<int> m_measureTab {0};
    int m_stored = 0; // lines the load stored, counted or not (loading thread)
    CHugeSource* m_huge = nullptr; // of the present load
    std::atomic<int> m_hugeCounted {0};
    std::atomic<bool> m_linesCut {false};
    std::atomic<int> m_loadError {0};
    std::shared_ptr<CLoadEvents> m_events; // of the present load, shared with its posted events

    std::mutex m_handOverLock;
    std::shared_ptr<CHandOver> m_handOver; // the event the loader waits for, if any
};

} // namespace corla
