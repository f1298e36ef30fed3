#include "view/SearchRunner.h"

#include "framework/Prompts.h"
#include "framework/UiDispatcher.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace corla {

CSearchRunner& CSearchRunner::Instance()
{
    static CSearchRunner* runner = new CSearchRunner;
    return *runner;
}

ISearchRunner::Outcome CSearchRunner::Run(
    int lines, const std::function<void(CSearchControl&)>& work)
{
    if (IsRunning())
        return Outcome::Busy;
    m_control = std::make_unique<CSearchControl>();
    m_done = false;
    m_failed = false;
    CSearchControl* const control = m_control.get();
    try {
        m_thread = std::thread([this, control, &work] {
            bool failed = false;
            try {
                work(*control);
            } catch (...) {
                failed = true;
            }
            const std::lock_guard lock(m_mutex);
            m_failed = failed;
            m_done = true;
            m_ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the search runs here.
        m_control.reset();
        CSearchControl here;
        work(here);
        return Outcome::Done;
    }
    bool ended = false;
    {
        std::unique_lock lock(m_mutex);
        ended =
            m_ended.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return m_done; });
    }
    if (!ended) {
        IProgressSink& progress = ProgressSink();
        progress.ShowProgressPane(true);
        progress.SetProgressRange(0, std::max(lines, 1));
        qApp->installEventFilter(this);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            bool done = false;
            {
                const std::lock_guard lock(m_mutex);
                done = m_done;
            }
            if (done || m_control == nullptr) {
                loop.quit();
                return;
            }
            progress.SetProgressPos(control->line.load(std::memory_order_relaxed));
        });
        poll.start(15);
        loop.exec();
        qApp->removeEventFilter(this);
        progress.ShowProgressPane(false);
    }
    // StopAndWait may have joined the worker already.
    Join();
    const bool failed = m_failed;
    m_control.reset();
    if (failed) {
        MessageBoxId(
            QApplication::activeWindow(), IDS_SEARCH_NO_MEMORY, {}, MsgButtons::Ok, MsgIcon::Error);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

void CSearchRunner::Join() noexcept
{
    if (m_thread.joinable())
        m_thread.join();
}

void CSearchRunner::Cancel()
{
    if (m_control != nullptr)
        m_control->cancel.store(true, std::memory_order_relaxed);
}

void CSearchRunner::StopAndWait() noexcept
{
    Cancel();
    Join();
}

bool CSearchRunner::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corla
