#pragma once

#include "search/SearchTarget.h"

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace corla {

/// The program's runner of long searches (one at a time): the search goes to a worker thread;
/// when it has not ended within kWaitMs the UI thread serves its events meanwhile, with the
/// progress pane shown, until it ends or Escape (anywhere in the program) or Cancel stops it.
/// UI thread.
class CSearchRunner final : public QObject, public ISearchRunner
{
    Q_OBJECT

public:
    /// How long the UI thread waits for a search before it serves its events.
    static constexpr int kWaitMs = 50;

    static CSearchRunner& Instance();

    Outcome Run(int lines, const std::function<void(CSearchControl&)>& work) override;
    bool IsRunning() const { return m_control != nullptr; }
    /// The running search ends soon; Run returns once it has.
    void Cancel();
    /// Cancels the running search and returns once its worker has ended (its text goes away).
    void StopAndWait() noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSearchRunner() = default;
    void Join() noexcept;

    std::unique_ptr<CSearchControl> m_control;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false; // under m_mutex
    bool m_failed = false;
};

} // namespace corla
