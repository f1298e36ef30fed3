#pragma once

// What file work (loading, saving) needs from the program around the core: the hand-over to
// the UI thread, the progress pane and the messages the user must see. The UI side implements
// them (framework/UiDispatcher.h); tests use fakes.

#include <functional>
#include <string>

namespace corla {

/// The status bar's progress pane as file work drives it. Called on the thread doing the
/// work; an implementation on the UI side queues the calls to its own thread.
class IProgressSink
{
public:
    virtual void ShowProgressPane(bool show) = 0; // WM_PROGRESSPANE 1 / 0
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;

protected:
    virtual ~IProgressSink() = default;
};

/// Messages of file work that the user must see; the UI side shows them as message boxes.
class IMessageSink
{
public:
    enum class Message
    {
        SaveFailed, // "Error while saving file"
        FileDoesNotExist, // string 20317 with the path
    };
    virtual void ShowFileMessage(Message message, const std::string& path) = 0;

protected:
    virtual ~IMessageSink() = default;
};

/// Runs work on the UI thread and waits until it is done (a load's events to the views).
/// Without a dispatcher the work runs on the calling thread.
class IUiDispatcher
{
public:
    virtual void RunOnUiThread(const std::function<void()>& work) = 0;
    /// Queues `work` to run on the UI thread and returns at once; called from any thread.
    /// The loader hands its events over this way and waits for them itself, so that it can
    /// give up waiting when the UI thread is waiting for the load to stop (FreeAll); a
    /// blocking hand-over there would leave each thread waiting for the other for ever.
    virtual void PostToUiThread(std::function<void()> work) = 0;

protected:
    virtual ~IUiDispatcher() = default;
};

} // namespace corla
