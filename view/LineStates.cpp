#include "view/LineStates.h"

#include <QElapsedTimer>

#include <algorithm>

namespace corla {

CLineStates::CLineStates(ILineStatesHost& host)
    : m_host(host)
{
    // A zero timer runs when the event queue is empty, so input waits one slice at most.
    m_aheadTimer.setInterval(0);
    QObject::connect(&m_aheadTimer, &QTimer::timeout, [this] { OnAheadTimer(); });
}

void CLineStates::Reset()
{
    // One entry for the one line a fresh view shows; it is unknown rather than a made-up state.
    m_cache.Reset(1, CLineCache::kInvalid);
    m_validEnd = 0;
}

void CLineStates::InvalidateFrom(int line)
{
    m_validEnd = std::min(m_validEnd, std::max(line, 0));
    StartAhead();
}

unsigned CLineStates::EndState(int line)
{
    // While colouring is paused every line parses to 0; those states go once it resumes.
    if (m_host.IsColouringPaused()) {
        m_whilePaused = true;
    } else if (m_whilePaused) {
        m_whilePaused = false;
        InvalidateAll();
    }
    if (line < 0 || !m_host.LineStatesMatter()) {
        return 0;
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

void CLineStates::Store(int line, unsigned state)
{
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
    if (!m_host.StatesAheadWanted() || m_validEnd >= m_host.StateLineCount()) {
        m_aheadTimer.stop();
    } else if (!m_aheadTimer.isActive()) {
        m_aheadTimer.start();
    }
}

void CLineStates::OnAheadTimer()
{
    // A few milliseconds a slice: a key pressed meanwhile waits no longer than that.
    constexpr std::int64_t kSliceNs = 3'000'000;
    StartAhead(); // stops when a load began or the scheme went
    if (m_aheadTimer.isActive() && !ComputeAhead(kSliceNs)) {
        m_aheadTimer.stop();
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
    while (m_validEnd < m_host.StateLineCount() && m_host.LineStatesMatter()) {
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
