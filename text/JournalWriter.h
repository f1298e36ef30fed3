#pragma once

#include "text/JournalFormat.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corla {

/// How a journal writer ended, or why it failed.
struct CJournalWriterResult
{
    bool ok = true;
    int error = 0; // errno of the first failure
    std::string what; // the step that failed ("create", "write", "sync", ...)
};

/// Writes one document's journal files on a thread of its own. The UI thread queues work and
/// never waits for the disk, except in Stop and Flush; the thread writes what is queued within
/// kGatherTime and calls fdatasync at most once a second while there is anything unsynced, and when it
/// ends. Each file the writer makes is created 0600 and holds an exclusive flock for as long as
/// the writer has it open, so that another instance sees a journal in use.
class CJournalWriter
{
public:
    using Clock = std::chrono::steady_clock;
    /// How long appends gather before the thread writes them.
    static constexpr std::chrono::milliseconds kGatherTime {20};
    /// Told the first failure, once, on the writer thread (must not wait for the UI thread).
    using FailureHandler = std::function<void(const CJournalWriterResult&)>;

    explicit CJournalWriter(FailureHandler onFailure = {},
        std::chrono::milliseconds syncInterval = std::chrono::milliseconds(1000));
    ~CJournalWriter(); // Stop
    CJournalWriter(const CJournalWriter&) = delete;
    CJournalWriter& operator=(const CJournalWriter&) = delete;

    /// A new journal at `path` (which must not exist): the magic, then the header (whose
    /// identity gets its digest here, from `origin` when not empty, kept only while the file
    /// still has the recorded stat), then `records`, whose checksums are filled in on the
    /// writer's thread (SealRecords). The file in use before is closed and stays.
    void Begin(std::string path, CJournalHeader header, std::string origin, std::string records,
        std::uint64_t wholeDigestLimit, bool sampledDigest);
    /// More records for the journal begun last.
    void Append(std::string_view records);
    /// Replaces the journal by one made of `header` and `records` (sealed there, as by Begin),
    /// atomically (a new file renamed over it); the records appended before are dropped with
    /// the old file.
    void Rewrite(CJournalHeader header, std::string records);
    /// Removes the journal begun last.
    void Discard();
    /// Waits until everything queued so far is written and synced. For tests and the end.
    void Flush();
    /// Writes and syncs what is queued, then ends the thread; the result of its one exit.
    CJournalWriterResult Stop();

    /// Bytes the journal begun last holds or will hold once the queue is written.
    std::uint64_t QueuedSize() const { return m_queuedSize; }
    /// The number of fdatasync calls so far (tests).
    std::uint64_t SyncCount() const;

private:
    enum class Op
    {
        Begin,
        Append,
        Rewrite,
        Discard,
    };
    struct CWork
    {
        Op op = Op::Append;
        std::string path;
        CJournalHeader header;
        std::string origin;
        std::string bytes;
        std::uint64_t wholeLimit = 0;
        bool sampled = false;
    };

    void Run() noexcept;
    void Do(CWork& work);
    bool WriteAll(int fd, std::string_view bytes);
    void Fail(const char* what, int error);
    void CloseFile();
    void StartLocked(); // the thread, at the first work

    FailureHandler m_onFailure;
    std::chrono::milliseconds m_syncInterval;
    std::uint64_t m_queuedSize = 0; // UI thread only

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<CWork> m_queue;
    bool m_stop = false;
    bool m_busy = false; // the thread holds work taken from the queue
    std::uint64_t m_flushWanted = 0; // Flush calls waiting
    std::uint64_t m_syncs = 0;
    CJournalWriterResult m_result;
    std::thread m_thread;

    // Writer thread only.
    int m_fd = -1;
    std::string m_path;
    bool m_dirty = false;
    bool m_failed = false;
    Clock::time_point m_lastSync {};
};

} // namespace corla
