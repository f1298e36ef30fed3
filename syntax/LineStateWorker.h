#pragma once

#include "syntax/SyntaxScheme.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corla {

class CCodePage;
class CCorlaTextBuffer;

/// Computes the parser's end states of a buffer's lines on a thread of its own: from a line
/// whose start state is known on to the end of the text, following a running load as its
/// lines come. The owner takes the states in batches.
///
/// Threading contract. One owner thread (the UI thread, which also changes the buffer) calls
/// every method. The worker reads lines only while it holds the buffer's
/// LockLinesForReading(), one batch at a time (kBatchLines lines, fewer when they are long),
/// and parses the batch before it lets go; every change of lines takes that lock first, so a
/// batch is read whole before or after an edit, never during one. Before each batch it
/// compares the buffer's text version with the one of its job: when they differ, the text
/// changed after the owner set the job, and the pass ends (Outcome::Stale) without results for
/// it. The owner sets a new job (Start) once it has heard of the change; Start and Cancel void
/// every result of an older job that was not taken. The buffer must outlive the pass: the
/// owner calls Stop before it lets go of the buffer.
///
/// The thread ends through one exit (Run), which records the outcome and then calls `wake`:
/// when the text of a job whose load has ended is done, at Stop or Cancel, when the text
/// changed under it, or on a failure (message in GetOutcome). `wake` is also called, on the
/// worker thread, when results begin to wait; it must only pass the news to the owner's
/// thread, never wait for it.
///
/// A huge text's unedited lines are read through a reader of the pass's own (its own preads
/// and blocks), never through the cache the owner's thread reads with. The pass runs in line
/// order from one start line and state and delivers contiguous batches, so an owner that keeps
/// one state per block of lines takes the same batches and keeps what it needs.
class CLineStateWorker
{
public:
    static constexpr int kBatchLines = 4096;
    static constexpr std::size_t kBatchBytes = 256 * 1024; // a batch stops after these

    struct CJob
    {
        const CCorlaTextBuffer* buffer = nullptr;
        std::shared_ptr<const CSyntaxScheme> scheme; // loaded
        const CCodePage* codePage = nullptr; // the one the buffer's bytes read in
        std::uint64_t textVersion = 0; // the buffer's text version the owner has seen
        int first = 0; // the first line to parse
        unsigned startState = 0; // the end state of the line before it
        bool loading = false; // more lines are coming; MoreLines and LoadEnded tell of them
    };
    /// End states of consecutive lines: `states[i]` ends line `first + i`.
    struct CBatch
    {
        int first = 0;
        std::vector<int> states;
    };
    enum class Outcome
    {
        None, // no thread ran yet, or it runs
        Done, // the text was done to its end
        Stopped, // Stop or Cancel
        Stale, // the text changed under the pass
        Failed, // an error; see the message
    };

    explicit CLineStateWorker(std::function<void()> wake);
    ~CLineStateWorker(); // Stop
    CLineStateWorker(const CLineStateWorker&) = delete;
    CLineStateWorker& operator=(const CLineStateWorker&) = delete;

    /// Sets the job (results of an older one are void) and starts a thread when none runs.
    /// False when no thread could be started (nothing runs then).
    bool Start(const CJob& job);
    /// Voids the job and its results; the thread ends soon after.
    void Cancel();
    /// The running load made more lines visible / ended.
    void MoreLines();
    void LoadEnded();
    /// Ends the thread and waits for it (one batch at most); results are void.
    void Stop() noexcept;

    /// A job is set and its pass has not ended, or results wait.
    bool IsBusy() const;
    /// The batches computed since the last call, in line order, all of the current job.
    std::vector<CBatch> TakeResults();
    /// When a thread has ended and not been collected: waits for it (it has left its exit),
    /// returns its outcome and fills `message` for a failure. None otherwise.
    Outcome CollectEnded(std::string* message = nullptr);

private:
    void Run() noexcept;
    /// The pass over the jobs it is given; records how it ended.
    void Pass();

    std::function<void()> m_wake;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_running = false; // the thread has not yet decided to end
    bool m_ended = false; // it ended and was not collected
    bool m_stop = false;
    bool m_hasJob = false;
    CJob m_job;
    std::uint64_t m_serial = 0; // moves on with every Start and Cancel
    std::uint64_t m_moreLines = 0; // moves on with every MoreLines and LoadEnded
    std::vector<CBatch> m_results;
    Outcome m_outcome = Outcome::None;
    std::string m_message;
};

} // namespace corla
