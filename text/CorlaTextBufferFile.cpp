#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/FileWork.h"
#include "text/FileWorkState.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corla {

namespace {

constexpr std::size_t kSampleSize = 2048;

std::string ReadSample(int fd)
{
    std::string sample(kSampleSize, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(fd, sample.data(), sample.size(), 0);
    } while (got < 0 && errno == EINTR);
    sample.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return sample;
}

void ApplyThreadPriority(int priority)
{
    if (priority == 0)
        return;
    // Per-thread nice value on Linux; raising the priority needs a privilege and may fail,
    // which leaves the thread at normal priority.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, NiceForThreadPriority(priority)) != 0) { }
}

} // namespace

void CCorlaTextBuffer::InitFileWork()
{
    m_fileWork->settings = CFileWorkSettings::FromProfile();
    m_fileWork->monitor = std::make_unique<CChangeMonitor>(
        [this](int flags, const std::string& path) { OnFileChanged(flags, path); });
}

void CCorlaTextBuffer::EndFileWork() noexcept
{
    // The load first, since its end starts the monitor (FreeAll).
    StopLoadAndWait();
    if (m_fileWork->monitor)
        m_fileWork->monitor->StopMonitor();
}

void CCorlaTextBuffer::StopLoadAndWait()
{
    CFileWorkState& w = *m_fileWork;
    if (!w.loader.joinable())
        return;
    // The loader may be waiting for the UI thread to run an event, while the UI thread is here
    // waiting for the loader: the stop request makes it give up that event and end.
    w.stop = true;
    CFileWork::WakeHandOver(*this);
    if (w.loader.get_id() == std::this_thread::get_id())
        w.loader.detach(); // a listener freed the text from an event the loader ran itself
    else
        w.loader.join();
}

void CCorlaTextBuffer::ClearStopRequest()
{
    m_fileWork->stop = false;
}

bool CCorlaTextBuffer::StartLoad(const std::string& path, int style)
{
    CFileWorkState& w = *m_fileWork;
    if (w.loading)
        return false;
    bool idle = false;
    if (!CFileWork::RunningFlag().compare_exchange_strong(idle, true))
        return false;

    // An earlier load of this buffer has ended, but its thread may still be delivering its
    // last event; a text still present is replaced.
    StopLoadAndWait();
    if (m_lines.GetCount() > 0)
        FreeAll();

    w.loading = true;
    w.stop = false;
    w.loadFailed = false;
    w.path = path;
    if (m_progress)
        m_progress->ShowProgressPane(true);
    m_hasContent = true;
    if (m_modified)
        SetModified(false);
    ResetUndo();
    m_lineEndStyle = style;

    // The file is opened here rather than on the loader thread, so that a file that cannot be
    // read fails the open of its document at once, with the load ended cleanly.
    CFileSystem& fs = CFileWork::FileSystemOf(*this);
    int fd = fs.OpenRead(path);
    struct stat st
    { };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        // Folders and devices are no text files (a device may never end).
        fs.Close(fd);
        fd = -1;
    }
    if (fd < 0) {
        w.loadFailed = true;
        m_hasContent = false;
        if (m_progress)
            m_progress->ShowProgressPane(false);
        w.loading = false;
        CFileWork::RunningFlag() = false;
        const std::vector<ICorlaBufferListener*> views = m_views;
        for (ICorlaBufferListener* view : views)
            view->OnLoadFinished();
        OnLoadFinished();
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const CFileWorkSettings& s = w.settings;
    if (s.autosetReadOnlyFlag && fs.IsReadOnly(path))
        m_readOnly = true;
    const std::string sample = ReadSample(fd);
    if (style == kLineEndDetect)
        m_lineEndStyle = DetectLineEndStyleInSample(sample);
    int codePage = m_tuning.defaultCodePage;
    if (s.autodetectCodePage) {
        const auto entries =
            ParseEncodingList(GetProfileString("Editor", "Encodings", kDefaultEncodings));
        codePage = DetectCodePageInSample(sample, codePage, entries);
    }
    m_codePage = codePage;
    m_cp = &CCodePage::Get(codePage);
    ChangeDone();

    CFileWork::CLoadJob job;
    job.fd = fd;
    job.size = static_cast<std::uint64_t>(st.st_size);
    job.threaded = s.createOpenThread;
    if (job.threaded) {
        m_lines.SetShared(true);
        try {
            const int priority = s.fileWorkThreadPriority;
            w.loader = std::thread([this, job, priority] {
                ApplyThreadPriority(priority);
                CFileWork::RunLoad(*this, job);
            });
            return true;
        } catch (const std::system_error&) {
            job.threaded = false; // no thread to be had: load on this one
            m_lines.SetShared(false);
        }
    }
    CFileWork::RunLoad(*this, job);
    return true;
}

bool CCorlaTextBuffer::SaveToFile(const std::string& path, int style, bool remember)
{
    CFileWorkState& w = *m_fileWork;
    // Refused without a message and without touching the file: during its own load the buffer
    // holds only part of the text, and after FreeAll it holds none.
    if (w.loading || m_lines.GetCount() == 0)
        return false;
    // A text cut short by a failed read holds only the start of its file: it may go to another
    // file, but never over the one it came from (also when the user made it editable again).
    if (w.loadFailed && CFileWork::FileSystemOf(*this).Stat(path).exists
        && SameFile(path, w.path)) {
        if (m_messages)
            m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, path);
        return false;
    }
    StopMonitor();
    const bool ok = CFileWork::Save(*this, path, style < 0 ? m_lineEndStyle.load() : style);
    if (ok) {
        if (remember)
            MarkSaved();
        // The program's own save is no change from outside.
        w.monitor->Refresh(path);
    } else if (m_messages) {
        m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, path);
    }
    StartMonitor();
    return ok;
}

bool CCorlaTextBuffer::Reload()
{
    if (IsFileWorkRunning())
        return false;
    const std::string path = m_fileWork->path;
    struct stat st
    { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (m_messages)
            m_messages->ShowFileMessage(IMessageSink::Message::FileDoesNotExist, path);
        return false;
    }
    if (m_owner && !m_owner->SaveModifiedBeforeReload())
        return false;
    const std::vector<ICorlaBufferListener*> views = m_views;
    for (ICorlaBufferListener* view : views)
        view->OnBufferReset();
    FreeAll();
    const bool started = StartLoad(path, kLineEndDetect);
    SetModified(false);
    return started;
}

bool CCorlaTextBuffer::IsLoading() const
{
    return m_fileWork->loading;
}

bool CCorlaTextBuffer::IsFileWorkRunning()
{
    return CFileWork::RunningFlag();
}

const std::string& CCorlaTextBuffer::GetFilePath() const
{
    return m_fileWork->path;
}

bool CCorlaTextBuffer::LoadFailed() const
{
    return m_fileWork->loadFailed;
}

const CFileWorkSettings& CCorlaTextBuffer::GetFileWorkSettings() const
{
    return m_fileWork->settings;
}

void CCorlaTextBuffer::SetFileWorkSettings(const CFileWorkSettings& settings)
{
    m_fileWork->settings = settings;
}

void CCorlaTextBuffer::SetFileSystem(CFileSystem* fs)
{
    m_fileWork->fs = fs;
}

void CCorlaTextBuffer::WatchFile(const std::string& path)
{
    m_fileWork->monitor->WatchFile(path);
}

void CCorlaTextBuffer::StartMonitor()
{
    m_fileWork->monitor->StartMonitor();
}

void CCorlaTextBuffer::StopMonitor()
{
    m_fileWork->monitor->StopMonitor();
}

bool CCorlaTextBuffer::IsMonitorRunning() const
{
    return m_fileWork->monitor->IsRunning();
}

void CCorlaTextBuffer::OnFileChanged(int flags, const std::string& path)
{
    if (m_owner)
        m_owner->OnWatchedFileChanged(flags, path);
}

void CCorlaTextBuffer::OnLoadFinished()
{
    if (m_owner)
        m_owner->OnBufferLoaded();
}

} // namespace corla
