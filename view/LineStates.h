#pragma once

#include "view/LineCache.h"

#include <QTimer>

#include <cstdint>

namespace corla {

/// What the line states need from the view they serve. UI thread.
class ILineStatesHost
{
public:
    virtual int StateLineCount() const = 0;
    /// Whether lines may end in a state other than 0 (a scheme is loaded).
    virtual bool LineStatesMatter() = 0;
    /// True while colouring is paused: every line parses to 0 then.
    virtual bool IsColouringPaused() const = 0;
    /// The end states of `count` lines from `first` into `states`, the first parsed from
    /// `startState`.
    virtual void ParseLineStates(unsigned startState, int first, int count, int* states) = 0;
    /// Whether states may be computed ahead of need now: a scheme is loaded, no load runs and
    /// colouring is not paused.
    virtual bool StatesAheadWanted() const = 0;

protected:
    ~ILineStatesHost() = default; // never deleted through this interface
};

/// The parser's end state of every line of a view, with the end of the known ones, and the
/// states computed ahead of need in idle slices of the UI thread. Entries at and after
/// KnownEnd() are unset whatever they hold, except single entries stored by painting. UI
/// thread only.
class CLineStates
{
public:
    explicit CLineStates(ILineStatesHost& host);
    CLineStates(const CLineStates&) = delete;
    CLineStates& operator=(const CLineStates&) = delete;

    void SetGrowthStep(int step) { m_cache.SetGrowthStep(step); }
    /// One unknown entry, none known (a fresh or reset view).
    void Reset();
    /// The cache follows the text's line count; new entries are unknown.
    void Resize(int count) { m_cache.Resize(count); }
    /// A change from `line` on: states from there are unknown; computing ahead starts again.
    void InvalidateFrom(int line);
    /// Every state is unknown (another scheme). Only the known end moves, not the entries: a
    /// parse under way may still read the entry above its line.
    void InvalidateAll() { InvalidateFrom(0); }

    /// The end state of `line` (0 for -1), parsing forward from the nearest known state.
    unsigned EndState(int line);
    /// The end state painting found for `line`, parsed from the known state above it.
    void Store(int line, unsigned state);
    /// Lines before this one have their end states known.
    int KnownEnd() const { return m_validEnd; }

    /// Starts the idle slices when the host wants states ahead and some are unknown; stops
    /// them otherwise.
    void StartAhead();
    void StopAhead() { m_aheadTimer.stop(); }
    bool IsComputingAhead() const { return m_aheadTimer.isActive(); }
    /// One slice: parses on from the first unknown state until the end of the text or until
    /// `budgetNs` nanoseconds have passed; returns whether states remain unknown.
    bool ComputeAhead(std::int64_t budgetNs);

private:
    void OnAheadTimer();

    ILineStatesHost& m_host;
    CLineCache m_cache;
    int m_validEnd = 0; // entries from here on are unset whatever they hold
    int m_aheadStep = 1024; // lines a step of ComputeAhead
    bool m_whilePaused = false; // states were taken while colouring was paused
    QTimer m_aheadTimer;
};

} // namespace corla
