#pragma once

#include "syntax/LineStateWorker.h"
#include "view/LineCache.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corla {

class CCorlaTextBuffer;
struct CSyntaxScheme;

/// What the line states need from the view they serve. UI thread.
class ILineStatesHost
{
public:
    virtual int StateLineCount() const = 0;
    /// Whether lines may end in a state other than 0 (a scheme is loaded).
    virtual bool LineStatesMatter() = 0;
    /// True while colouring is paused: every line parses to 0 then, and no state is kept.
    virtual bool IsColouringPaused() const = 0;
    /// The end states of `count` lines from `first` into `states`, the first parsed from
    /// `startState`.
    virtual void ParseLineStates(unsigned startState, int first, int count, int* states) = 0;
    /// Whether states may be computed ahead of need on this thread now: a scheme is loaded,
    /// no load runs and colouring is not paused.
    virtual bool StatesAheadWanted() const = 0;
    /// For the worker: the buffer, and the scheme whose states ParseLineStates gives (a copy
    /// the worker may keep). Null when the states come from the view's own parse.
    virtual const CCorlaTextBuffer* StateBuffer() const = 0;
    virtual std::shared_ptr<const CSyntaxScheme> WorkerScheme() = 0;
    /// States that painting went without are known now: the rows want painting again.
    virtual void StatesArrived() = 0;

protected:
    ~ILineStatesHost() = default; // never deleted through this interface
};

/// The parser's end state of every line of a view and the end of the known ones. States are
/// computed ahead of need on a worker thread (CLineStateWorker) while a scheme is loaded,
/// during a load and after it, and again from a changed line after an edit; the view's cache
/// takes them in batches on the UI thread. Where there is no worker (a view with its own
/// parse, or the worker failed) they are computed in idle slices of the UI thread instead.
/// Entries at and after KnownEnd() are unset whatever they hold. UI thread only; the worker's
/// side of the threading is described in syntax/LineStateWorker.h. The buffer must stay until
/// Reset or Stop.
///
/// For a huge text a state per line would cost gigabytes: it keeps one state per block of
/// kStateBlock lines (the end state of the block's last line) and the states of a window of
/// consecutive lines (those painted last). A line below KnownEnd() is then parsed from its
/// block's start, kStateBlock lines at most.
class CLineStates
{
public:
    explicit CLineStates(ILineStatesHost& host);
    ~CLineStates();
    CLineStates(const CLineStates&) = delete;
    CLineStates& operator=(const CLineStates&) = delete;

    void SetGrowthStep(int step) { m_cache.SetGrowthStep(step); }
    /// Whether the worker may be used (tests and benchmarks compare with the idle slices).
    void SetWorkerAllowed(bool allowed);
    /// Stops computing, waiting for the worker; one unknown entry, none known (a fresh or reset
    /// view, or one that lets go of its buffer).
    void Reset();
    /// The cache follows the text's line count; new entries are unknown.
    void Resize(int count)
    {
        if (!m_blockMode) {
            m_cache.Resize(count);
        }
    }
    /// A change from `line` on: states from there are unknown; computing ahead starts again
    /// from there once the current event is done (a run of changes restarts it once).
    void InvalidateFrom(int line);
    /// Every state is unknown (another scheme).
    void InvalidateAll() { InvalidateFrom(0); }
    /// A load began, made lines visible, ended.
    void LoadStarted();
    void LinesAppended();
    void LoadFinished();

    /// The end state of `line` (0 for -1), parsing forward from the nearest known state.
    unsigned EndState(int line);
    /// The end state of `line` for painting the line below: as EndState, but nothing while the
    /// worker is on its way there from far above; StatesArrived tells when it has come.
    std::optional<unsigned> PaintState(int line);
    /// The end state painting found for `line`, parsed from the known state above it.
    void Store(int line, unsigned state);
    /// Lines before this one have their end states known.
    int KnownEnd() const { return m_validEnd; }

    /// Starts computing ahead when states are wanted and some are unknown; stops otherwise.
    void StartAhead();
    /// Stops computing ahead (the worker too, waiting for it).
    void StopAhead();
    bool IsComputingAhead() const;
    /// One idle slice: parses on from the first unknown state until the end of the text or
    /// until `budgetNs` nanoseconds have passed; returns whether states remain unknown.
    bool ComputeAhead(std::int64_t budgetNs);
    /// Lines painting parses itself rather than wait for the worker.
    static constexpr int kNearLines = 20000;
    /// A huge text: lines a kept state stands for, and the most lines of the window.
    static constexpr int kStateBlock = 64;
    static constexpr int kWindowLines = 4096;
    /// Bytes the states take now (tests look at their bound).
    std::size_t HeldBytes() const;

private:
    void OnAheadTimer();
    /// Takes the worker's batches into the cache, and its end when it ended.
    void Drain();
    bool WorkerUsable();
    /// Follows the text into or out of a huge one; states go when it changes.
    void SyncMode();
    // A huge text's.
    unsigned BlockEndState(int line);
    /// Line m_validEnd's end state is known now.
    void Advance(int line, unsigned state);
    /// Parses on from KnownEnd() until `end`; the last lines parsed make the window.
    void ParseOn(int end);
    bool InWindow(int line) const
    {
        return line >= m_windowFirst && line - m_windowFirst < static_cast<int>(m_window.size());
    }

    ILineStatesHost& m_host;
    CLineCache m_cache;
    int m_validEnd = 0; // entries from here on are unset whatever they hold
    int m_aheadStep = 1024; // lines a step of ComputeAhead
    int m_waitingFrom = -1; // the first line painting went without, -1 none
    bool m_workerAllowed = true;
    bool m_workerFailed = false; // then the idle slices do the work
    bool m_blockMode = false; // a huge text: a state per block, not per line
    std::vector<int> m_blockEnds; // [k]: the end state of line (k + 1) * kStateBlock - 1
    unsigned m_tailState = 0; // the end state of line m_validEnd - 1
    int m_windowFirst = 0;
    std::vector<int> m_window; // end states of lines from m_windowFirst, all below m_validEnd
    QTimer m_aheadTimer; // the idle slices
    QTimer m_restartTimer; // computing ahead starts again after a change
    QObject m_receiver; // the worker's news arrive here; queued news die with it
    CLineStateWorker m_worker; // after m_receiver: it stops first
};

} // namespace corla
