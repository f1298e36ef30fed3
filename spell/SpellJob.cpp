#include "spell/SpellJob.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace corla {

namespace {

// The spelling threads of the program. A thread that has ended is joined when the next one
// starts; those still running at the end are joined then, before the tables they read go.
class CSpellThreads
{
public:
    ~CSpellThreads()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    void Start(std::function<void()> body)
    {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            for (const std::thread::id id : m_ended) {
                const auto found = std::find_if(m_threads.begin(), m_threads.end(),
                    [id](const std::thread& thread) { return thread.get_id() == id; });
                if (found != m_threads.end()) {
                    ended.push_back(std::move(*found));
                    m_threads.erase(found);
                }
            }
            m_ended.clear();
            m_threads.emplace_back([this, body = std::move(body)] {
                body();
                std::lock_guard endLock(m_mutex);
                m_ended.push_back(std::this_thread::get_id());
            });
        }
        for (std::thread& thread : ended) {
            thread.join(); // past its last step: returns at once
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
};

CSpellThreads& SpellThreads()
{
    static CSpellThreads threads;
    return threads;
}

} // namespace

void StartSpellThread(std::function<void()> body)
{
    SpellThreads().Start(std::move(body));
}

} // namespace corla
