#pragma once

#include "text/UiHost.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace corla {

/// Starts `body` on a thread of its own. The threads still running when the program ends are
/// waited for then (a dictionary load or a suggestion lookup cannot be interrupted).
void StartSpellThread(std::function<void()> body);

/// What every job's result tells besides its own data.
struct CSpellJobResult
{
    bool failed = false; // the work threw
    bool outOfMemory = false; // ... std::bad_alloc
};

/// One piece of spelling work (a dictionary load, a suggestion lookup) on a thread of its own;
/// `Result` derives from CSpellJobResult. The thread ends through one exit: the result of
/// `work`, or `Result {}` telling how it threw, is kept and handed to the UI thread, where `deliver` gets it unless the
/// owner took it first (TakeWithin) or abandoned the job. Start, TakeWithin, Abandon and the
/// delivery belong to the UI thread; the job object lives until both sides are done with it.
template <class Result> class CSpellJob : public std::enable_shared_from_this<CSpellJob<Result>>
{
public:
    using Work = std::function<Result()>;
    using Deliver = std::function<void(Result)>;

    static std::shared_ptr<CSpellJob> Start(IUiDispatcher& ui, Work work, Deliver deliver)
    {
        std::shared_ptr<CSpellJob> job(new CSpellJob(ui, std::move(deliver)));
        StartSpellThread([job, work = std::move(work)] { job->Run(work); });
        return job;
    }

    /// The result when the work ends within `timeout`; the delivery is then left out.
    std::optional<Result> TakeWithin(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_done.wait_for(lock, timeout, [this] { return m_finished; }) || !m_result) {
            return std::nullopt;
        }
        std::optional<Result> result = std::move(m_result);
        m_result.reset();
        return result;
    }

    /// The result is never delivered; it is dropped where the job ends.
    void Abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_deliver = nullptr;
    }

private:
    CSpellJob(IUiDispatcher& ui, Deliver deliver)
        : m_ui(ui)
        , m_deliver(std::move(deliver))
    { }

    void Run(const Work& work)
    {
        Result result;
        try {
            result = work();
        } catch (const std::bad_alloc&) {
            result = Result {};
            result.failed = true;
            result.outOfMemory = true;
        } catch (const std::exception&) {
            result = Result {};
            result.failed = true;
        }
        // Posting under the lock: an owner that abandons the job waits for the post to be
        // queued, so nothing is posted once the owner (and with it the program) is gone.
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
        m_finished = true;
        m_done.notify_all();
        if (!m_abandoned) {
            m_ui.PostToUiThread([self = this->shared_from_this()] { self->Hand(); });
        }
    }

    void Hand()
    {
        std::unique_lock lock(m_mutex);
        if (m_abandoned || !m_result || !m_deliver) {
            return;
        }
        Result result = std::move(*m_result);
        m_result.reset();
        Deliver deliver = std::exchange(m_deliver, nullptr);
        lock.unlock();
        deliver(std::move(result));
    }

    IUiDispatcher& m_ui;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<Result> m_result;
    bool m_finished = false;
    bool m_abandoned = false;
    Deliver m_deliver;
};

} // namespace corla
