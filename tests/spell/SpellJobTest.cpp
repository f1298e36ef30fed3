#include "spell/SpellJob.h"

#include "tests/text/LoadTestUtil.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace corla {
namespace {

using namespace std::chrono_literals;
using test::CQueueDispatcher;

struct CNumber : CSpellJobResult
{
    int value = 0;
};

using CNumberJob = CSpellJob<CNumber>;

// The job's one exit, seen from the UI thread (the queue the test pumps): a result arrives
// exactly once, through the delivery or the owner's own wait, and never after an abandon.
TEST(CSpellJob, TheResultArrivesOnceOnTheUiThread)
{
    CQueueDispatcher ui;
    std::vector<int> delivered;
    auto job = CNumberJob::Start(
        ui,
        [] {
            CNumber n;
            n.value = 7;
            return n;
        },
        [&](CNumber n) { delivered.push_back(n.value); });
    EXPECT_TRUE(ui.PumpUntil([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<int> {7});
    EXPECT_FALSE(job->TakeWithin(0ms)); // handed over already
}

TEST(CSpellJob, TakenWithinTheWaitItIsNotDeliveredAgain)
{
    CQueueDispatcher ui;
    int delivered = 0;
    auto job = CNumberJob::Start(
        ui,
        [] {
            CNumber n;
            n.value = 3;
            return n;
        },
        [&](CNumber) { ++delivered; });
    const std::optional<CNumber> taken = job->TakeWithin(10s);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->value, 3);
    EXPECT_TRUE(ui.PumpOne()); // the posted hand-over runs and finds nothing
    EXPECT_EQ(delivered, 0);
}

TEST(CSpellJob, AnAbandonedJobDeliversNothingAndItsWorkStillEnds)
{
    CQueueDispatcher ui;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::promise<void> ended;
    int delivered = 0;
    auto job = CNumberJob::Start(
        ui,
        [open, &ended] {
            open.wait();
            ended.set_value();
            return CNumber {};
        },
        [&](CNumber) { ++delivered; });
    EXPECT_FALSE(job->TakeWithin(0ms));
    job->Abandon();
    job.reset(); // the owner is gone; the thread keeps what it needs
    gate.set_value();
    EXPECT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(ui.PumpOne(200ms));
    EXPECT_EQ(delivered, 0);
}

TEST(CSpellJob, WorkThatThrowsEndsWithItsFailure)
{
    struct Case
    {
        const char* name;
        std::function<CNumber()> work;
        bool outOfMemory;
    };
    const Case cases[] = {
        {"OutOfMemory", []() -> CNumber { throw std::bad_alloc(); }, true},
        {"OtherError", []() -> CNumber { throw std::runtime_error("broken"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQueueDispatcher ui;
        std::optional<CNumber> delivered;
        auto job = CNumberJob::Start(ui, c.work, [&](CNumber n) { delivered = n; });
        ASSERT_TRUE(ui.PumpUntil([&] { return delivered.has_value(); }));
        EXPECT_TRUE(delivered->failed);
        EXPECT_EQ(delivered->outOfMemory, c.outOfMemory);
    }
}

} // namespace
} // namespace corla
