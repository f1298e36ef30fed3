#include "text/JournalWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void SyncFolder(const std::string& path)
{
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// A new file only this user may read, locked for as long as it stays open; -1 with errno.
int CreateLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

CJournalWriter::CJournalWriter(FailureHandler onFailure, std::chrono::milliseconds syncInterval)
    : m_onFailure(std::move(onFailure))
    , m_syncInterval(syncInterval)
{ }

CJournalWriter::~CJournalWriter()
{
    Stop();
}

void CJournalWriter::StartLocked()
{
    if (!m_thread.joinable() && !m_stop)
        m_thread = std::thread([this] { Run(); });
}

void CJournalWriter::Begin(std::string path, CJournalHeader header, std::string origin,
    std::string records, std::uint64_t wholeDigestLimit, bool sampledDigest)
{
    CWork work;
    work.op = Op::Begin;
    work.path = std::move(path);
    work.header = std::move(header);
    work.origin = std::move(origin);
    work.bytes = std::move(records);
    work.wholeLimit = wholeDigestLimit;
    work.sampled = sampledDigest;
    m_queuedSize = kJournalMagic.size() + 200 + work.header.path.size() + work.bytes.size();
    std::lock_guard guard(m_lock);
    m_queue.push_back(std::move(work));
    StartLocked();
    m_wake.notify_one();
}

void CJournalWriter::Append(std::string_view records)
{
    m_queuedSize += records.size();
    std::lock_guard guard(m_lock);
    // Appends run together into one write; the string's room is kept, so that a steady stream
    // of edits allocates nothing. The writer sleeps only while nothing is queued, so only the
    // first append after it took the queue needs to wake it (a wake is a system call).
    const bool wake = m_queue.empty();
    if (m_queue.empty() || m_queue.back().op != Op::Append)
        m_queue.push_back(CWork {});
    m_queue.back().bytes.append(records);
    StartLocked();
    if (wake)
        m_wake.notify_one();
}

void CJournalWriter::Rewrite(CJournalHeader header, std::string records)
{
    CWork work;
    work.op = Op::Rewrite;
    work.header = std::move(header);
    work.bytes = std::move(records);
    m_queuedSize = kJournalMagic.size() + 200 + work.header.path.size() + work.bytes.size();
    std::lock_guard guard(m_lock);
    // Appends still queued for the old file are in the new text already.
    while (!m_queue.empty() && m_queue.back().op == Op::Append)
        m_queue.pop_back();
    m_queue.push_back(std::move(work));
    StartLocked();
    m_wake.notify_one();
}

void CJournalWriter::Discard()
{
    m_queuedSize = 0;
    std::lock_guard guard(m_lock);
    while (!m_queue.empty() && m_queue.back().op == Op::Append)
        m_queue.pop_back();
    if (!m_thread.joinable() && m_queue.empty())
        return; // nothing was ever begun
    CWork work;
    work.op = Op::Discard;
    m_queue.push_back(std::move(work));
    StartLocked();
    m_wake.notify_one();
}

void CJournalWriter::Flush()
{
    std::unique_lock guard(m_lock);
    if (!m_thread.joinable())
        return;
    ++m_flushWanted;
    m_wake.notify_one();
    m_done.wait(guard, [this] { return m_stop || (m_queue.empty() && !m_busy && !m_dirty); });
    --m_flushWanted;
}

std::uint64_t CJournalWriter::SyncCount() const
{
    std::lock_guard guard(m_lock);
    return m_syncs;
}

CJournalWriterResult CJournalWriter::Stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard guard(m_lock);
    return m_result;
}

void CJournalWriter::Fail(const char* what, int error)
{
    m_failed = true;
    CJournalWriterResult result;
    {
        std::lock_guard guard(m_lock);
        if (!m_result.ok)
            return;
        m_result = {false, error, what};
        result = m_result;
    }
    if (m_onFailure)
        m_onFailure(result);
}

bool CJournalWriter::WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail("write", n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void CJournalWriter::CloseFile()
{
    if (m_fd >= 0) {
        if (m_dirty && ::fdatasync(m_fd) != 0)
            Fail("sync", errno);
        ::close(m_fd);
    }
    m_fd = -1;
    m_dirty = false;
}

void CJournalWriter::Do(CWork& work)
{
    switch (work.op) {
    case Op::Begin: {
        CloseFile();
        m_path = work.path;
        m_failed = false;
        if (!work.origin.empty()) {
            const CFileIdentity now = ReadIdentity(work.origin, work.wholeLimit, work.sampled);
            // A file changed since the document read it is not the text the edits apply to.
            if (now.SameStat(work.header.identity)) {
                work.header.identity.digestKind = now.digestKind;
                work.header.identity.digest = now.digest;
            }
        }
        // Made under another name and renamed with its header in it, so that a start that
        // looks meanwhile never finds an empty journal with a free lock.
        const std::string part = m_path + ".part";
        m_fd = CreateLocked(part);
        if (m_fd < 0) {
            Fail("create", errno);
            return;
        }
        std::string head(kJournalMagic);
        AppendHeaderRecord(head, work.header);
        SealRecords(work.bytes);
        m_dirty = true;
        if (!WriteAll(m_fd, head) || !WriteAll(m_fd, work.bytes))
            return;
        if (::rename(part.c_str(), m_path.c_str()) != 0) {
            Fail("rename", errno);
            ::close(m_fd);
            m_fd = -1;
            ::unlink(part.c_str());
            return;
        }
        SyncFolder(m_path);
        break;
    }
    case Op::Append:
        if (m_fd >= 0 && !m_failed) {
            m_dirty = true;
            WriteAll(m_fd, work.bytes);
        }
        break;
    case Op::Rewrite: {
        if (m_path.empty() || m_failed)
            return;
        const std::string fresh = m_path + ".new";
        ::unlink(fresh.c_str()); // left by a rewrite that was killed
        const int fd = CreateLocked(fresh);
        if (fd < 0) {
            Fail("create", errno);
            return;
        }
        std::string head(kJournalMagic);
        AppendHeaderRecord(head, work.header);
        SealRecords(work.bytes);
        // The old journal stays whole until the new one is on the disk.
        bool ok = WriteAll(fd, head) && WriteAll(fd, work.bytes);
        if (ok && ::fdatasync(fd) != 0) {
            Fail("sync", errno);
            ok = false;
        }
        if (ok && ::rename(fresh.c_str(), m_path.c_str()) != 0) {
            Fail("rename", errno);
            ok = false;
        }
        if (!ok) {
            ::close(fd);
            ::unlink(fresh.c_str());
            return;
        }
        SyncFolder(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        m_dirty = false;
        break;
    }
    case Op::Discard:
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_dirty = false;
        if (!m_path.empty() && ::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            Fail("remove", errno);
        m_path.clear();
        break;
    }
}

void CJournalWriter::Run() noexcept
{
    try {
        std::unique_lock guard(m_lock);
        for (;;) {
            const auto syncDue = m_lastSync + m_syncInterval;
            const auto ready = [this, syncDue] {
                return m_stop || !m_queue.empty()
                    || (m_dirty && (m_flushWanted > 0 || Clock::now() >= syncDue));
            };
            if (m_dirty)
                m_wake.wait_until(guard, syncDue, ready);
            else
                m_wake.wait(guard, ready);
            // Edits come in bursts (typing, Replace All): the ones that follow within a moment
            // go into the same write instead of a write and a wake each.
            if (!m_stop && m_flushWanted == 0 && !m_queue.empty()
                && m_queue.front().op == Op::Append)
                m_wake.wait_for(guard, kGatherTime, [this] { return m_stop || m_flushWanted > 0; });
            std::deque<CWork> work;
            work.swap(m_queue);
            m_busy = true;
            // Read under the lock; a stop or flush asked for meanwhile is served by the next turn.
            const bool syncNow = m_stop || m_flushWanted > 0;
            guard.unlock();
            for (CWork& w : work)
                Do(w);
            work.clear();
            bool synced = false;
            if (m_dirty && m_fd >= 0 && (syncNow || Clock::now() >= m_lastSync + m_syncInterval)) {
                if (::fdatasync(m_fd) != 0)
                    Fail("sync", errno);
                m_dirty = false;
                m_lastSync = Clock::now();
                synced = true;
            } else if (m_fd < 0) {
                m_dirty = false;
            }
            guard.lock();
            m_busy = false;
            if (synced)
                ++m_syncs;
            m_done.notify_all();
            if (m_stop && m_queue.empty() && !m_dirty)
                break;
        }
        guard.unlock();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    } catch (const std::exception&) {
        // Out of memory: what was queued is lost, and the document is told.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        Fail("memory", ENOMEM);
    }
    std::lock_guard guard(m_lock);
    m_stop = true;
    m_done.notify_all();
}

} // namespace corla
