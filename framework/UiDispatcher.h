#pragma once

#include "text/UiHost.h"

#include <atomic>

namespace corla {

/// The hand-over of file work to the UI thread, shared by every buffer. Work posted from a
/// worker runs on the UI thread in posting order; work from the UI thread runs at once.
class CUiDispatcher final : public IUiDispatcher
{
public:
    /// Runs `work` on the UI thread and returns when it is done.
    void RunOnUiThread(const std::function<void()>& work) noexcept override;
    /// Queues `work` for the UI thread and returns at once (also on the UI thread itself).
    void PostToUiThread(std::function<void()> work) noexcept override;
};

/// The progress pane as file work drives it: the pane requests go to the main frame's
/// OnProgressPane, range and position to its ProgressCtrl(), looked up at each call, so that
/// no pointer outlives the frame. From a worker thread every call is
/// queued in order; on the UI thread it acts at once. Calls without a main frame do nothing.
/// A removal queued by a load that has ended must not take the pane of a load that started
/// on the UI thread before the removal ran: that show keeps the pane there and cancels the
/// queued removal instead.
class CProgressSink final : public IProgressSink
{
public:
    void ShowProgressPane(bool show) noexcept override;
    void SetProgressRange(int lower, int upper) noexcept override;
    void SetProgressPos(int pos) noexcept override;

private:
    void RunQueuedRemoval();

    std::atomic<int> m_queuedRemovals {0};
    int m_cancelledRemovals = 0; // UI thread only
};

/// The messages of file work as message boxes with their texts from the resource set.
class CFileMessageSink final : public IMessageSink
{
public:
    void ShowFileMessage(Message message, const std::string& path) noexcept override;
};

/// The program's instances (never destroyed, so that threads may use them to the end).
CUiDispatcher& UiDispatcher();
CProgressSink& ProgressSink();
CFileMessageSink& FileMessageSink();

/// True on the thread that runs the user interface; false when there is no application.
bool IsUiThread();

} // namespace corla
