#include "view/LineStates.h"

#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <string>

namespace corla {

CLineStates::CLineStates(ILineStatesHost& host)
    : m_host(host)
    , m_worker([this] {
        // On the worker thread: the news go to the UI thread's queue; they die with the
        // receiver, which outlives the worker.
        QMetaObject::invokeMethod(
            &m_receiver, [this] { Drain(); }, Qt::QueuedConnection);
    })
{
    // A zero timer runs when the event queue is empty, so input waits one slice at most.
    m_aheadTimer.setInterval(0);
    QObject::connect(&m_aheadTimer, &QTimer::timeout, [this] { OnAheadTimer(); });
    m_restartTimer.setInterval(0);
    m_restartTimer.setSingleShot(true);
    QObject::connect(&m_restartTimer, &QTimer::timeout, [this] { StartAhead(); });
}

CLineStates::~CLineStates()
{
    m_worker.Stop();
}

void CLineStates::SetWorkerAllowed(bool allowed)
{
    m_workerAllowed = allowed;
    if (!allowed) {
        m_worker.Stop();
    }
    StartAhead();
}

void CLineStates::Reset()
{
    StopAhead();
    m_waitingFrom = -1;
    // One entry for the one line a fresh view shows; it is unknown rather than a made-up state.
    m_cache.Reset(1, CLineCache::kInvalid);
    m_validEnd = 0;
    m_blockEnds.clear();
    m_blockEnds.shrink_to_fit();
    m_window.clear();
    m_tailState = 0;
    const CCorlaTextBuffer* buffer = m_host.StateBuffer();
    m_blockMode = buffer != nullptr && buffer->IsHuge();
}

void CLineStates::SyncMode()
{
    const CCorlaTextBuffer* buffer = m_host.StateBuffer();
    const bool huge = buffer != nullptr && buffer->IsHuge();
    if (huge != m_blockMode) {
        // Another text came (a load or a reload); the worker's results were of the old one.
        m_worker.Cancel();
        m_cache.Reset(1, CLineCache::kInvalid);
        m_validEnd = 0;
        m_blockEnds.clear();
        m_blockEnds.shrink_to_fit();
        m_window.clear();
        m_tailState = 0;
        m_blockMode = huge;
    }
}

std::size_t CLineStates::HeldBytes() const
{
    return (static_cast<std::size_t>(m_cache.Count()) + m_blockEnds.capacity()
               + m_window.capacity())
        * sizeof(int);
}

void CLineStates::Advance(int line, unsigned state)
{
    if ((line + 1) % kStateBlock == 0) {
        const auto block = static_cast<std::size_t>(line / kStateBlock);
        if (m_blockEnds.size() <= block) {
            if (m_blockEnds.capacity() <= block) {
                // Room for the whole text at once rather than half as much again each time.
                const auto blocks =
                    static_cast<std::size_t>(m_host.StateLineCount() / kStateBlock) + 1;
                m_blockEnds.reserve(std::max(blocks, block + 1));
            }
            m_blockEnds.resize(block + 1);
        }
        m_blockEnds[block] = static_cast<int>(state);
    }
    m_tailState = state;
    m_validEnd = line + 1;
}

void CLineStates::ParseOn(int end)
{
    // In steps, so that the window holds the last lines parsed and no more.
    while (m_validEnd < end) {
        const int first = m_validEnd;
        const int count = std::min(kWindowLines, end - first);
        m_window.resize(static_cast<std::size_t>(count));
        m_windowFirst = first;
        m_host.ParseLineStates(m_tailState, first, count, m_window.data());
        for (int i = 0; i < count; ++i) {
            Advance(first + i, static_cast<unsigned>(m_window[static_cast<std::size_t>(i)]));
        }
    }
}

unsigned CLineStates::BlockEndState(int line)
{
    if (InWindow(line)) {
        return static_cast<unsigned>(m_window[static_cast<std::size_t>(line - m_windowFirst)]);
    }
    if (line >= m_validEnd) {
        ParseOn(line + 1);
        return m_tailState;
    }
    // A known block: parsed whole from its start (the rows below want the next lines), and it
    // becomes the window.
    const int block = line / kStateBlock;
    const int first = block * kStateBlock;
    const int count = std::min(kStateBlock, m_validEnd - first);
    const unsigned start =
        block == 0 ? 0u : static_cast<unsigned>(m_blockEnds[static_cast<std::size_t>(block - 1)]);
    m_window.resize(static_cast<std::size_t>(count));
    m_windowFirst = first;
    m_host.ParseLineStates(start, first, count, m_window.data());
    return static_cast<unsigned>(m_window[static_cast<std::size_t>(line - first)]);
}

bool CLineStates::WorkerUsable()
{
    return m_workerAllowed && !m_workerFailed && m_host.StateBuffer() != nullptr
        && m_host.WorkerScheme() != nullptr;
}

void CLineStates::InvalidateFrom(int line)
{
    // A run of changes (Replace All) costs one cancel and one restart: while the restart is
    // pending the worker has nothing to give.
    if (!m_restartTimer.isActive()) {
        Drain(); // computed before the change: right above its line
        m_worker.Cancel();
    }
    SyncMode();
    m_validEnd = std::min(m_validEnd, std::max(line, 0));
    if (m_blockMode) {
        // Known on from the window's state above the line, or else from its block's start.
        if (m_validEnd > 0 && InWindow(m_validEnd - 1)) {
            m_tailState = static_cast<unsigned>(
                m_window[static_cast<std::size_t>(m_validEnd - 1 - m_windowFirst)]);
        } else {
            m_validEnd -= m_validEnd % kStateBlock;
            m_tailState = m_validEnd == 0
                ? 0u
                : static_cast<unsigned>(
                    m_blockEnds[static_cast<std::size_t>(m_validEnd / kStateBlock - 1)]);
        }
        m_blockEnds.resize(static_cast<std::size_t>(m_validEnd / kStateBlock));
        if (m_windowFirst >= m_validEnd) {
            m_window.clear();
        } else if (InWindow(m_validEnd)) {
            m_window.resize(static_cast<std::size_t>(m_validEnd - m_windowFirst));
        }
    }
    if (!m_host.LineStatesMatter()) {
        StopAhead();
    } else if (!m_restartTimer.isActive()) {
        m_restartTimer.start();
    }
}

void CLineStates::LoadStarted()
{
    m_worker.Cancel();
    SyncMode();
    m_waitingFrom = -1;
    m_validEnd = 0;
    m_blockEnds.clear();
    m_window.clear();
    m_tailState = 0;
    StartAhead();
}

void CLineStates::LinesAppended()
{
    if (WorkerUsable() && !m_worker.IsBusy() && !m_restartTimer.isActive()) {
        StartAhead();
    } else {
        m_worker.MoreLines();
    }
}

void CLineStates::LoadFinished()
{
    m_worker.LoadEnded();
    if (!m_worker.IsBusy()) {
        StartAhead();
    }
}

void CLineStates::Drain()
{
    SyncMode();
    const int lines = m_host.StateLineCount();
    for (const CLineStateWorker::CBatch& batch : m_worker.TakeResults()) {
        const int end = std::min(batch.first + static_cast<int>(batch.states.size()), lines);
        // Batches come in order from where the job began; painting may have gone further.
        if (batch.first > m_validEnd || end <= m_validEnd) {
            continue;
        }
        if (m_blockMode) {
            for (int i = m_validEnd; i < end; ++i) {
                Advance(i,
                    static_cast<unsigned>(batch.states[static_cast<std::size_t>(i - batch.first)]));
            }
            continue;
        }
        if (m_cache.Count() < end) {
            m_cache.Resize(end); // the worker follows a load more closely than the views
        }
        std::copy(batch.states.begin() + (m_validEnd - batch.first),
            batch.states.begin() + (end - batch.first), &m_cache[m_validEnd]);
        m_validEnd = end;
    }
    if (m_waitingFrom >= 0 && m_validEnd > m_waitingFrom) {
        m_waitingFrom = -1;
        m_host.StatesArrived();
    }
    std::string message;
    switch (m_worker.CollectEnded(&message)) {
    case CLineStateWorker::Outcome::Failed:
        // The states are still computed, on this thread.
        qWarning("Line states: the worker thread failed (%s); computing them in idle time",
            message.c_str());
        m_workerFailed = true;
        StartAhead();
        break;
    case CLineStateWorker::Outcome::Stale:
        // The text changed under the pass. Every change this view has heard of has already
        // dropped the states it touches, and one that changes no line (a huge text moved to
        // the file it was saved to) sends no notice: the pass goes on from the known end.
        if (!m_restartTimer.isActive() && m_host.LineStatesMatter()) {
            m_restartTimer.start();
        }
        break;
    case CLineStateWorker::Outcome::Done:
    case CLineStateWorker::Outcome::Stopped:
    case CLineStateWorker::Outcome::None:
        break;
    }
    if (m_waitingFrom >= 0 && !IsComputingAhead()) {
        m_waitingFrom = -1; // nothing is on its way: painting parses itself
        m_host.StatesArrived();
    }
}

unsigned CLineStates::EndState(int line)
{
    // While colouring is paused every line parses to 0, and those states are not kept.
    if (line < 0 || !m_host.LineStatesMatter() || m_host.IsColouringPaused()) {
        return 0;
    }
    Drain();
    SyncMode();
    if (m_blockMode) {
        return BlockEndState(line);
    }
    if (m_cache.Count() <= line) {
        m_cache.Resize(std::max(m_host.StateLineCount(), line + 1));
    }
    if (line < m_validEnd && m_cache[line] != CLineCache::kInvalid) {
        return static_cast<unsigned>(m_cache[line]);
    }
    // Entries before m_validEnd are set unless a single one was marked unset; find the
    // nearest set one and parse forward from it. The walk is bounded by the line number.
    int from = std::min(line, m_validEnd) - 1;
    while (from >= 0 && m_cache[from] == CLineCache::kInvalid) {
        --from;
    }
    const unsigned start = from < 0 ? 0u : static_cast<unsigned>(m_cache[from]);
    m_host.ParseLineStates(start, from + 1, line - from, &m_cache[from + 1]);
    m_validEnd = std::max(m_validEnd, line + 1);
    return static_cast<unsigned>(m_cache[line]);
}

std::optional<unsigned> CLineStates::PaintState(int line)
{
    if (line < 0 || !m_host.LineStatesMatter() || m_host.IsColouringPaused()) {
        return 0u;
    }
    Drain();
    SyncMode();
    if (m_blockMode && line < m_validEnd) {
        return BlockEndState(line); // from the window or its block's start
    }
    if (!m_blockMode && line < m_validEnd && m_cache.Has(line)
        && m_cache[line] != CLineCache::kInvalid) {
        return static_cast<unsigned>(m_cache[line]);
    }
    const bool coming = WorkerUsable() && (m_restartTimer.isActive() || m_worker.IsBusy());
    if (coming && line - m_validEnd >= kNearLines) {
        m_waitingFrom = m_waitingFrom < 0 ? line : std::min(m_waitingFrom, line);
        return std::nullopt;
    }
    return EndState(line);
}

void CLineStates::Store(int line, unsigned state)
{
    if (m_host.IsColouringPaused()) {
        return;
    }
    SyncMode();
    if (m_blockMode) {
        if (line > m_validEnd) {
            return; // parsed from a state not known here
        }
        if (line == m_validEnd) {
            Advance(line, state);
        }
        if (InWindow(line)) {
            m_window[static_cast<std::size_t>(line - m_windowFirst)] = static_cast<int>(state);
        } else if (!m_window.empty() && line == m_windowFirst + static_cast<int>(m_window.size())) {
            if (static_cast<int>(m_window.size()) >= kWindowLines) {
                m_window.erase(m_window.begin(), m_window.begin() + kWindowLines / 2);
                m_windowFirst += kWindowLines / 2;
            }
            m_window.push_back(static_cast<int>(state));
        } else {
            m_window.assign(1, static_cast<int>(state));
            m_windowFirst = line;
        }
        return;
    }
    if (m_cache.Count() <= line) {
        m_cache.Resize(std::max(m_host.StateLineCount(), line + 1));
    }
    m_cache[line] = static_cast<int>(state);
    if (m_validEnd == line) {
        ++m_validEnd;
    }
}

void CLineStates::StartAhead()
{
    m_restartTimer.stop();
    SyncMode();
    const int count = m_host.StateLineCount();
    if (!m_blockMode) {
        m_validEnd = std::min(m_validEnd, m_cache.Count());
    }
    if (WorkerUsable() && m_host.LineStatesMatter()) {
        m_aheadTimer.stop();
        const CCorlaTextBuffer* buffer = m_host.StateBuffer();
        const bool loading = buffer->IsLoading();
        if (m_validEnd >= count && !loading) {
            m_worker.Cancel();
            return;
        }
        while (!m_blockMode && m_validEnd > 0 && m_cache[m_validEnd - 1] == CLineCache::kInvalid) {
            --m_validEnd;
        }
        CLineStateWorker::CJob job;
        job.buffer = buffer;
        job.scheme = m_host.WorkerScheme();
        job.codePage = &CCodePage::Get(buffer->GetCodePage());
        job.textVersion = buffer->GetTextVersion();
        job.first = m_validEnd;
        job.startState = m_blockMode ? m_tailState
            : m_validEnd > 0         ? static_cast<unsigned>(m_cache[m_validEnd - 1])
                                     : 0u;
        job.loading = loading;
        if (m_worker.Start(job)) {
            return;
        }
        qWarning("Line states: no worker thread could be started; computing them in idle time");
        m_workerFailed = true;
    }
    if (!m_host.StatesAheadWanted() || m_validEnd >= count) {
        m_aheadTimer.stop();
    } else if (!m_aheadTimer.isActive()) {
        m_aheadTimer.start();
    }
}

void CLineStates::StopAhead()
{
    m_aheadTimer.stop();
    m_restartTimer.stop();
    m_worker.Stop();
}

bool CLineStates::IsComputingAhead() const
{
    return m_aheadTimer.isActive() || m_restartTimer.isActive() || m_worker.IsBusy();
}

void CLineStates::OnAheadTimer()
{
    // A few milliseconds a slice: a key pressed meanwhile waits no longer than that.
    constexpr std::int64_t kSliceNs = 3'000'000;
    if (!m_host.StatesAheadWanted() || m_validEnd >= m_host.StateLineCount()
        || !ComputeAhead(kSliceNs)) {
        m_aheadTimer.stop(); // a load began, the scheme went, or all are known
    }
}

bool CLineStates::ComputeAhead(std::int64_t budgetNs)
{
    // Lines at a time between looks at the clock, kept at a fraction of a millisecond each
    // whatever the lines' lengths: doubled after a quick step, halved after a slow one.
    constexpr std::int64_t kQuickNs = 250'000;
    constexpr std::int64_t kSlowNs = 1'000'000;
    QElapsedTimer clock;
    clock.start();
    std::int64_t before = 0;
    while (m_validEnd < m_host.StateLineCount() && m_host.LineStatesMatter()
        && !m_host.IsColouringPaused()) {
        EndState(std::min(m_validEnd + m_aheadStep, m_host.StateLineCount()) - 1);
        const std::int64_t now = clock.nsecsElapsed();
        if (now - before < kQuickNs) {
            m_aheadStep = std::min(m_aheadStep * 2, 1 << 16);
        } else if (now - before > kSlowNs) {
            m_aheadStep = std::max(m_aheadStep / 2, 16);
        }
        before = now;
        if (now >= budgetNs) {
            break;
        }
    }
    return m_validEnd < m_host.StateLineCount() && m_host.LineStatesMatter();
}

} // namespace corla
