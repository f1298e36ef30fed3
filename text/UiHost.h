#pragma once

// What file work (loading, saving) needs from the program around the core: the hand-over to
// the UI thread, the progress pane and the messages the user must see. The UI side implements
// them (framework/UiDispatcher.h); tests use fakes.
//
// None of them throws: an exception stops inside the implementation, which keeps the promise
// each method makes (a call it cannot queue is lost, work it cannot queue is destroyed without
// running). File work therefore needs no try block around a call to them.

#include <functional>
#include <string>

namespace corla {

/// The status bar's progress pane as file work drives it. Called on the thread doing the
/// work; an implementation on the UI side queues the calls to its own thread.
class IProgressSink
{
public:
    virtual void ShowProgressPane(bool show) noexcept = 0; // WM_PROGRESSPANE 1 / 0
    virtual void SetProgressRange(int lower, int upper) noexcept = 0;
    virtual void SetProgressPos(int pos) noexcept = 0;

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
        TooManyLinesToInsert, // an insertion would pass the most lines a text holds
    };
    /// A message that cannot be shown goes to the standard error instead.
    virtual void ShowFileMessage(Message message, const std::string& path) noexcept = 0;

protected:
    virtual ~IMessageSink() = default;
};

/// Runs work on the UI thread and waits until it is done (a load's events to the views).
/// Without a dispatcher the work runs on the calling thread.
class IUiDispatcher
{
public:
    virtual void RunOnUiThread(const std::function<void()>& work) noexcept = 0;
    /// Queues `work` to run on the UI thread and returns at once; called from any thread.
    /// The loader hands its events over this way and waits for them itself, so that it can
    /// give up waiting when the UI thread is waiting for the load to stop (FreeAll); a
    /// blocking hand-over there would leave each thread waiting for the other for ever.
    /// Work that is never run (it cannot be queued, or the program ends first) is destroyed
    /// unrun: what must happen either way belongs in the destructor of something it holds.
    virtual void PostToUiThread(std::function<void()> work) noexcept = 0;

protected:
    virtual ~IUiDispatcher() = default;
};

} // namespace corla
