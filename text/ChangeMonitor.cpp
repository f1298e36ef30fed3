#include "text/ChangeMonitor.h"

#include "platform/FileSystem.h"
#include "platform/FolderWatcher.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

// The write time and size of an openable file; false when it cannot be opened for reading.
bool ReadStamp(const std::string& path, std::int64_t& writeTime, std::uint64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    { };
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok)
        return false;
    writeTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

} // namespace

// One run of the thread: its watches and its stop request. Shared with the thread, so that a
// thread left to end on its own (stopped from its own handler) never needs the monitor again.
struct CChangeMonitor::CRun
{
    CFolderWatcher watcher;
    std::vector<std::string> folders; // by watcher index
    bool addOnThread = false; // the thread adds the watches, then examines every folder
    std::atomic<bool> stop {false};
};

CChangeMonitor::CChangeMonitor(Handler handler)
    : m_handler(std::move(handler))
{ }

CChangeMonitor::~CChangeMonitor()
{
    StopMonitor();
}

std::string CChangeMonitor::FullPath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return path;
    cwd.resize(cwd.find('\0'));
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

void CChangeMonitor::WatchFile(const std::string& path)
{
    std::unique_lock control(m_control);
    const std::string full = FullPath(path);
    bool newFolder = false;
    {
        std::lock_guard data(m_data);
        if (full.empty() || m_files.count(full))
            return;
        CWatchedFile file;
        file.path = full;
        file.folder = FolderOfPath(full);
        if (!ReadStamp(full, file.lastWriteTime, file.size)) {
            file.lastWriteTime = 0;
            file.size = 0;
        }
        m_files.emplace(full, file);
        auto it = m_folders.begin();
        while (it != m_folders.end() && it->folder != file.folder)
            ++it;
        if (it != m_folders.end()) {
            ++it->count;
        } else {
            m_folders.push_back({file.folder, 1});
            newFolder = true;
        }
    }
    if (!newFolder || !m_run)
        return;
    std::thread ended = StopLocked();
    StartLocked();
    control.unlock();
    JoinEnded(ended);
}

void CChangeMonitor::StartMonitor()
{
    std::lock_guard control(m_control);
    if (!m_run)
        StartLocked();
}

void CChangeMonitor::StartMonitorSoon()
{
    std::lock_guard control(m_control);
    if (!m_run)
        StartLocked(true);
}

void CChangeMonitor::StopMonitor()
{
    std::unique_lock control(m_control);
    std::thread ended = StopLocked();
    control.unlock();
    JoinEnded(ended);
}

bool CChangeMonitor::IsRunning() const
{
    std::lock_guard control(m_control);
    return m_run != nullptr;
}

void CChangeMonitor::StartLocked(bool soon)
{
    auto run = std::make_shared<CRun>();
    run->addOnThread = soon;
    {
        std::lock_guard data(m_data);
        // Folders that cannot be watched are left out; the thread still waits for its stop.
        for (const CWatchedFolder& folder : m_folders) {
            if (!soon)
                run->watcher.AddFolder(folder.folder);
            run->folders.push_back(folder.folder);
        }
    }
    try {
        m_thread = std::thread([this, run] { ThreadMain(run); });
        m_run = std::move(run);
    } catch (const std::system_error&) {
        m_run.reset(); // not running when the thread cannot be created
    }
}

std::thread CChangeMonitor::StopLocked()
{
    if (!m_run)
        return {};
    m_run->stop = true;
    m_run->watcher.Stop();
    m_run.reset();
    return std::move(m_thread);
}

void CChangeMonitor::JoinEnded(std::thread& thread)
{
    // Joined outside the lock, so that a handler that calls into the monitor cannot block the
    // thread that waits for it.
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // stopped from its own handler: the thread ends when the handler returns
    else
        thread.join();
}

void CChangeMonitor::ThreadMain(const std::shared_ptr<CRun>& run)
{
    try {
        std::vector<std::size_t> changed;
        std::vector<std::pair<int, std::string>> reports;
        const auto report = [&] {
            for (const auto& [flags, path] : reports) {
                if (run->stop)
                    return false;
                if (m_handler)
                    m_handler(flags, path);
            }
            return !run->stop;
        };
        if (run->addOnThread) {
            for (const std::string& folder : run->folders) {
                if (run->stop)
                    return;
                run->watcher.AddFolder(folder);
            }
            // Whatever happened up to now is seen by the examination.
            run->watcher.Discard();
            for (const std::string& folder : run->folders) {
                reports.clear();
                Examine(folder, reports, true);
                if (!report())
                    return;
            }
        }
        while (!run->stop && run->watcher.Wait(changed)) {
            for (std::size_t index : changed) {
                if (run->stop)
                    return;
                reports.clear();
                Examine(run->folders[index], reports);
                if (!report())
                    return;
            }
        }
    } catch (...) {
        // A failing handler ends the watching, never the program.
    }
}

void CChangeMonitor::Examine(
    const std::string& folder, std::vector<std::pair<int, std::string>>& reports, bool changedOnly)
{
    std::lock_guard data(m_data);
    for (auto& [path, file] : m_files) {
        if (file.folder != folder)
            continue;
        std::int64_t writeTime = 0;
        std::uint64_t size = 0;
        if (!ReadStamp(path, writeTime, size)) {
            // A file that could not be read when registered has not changed by that.
            if (!changedOnly || file.lastWriteTime != 0 || file.size != 0)
                reports.emplace_back(kGone, path);
            continue;
        }
        int flags = 0;
        if (writeTime > file.lastWriteTime) {
            flags |= kNewer;
            file.lastWriteTime = writeTime;
        }
        if (size != file.size) {
            flags |= kResized;
            file.size = size;
        }
        if (flags != 0 || !changedOnly)
            reports.emplace_back(flags != 0 ? flags : kResized, path);
    }
}

void CChangeMonitor::Refresh(const std::string& path)
{
    std::lock_guard data(m_data);
    auto it = m_files.find(FullPath(path));
    if (it == m_files.end())
        return;
    if (!ReadStamp(it->first, it->second.lastWriteTime, it->second.size)) {
        it->second.lastWriteTime = 0;
        it->second.size = 0;
    }
}

std::vector<CWatchedFile> CChangeMonitor::GetWatchedFiles() const
{
    std::lock_guard data(m_data);
    std::vector<CWatchedFile> files;
    for (const auto& entry : m_files)
        files.push_back(entry.second);
    return files;
}

std::vector<CWatchedFolder> CChangeMonitor::GetWatchedFolders() const
{
    std::lock_guard data(m_data);
    return m_folders;
}

} // namespace corla
