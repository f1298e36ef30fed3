#include "syntax/LineStateWorker.h"

#include "syntax/LineParser.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <system_error>

namespace corla {

CLineStateWorker::CLineStateWorker(std::function<void()> wake)
    : m_wake(std::move(wake))
{ }

CLineStateWorker::~CLineStateWorker()
{
    Stop();
}

bool CLineStateWorker::Start(const CJob& job)
{
    std::unique_lock guard(m_lock);
    m_job = job;
    m_hasJob = true;
    ++m_serial;
    m_results.clear();
    if (m_running) {
        m_changed.notify_all(); // the running thread takes the job at its next batch
        return true;
    }
    // The last thread decided to end: it has left its exit or is about to.
    guard.unlock();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    guard.lock();
    m_ended = false;
    m_outcome = Outcome::None;
    m_message.clear();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_hasJob = false;
        return false;
    }
    m_running = true;
    return true;
}

void CLineStateWorker::Cancel()
{
    std::lock_guard guard(m_lock);
    m_hasJob = false;
    ++m_serial;
    m_results.clear();
    m_changed.notify_all();
}

void CLineStateWorker::MoreLines()
{
    std::lock_guard guard(m_lock);
    ++m_moreLines;
    m_changed.notify_all();
}

void CLineStateWorker::LoadEnded()
{
    std::lock_guard guard(m_lock);
    m_job.loading = false;
    ++m_moreLines;
    m_changed.notify_all();
}

void CLineStateWorker::Stop() noexcept
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_hasJob = false;
        ++m_serial;
        m_results.clear();
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard guard(m_lock);
    m_stop = false;
    m_ended = false; // what it reported goes with it
}

bool CLineStateWorker::IsBusy() const
{
    std::lock_guard guard(m_lock);
    return (m_hasJob && m_running) || !m_results.empty() || m_ended;
}

std::vector<CLineStateWorker::CBatch> CLineStateWorker::TakeResults()
{
    std::vector<CBatch> taken;
    std::lock_guard guard(m_lock);
    taken.swap(m_results);
    return taken;
}

CLineStateWorker::Outcome CLineStateWorker::CollectEnded(std::string* message)
{
    Outcome outcome = Outcome::None;
    {
        std::lock_guard guard(m_lock);
        if (!m_ended || m_running) {
            return Outcome::None;
        }
        m_ended = false;
        outcome = m_outcome;
        if (message != nullptr) {
            *message = m_message;
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return outcome;
}

void CLineStateWorker::Run() noexcept
{
    // The one exit of the thread: the pass records how it ended, or the failure is recorded
    // here; either way the owner hears of it.
    try {
        Pass();
    } catch (const std::exception& e) {
        std::lock_guard guard(m_lock);
        m_outcome = Outcome::Failed;
        m_message = e.what();
        m_running = false;
        m_ended = true;
    } catch (...) {
        std::lock_guard guard(m_lock);
        m_outcome = Outcome::Failed;
        m_message = "unknown error";
        m_running = false;
        m_ended = true;
    }
    m_wake();
}

void CLineStateWorker::Pass()
{
    CJob job;
    std::uint64_t serial = 0;
    int line = 0;
    unsigned state = 0;
    std::vector<std::string_view> texts(kBatchLines);
    std::vector<int> states(kBatchLines);
    std::string room; // lines converted to the display code page
    CHugeSource::CReader reader; // a huge text's lines, read apart from the UI thread's
    std::unique_lock guard(m_lock);
    auto end = [&](Outcome outcome) {
        m_outcome = outcome;
        m_running = false;
        m_ended = true;
    };
    for (;;) {
        if (m_stop || !m_hasJob) {
            end(Outcome::Stopped);
            return;
        }
        if (m_serial != serial) {
            serial = m_serial;
            job = m_job;
            line = job.first;
            state = job.startState;
        }
        job.loading = m_job.loading;
        const std::uint64_t more = m_moreLines;
        guard.unlock();

        int got = 0;
        bool stale = false;
        bool atEnd = false;
        {
            const auto reading = job.buffer->LockLinesForReading();
            // The version first: a text replaced since may be read in another way.
            const int count =
                job.buffer->GetTextVersion() == job.textVersion ? job.buffer->GetLineCount() : -1;
            if (count < 0) {
                stale = true;
            } else if (line >= count) {
                atEnd = true;
            } else {
                got = job.buffer->GetLinesBytesFor(
                    line, std::min(kBatchLines, count - line), texts.data(), reader, kBatchBytes);
                std::size_t bytes = 0;
                for (int i = 0; i < got; ++i) {
                    bytes += texts[static_cast<std::size_t>(i)].size();
                }
                const bool asStored = job.codePage->IsIdentity()
                    || (job.codePage->GetKind() == CCodePage::Kind::Utf8
                        && job.scheme->asciiStateMarkers);
                if (!asStored) {
                    // A display line is never longer than its stored bytes.
                    room.resize(std::max(room.size(), bytes));
                    std::size_t used = 0;
                    for (int i = 0; i < got; ++i) {
                        std::string_view& text = texts[static_cast<std::size_t>(i)];
                        const int length =
                            text.empty() ? 0 : job.codePage->ToDisplay(text, room.data() + used);
                        text =
                            std::string_view(room.data() + used, static_cast<std::size_t>(length));
                        used += static_cast<std::size_t>(length);
                    }
                }
                state = ParseSchemeLineStates(*job.scheme, texts.data(), got, state, states.data());
            }
        }

        guard.lock();
        if (m_serial != serial) {
            continue; // another job, or none
        }
        if (stale) {
            end(Outcome::Stale);
            return;
        }
        if (atEnd) {
            if (!job.loading) {
                end(Outcome::Done);
                return;
            }
            // A bound on the wait as well: the count is looked at again now and then.
            m_changed.wait_for(guard, std::chrono::milliseconds(100),
                [&] { return m_stop || m_serial != serial || m_moreLines != more; });
            continue;
        }
        const bool first = m_results.empty();
        m_results.push_back({line, std::vector<int>(states.begin(), states.begin() + got)});
        line += got;
        if (first) {
            guard.unlock();
            m_wake();
            guard.lock();
        }
    }
}

} // namespace corla
