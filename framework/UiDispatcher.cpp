#include "framework/UiDispatcher.h"

#include "framework/MDIFrameWnd.h"
#include "framework/Prompts.h"
#include "framework/WinApp.h"
#include "resources/ResourceIds.h"
#include "text/TextTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include <cstdio>
#include <memory>

namespace corla {

namespace {

void RunOnUiThreadNow(std::function<void()> work, Qt::ConnectionType type) noexcept
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // The program is ending (or never had an event loop): no UI thread will run it.
        return;
    }
    try {
        QMetaObject::invokeMethod(app, std::move(work), type);
    } catch (...) {
        // No memory to queue it: the work is destroyed unrun, as the interface allows.
    }
}

CMDIFrameWnd* MainFrame()
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->GetMainWnd() : nullptr;
}

QProgressBar* ProgressCtrl()
{
    CMDIFrameWnd* frame = MainFrame();
    return frame != nullptr ? frame->ProgressCtrl() : nullptr;
}

void ShowPane(bool show)
{
    if (CMDIFrameWnd* frame = MainFrame(); frame != nullptr) {
        frame->OnProgressPane(show);
    }
}

void SetRange(int lower, int upper)
{
    if (QProgressBar* control = ProgressCtrl(); control != nullptr) {
        control->setRange(lower, upper);
    }
}

void SetPos(int pos, bool paintNow)
{
    if (QProgressBar* control = ProgressCtrl(); control != nullptr) {
        control->setValue(pos);
        // A save runs on the UI thread: paint now, the event loop comes back only at its end.
        // A position posted by a thread is painted with the next frame.
        if (paintNow && control->isVisible()) {
            control->repaint();
        }
    }
}

} // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void CUiDispatcher::RunOnUiThread(const std::function<void()>& work) noexcept
{
    if (IsUiThread()) {
        work();
        return;
    }
    RunOnUiThreadNow(work, Qt::BlockingQueuedConnection);
}

void CUiDispatcher::PostToUiThread(std::function<void()> work) noexcept
{
    RunOnUiThreadNow(std::move(work), Qt::QueuedConnection);
}

void CProgressSink::ShowProgressPane(bool show) noexcept
{
    if (!IsUiThread()) {
        if (show) {
            UiDispatcher().PostToUiThread([] { ShowPane(true); });
        } else {
            ++m_queuedRemovals;
            // Counted off when destroyed, run or not, so that a removal that never runs
            // cancels no later show.
            UiDispatcher().PostToUiThread(
                [this, counted = std::shared_ptr<void>(nullptr, [this](void*) {
                    --m_queuedRemovals;
                })] { RunQueuedRemoval(); });
        }
        return;
    }
    if (show && m_queuedRemovals.load() > m_cancelledRemovals) {
        // The pane of the load that ended is still there: it becomes this one's.
        ++m_cancelledRemovals;
        return;
    }
    ShowPane(show);
}

void CProgressSink::RunQueuedRemoval()
{
    if (m_cancelledRemovals > 0) {
        --m_cancelledRemovals;
        return;
    }
    ShowPane(false);
}

void CProgressSink::SetProgressRange(int lower, int upper) noexcept
{
    if (IsUiThread()) {
        SetRange(lower, upper);
    } else {
        UiDispatcher().PostToUiThread([lower, upper] { SetRange(lower, upper); });
    }
}

void CProgressSink::SetProgressPos(int pos) noexcept
{
    if (IsUiThread()) {
        SetPos(pos, true);
    } else {
        UiDispatcher().PostToUiThread([pos] { SetPos(pos, false); });
    }
}

void CFileMessageSink::ShowFileMessage(Message message, const std::string& path) noexcept
{
    auto show = [message, path] {
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        switch (message) {
        case Message::SaveFailed:
            MessageBoxId(nullptr, IDS_SAVE_FAILED, {name}, MsgButtons::Ok, MsgIcon::Error);
            break;
        case Message::FileDoesNotExist:
            MessageBoxId(nullptr, IDS_FILE_NOT_EXIST, {name}, MsgButtons::Ok, MsgIcon::Warning);
            break;
        case Message::TooManyLinesToInsert:
            MessageBoxId(nullptr, IDS_TOO_MANY_LINES_TO_INSERT, {QString::number(kMaxTextLines)},
                MsgButtons::Ok, MsgIcon::Warning);
            break;
        }
    };
    try {
        if (IsUiThread()) {
            show();
        } else {
            UiDispatcher().PostToUiThread(show);
        }
    } catch (...) {
        // Out of memory for the box: the user still learns of it where the program started.
        std::fprintf(stderr, "Corla: %s: %s\n",
            message == Message::SaveFailed             ? "error while saving file"
                : message == Message::FileDoesNotExist ? "file does not exist"
                                                       : "too many lines to insert",
            path.c_str());
    }
}

// Never destroyed: worker threads may still report while the program ends through exit().
CUiDispatcher& UiDispatcher()
{
    static CUiDispatcher* dispatcher = new CUiDispatcher;
    return *dispatcher;
}

CProgressSink& ProgressSink()
{
    static CProgressSink* sink = new CProgressSink;
    return *sink;
}

CFileMessageSink& FileMessageSink()
{
    static CFileMessageSink* sink = new CFileMessageSink;
    return *sink;
}

} // namespace corla
