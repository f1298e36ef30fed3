#pragma once

#include "platform/FileSystem.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corla::test {

using namespace std::chrono_literals;

/// Gives at most `most` bytes a read, each after a pause, so that a load lasts long enough for
/// another thread (or the UI thread's events) to meet it.
class CTricklingFileSystem : public CFileSystem
{
public:
    CTricklingFileSystem(std::chrono::milliseconds pause, std::size_t most)
        : m_pause(pause)
        , m_most(most)
    { }
    long Read(int fd, char* data, std::size_t n) override
    {
        std::this_thread::sleep_for(m_pause);
        return CFileSystem::Read(fd, data, std::min(n, m_most));
    }

private:
    std::chrono::milliseconds m_pause;
    std::size_t m_most;
};

/// A stand-in for the UI thread's event queue: posted work waits until the test thread pumps it.
class CQueueDispatcher final : public IUiDispatcher
{
public:
    void RunOnUiThread(const std::function<void()>& work) noexcept override
    {
        auto done = std::make_shared<bool>(false);
        PostToUiThread([this, work, done] {
            work();
            std::lock_guard guard(m_lock);
            *done = true;
            m_changed.notify_all();
        });
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return *done; });
    }
    void PostToUiThread(std::function<void()> work) noexcept override
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(work));
        m_changed.notify_all();
    }

    /// Runs the first queued work, waiting up to `timeout` for one; false when none came.
    bool PumpOne(std::chrono::milliseconds timeout = 5000ms)
    {
        std::function<void()> work;
        {
            std::unique_lock guard(m_lock);
            if (!m_changed.wait_for(guard, timeout, [&] { return !m_queue.empty(); }))
                return false;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
        return true;
    }
    /// Pumps until `done` holds; false when nothing arrived for `timeout`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms)
    {
        while (!done()) {
            if (!PumpOne(timeout))
                return done();
        }
        return true;
    }
    /// Runs everything queued now, without waiting.
    void Drain()
    {
        while (Pending() > 0)
            PumpOne(0ms);
    }
    std::size_t Pending() const
    {
        std::lock_guard guard(m_lock);
        return m_queue.size();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

/// Aborts the test program when a scope does not end in time: a deadlock fails loudly instead
/// of hanging the test run.
class CWatchdog
{
public:
    CWatchdog(std::chrono::seconds limit, const char* what)
        : m_thread([this, limit, what] {
            std::unique_lock guard(m_lock);
            if (!m_changed.wait_for(guard, limit, [&] { return m_done; })) {
                std::fprintf(stderr, "watchdog: %s did not finish (deadlock?)\n", what);
                std::abort();
            }
        })
    { }
    ~CWatchdog()
    {
        {
            std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

/// Remembers the load events and checks, at each of them, that the lines the buffer counts are
/// exactly the first lines expected: never a partial line, never one too many.
class CLoadRecorder final : public ICorlaBufferListener
{
public:
    CLoadRecorder(CCorlaTextBuffer& buffer, std::vector<std::string> expected)
        : m_buffer(buffer)
        , m_expected(std::move(expected))
    {
        m_buffer.AddView(this);
    }
    ~CLoadRecorder() { m_buffer.RemoveView(this); }

    void OnBufferChanged(
        ICorlaBufferListener*, const CUpdateHint*, UpdateFlags flags, int line) override
    {
        Add("changed " + std::to_string(static_cast<unsigned>(flags)) + " " + std::to_string(line));
    }
    void OnLoadStarted(int estimatedLines) override
    {
        Add("started " + std::to_string(estimatedLines));
    }
    void OnLinesAppended(int count) override
    {
        std::lock_guard guard(m_lock);
        m_events.push_back("appended " + std::to_string(count));
        m_threads.push_back(std::this_thread::get_id());
        m_visible += count;
        const int lines = m_buffer.GetLineCount();
        if (lines != m_visible)
            m_faults.push_back("count " + std::to_string(lines) + " after "
                + std::to_string(m_visible) + " appended");
        for (int i = m_checked; i < lines; ++i) {
            const bool known = i < static_cast<int>(m_expected.size());
            if (!known || m_buffer.GetLineBytes(i) != m_expected[static_cast<std::size_t>(i)])
                m_faults.push_back("line " + std::to_string(i) + " differs");
        }
        m_checked = lines;
    }
    void OnLoadFinished() override
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(m_buffer.IsLoading() ? "finished while loading" : "finished");
        m_threads.push_back(std::this_thread::get_id());
    }
    void OnBufferReset() override { Add("reset"); }

    std::vector<std::string> Events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    std::vector<std::string> Faults() const
    {
        std::lock_guard guard(m_lock);
        return m_faults;
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard guard(m_lock);
        return m_threads;
    }
    int Visible() const
    {
        std::lock_guard guard(m_lock);
        return m_visible;
    }
    bool Finished() const
    {
        std::lock_guard guard(m_lock);
        return !m_events.empty() && m_events.back().rfind("finished", 0) == 0;
    }

private:
    void Add(std::string event)
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(std::move(event));
        m_threads.push_back(std::this_thread::get_id());
    }

    CCorlaTextBuffer& m_buffer;
    std::vector<std::string> m_expected;
    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
    std::vector<std::string> m_faults;
    std::vector<std::thread::id> m_threads;
    int m_visible = 0;
    int m_checked = 0;
};

/// Records what file work tells the progress pane and the user.
class CRecordingSinks final : public IProgressSink, public IMessageSink
{
public:
    void ShowProgressPane(bool show) noexcept override { Add(show ? "pane 1" : "pane 0"); }
    void SetProgressRange(int lower, int upper) noexcept override
    {
        Add("range " + std::to_string(lower) + " " + std::to_string(upper));
    }
    void SetProgressPos(int pos) noexcept override { Add("pos " + std::to_string(pos)); }
    void ShowFileMessage(Message message, const std::string& path) noexcept override
    {
        Add(std::string(message == Message::SaveFailed     ? "save failed "
                    : message == Message::FileDoesNotExist ? "does not exist "
                                                           : "too many lines ")
            + path);
    }

    std::vector<std::string> Calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_calls.clear();
    }

private:
    void Add(std::string call)
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

/// A buffer with small growth steps and the given file-work settings.
inline std::unique_ptr<CCorlaTextBuffer> MakeLoadBuffer(
    const CLoadSaveSettings& settings, int growthStep = 16)
{
    CBufferTuning tuning;
    tuning.growthStep = growthStep;
    tuning.defaultCodePage = kDisplayCodePage;
    auto buffer = std::make_unique<CCorlaTextBuffer>(tuning);
    buffer->SetLoadSaveSettings(settings);
    return buffer;
}

inline CLoadSaveSettings Unthreaded()
{
    CLoadSaveSettings s;
    s.createOpenThread = false;
    s.autosaveAfter = 0;
    return s;
}

inline CLoadSaveSettings Threaded(int blockLines = 50000)
{
    CLoadSaveSettings s;
    s.createOpenThread = true;
    s.openBlockSize = blockLines;
    s.autosaveAfter = 0;
    return s;
}

/// The stored lines of a buffer.
inline std::vector<std::string> BufferLines(const CCorlaTextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        lines.emplace_back(buffer.GetLineBytes(i));
    return lines;
}

/// Waits until a threaded load without dispatcher has ended.
inline bool WaitForLoad(const CCorlaTextBuffer& buffer, std::chrono::milliseconds limit = 10000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (buffer.IsLoading() || CCorlaTextBuffer::IsFileWorkRunning()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace corla::test
