#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corla {

/// Waits for changes in a set of folders (not their subfolders): files created, deleted,
/// renamed, written, resized or touched, and the folder itself deleted or moved. Also waits for
/// a stop signal that behaves like an automatically resetting event. Built on inotify, with an
/// eventfd for the stop signal and poll() over both.
///
/// One thread calls AddFolder and Wait; Stop may be called from any thread at any time.
class CFolderWatcher
{
public:
    CFolderWatcher();
    ~CFolderWatcher();
    CFolderWatcher(const CFolderWatcher&) = delete;
    CFolderWatcher& operator=(const CFolderWatcher&) = delete;

    /// Whether the system gave the watcher its descriptors; without them Wait fails at once.
    bool IsValid() const { return m_inotify >= 0 && m_stop >= 0; }

    /// Watches one more folder; its index is the number of earlier AddFolder calls, also of the
    /// ones that failed. False when the folder cannot be watched (missing, no access, out of
    /// watches): it is then left out.
    bool AddFolder(const std::string& folder);

    /// Blocks until a watched folder changes or the stop signal is set. Returns true with the
    /// indexes of every folder that changed since the last call, each once and in index order;
    /// false when stopped (the signal is consumed) or when waiting fails.
    bool Wait(std::vector<std::size_t>& changed);

    /// Sets the stop signal: the running Wait returns false, or else the next one does.
    void Stop();
    /// Drops the changes seen so far (a folder that is gone stays left out); for the thread
    /// that calls Wait, before its first Wait.
    void Discard();

private:
    bool DrainEvents(std::vector<std::size_t>& changed);

    int m_inotify = -1;
    int m_stop = -1;
    std::vector<int> m_watches; // by folder index; -1 for a folder left out
};

} // namespace corla
