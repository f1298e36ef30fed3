#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corla {

class CFileSystem;

/// A registered file with the write time and size seen when it was registered or last
/// examined (0 when it could not be read then).
struct CWatchedFile
{
    std::string path;
    std::string folder; // the path without its file name, ending in "/"
    std::int64_t lastWriteTime = 0; // nanoseconds since 1970
    std::uint64_t size = 0;
};

/// A folder of registered files, with how many of them are in it.
struct CWatchedFolder
{
    std::string folder;
    int count = 0;
};

/// Watches the folders of the registered files on a thread of its own. When the system reports
/// a change in such a folder it examines every registered file of that folder and reports flag
/// 8 when the file can no longer be opened for reading, else 4 when its write time is later
/// than the one seen and 2 when its size differs (storing the new values), and 2 alone when
/// neither changed. It only observes: it never touches the text or the files.
///
/// Every operation may be called from any thread; they are serialised. The handler runs on the
/// monitor thread and must not wait for the thread that stops the monitor (post the report
/// instead): StopMonitor waits until the monitor thread has ended.
class CChangeMonitor
{
public:
    static constexpr int kGone = 8;
    static constexpr int kNewer = 4;
    static constexpr int kResized = 2;

    using Handler = std::function<void(int flags, const std::string& path)>;

    explicit CChangeMonitor(Handler handler);
    ~CChangeMonitor(); // stops the thread
    CChangeMonitor(const CChangeMonitor&) = delete;
    CChangeMonitor& operator=(const CChangeMonitor&) = delete;

    /// Registers a file (a relative path counts from the current folder) with its present
    /// write time and size. A file already registered is left alone; a new folder restarts a
    /// running thread so that it is watched too.
    void WatchFile(const std::string& path);
    /// Starts the thread unless it runs. The watches are in place when this returns, so a
    /// change made afterwards is reported.
    void StartMonitor();
    /// The same without waiting for the watches, which can take milliseconds in a folder of
    /// many files: once they are in place, the thread first reports each registered file that
    /// changed since it was registered or last examined. So a change of a registered file made
    /// after this returns is reported all the same; a change of another file of its folder
    /// made before the watches are in place is not.
    void StartMonitorSoon();
    /// Stops the thread and waits until it has ended. From the handler itself it only asks
    /// the thread to end after the handler returns.
    void StopMonitor();
    bool IsRunning() const;

    /// Takes a registered file's present write time and size as seen, so that the program's own
    /// save is not reported as a change made outside. Unregistered paths are ignored.
    void Refresh(const std::string& path);

    std::vector<CWatchedFile> GetWatchedFiles() const; // in path order
    std::vector<CWatchedFolder> GetWatchedFolders() const; // in order of registration

    /// The absolute form of `path` as the monitor keys it.
    static std::string FullPath(const std::string& path);

private:
    struct CRun;

    void StartLocked(bool soon = false);
    std::thread StopLocked(); // the thread to join once the lock is released
    static void JoinEnded(std::thread& thread);
    void ThreadMain(const std::shared_ptr<CRun>& run);
    /// Adds to `reports` the registered files of `folder`; with `changedOnly` only those that
    /// changed.
    void Examine(const std::string& folder, std::vector<std::pair<int, std::string>>& reports,
        bool changedOnly = false);

    Handler m_handler;
    mutable std::mutex m_control; // Start, Stop and registration
    mutable std::mutex m_data; // files and folders
    std::map<std::string, CWatchedFile> m_files;
    std::vector<CWatchedFolder> m_folders;
    std::shared_ptr<CRun> m_run;
    std::thread m_thread;
};

} // namespace corla
