#include "platform/FolderWatcher.h"
#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/ChangeMonitor.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using test::CTempFolder;
using namespace std::chrono_literals;

struct CReport
{
    int flags = 0;
    std::string path;
};

/// Collects the monitor's reports from its thread.
class CReports
{
public:
    // The returned function holds this object's address, so the object must outlive every monitor
    // or owner that may still call it.
    CChangeMonitor::Handler Handler()
    {
        return [this](int flags, const std::string& path) {
            std::lock_guard guard(m_lock);
            m_reports.push_back({flags, path});
            m_changed.notify_all();
        };
    }
    /// Waits until a report for `path` arrives and returns its flags; 0 after `limit`.
    int WaitFor(const std::string& path, std::chrono::milliseconds limit = 5000ms)
    {
        std::unique_lock guard(m_lock);
        int flags = 0;
        // The condition is checked once before waiting, so a report that came in earlier is found
        // too. Only the first match is taken out: reports for other paths stay stored, and a
        // second one for the same path is left for the next call.
        m_changed.wait_for(guard, limit, [&] {
            for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
                if (it->path == path) {
                    flags = it->flags;
                    m_reports.erase(it);
                    return true;
                }
            }
            return false;
        });
        return flags;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_reports.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CReport> m_reports;
};

// UTIME_OMIT leaves the access time alone; the write time is set to a whole second. ASSERT_EQ
// needs a void function, and a failure leaves only this function, so the caller goes on.
void SetWriteTime(const std::string& path, int secondsFromNow)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ::time(nullptr) + secondsFromNow;
    times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(MonitorFolderWatcher, ReportsTheFoldersThatChangedAndStopsAtOnce)
{
    CTempFolder a;
    CTempFolder b;
    CFolderWatcher watcher;
    ASSERT_TRUE(watcher.IsValid());
    // Indices follow the order of the AddFolder calls: a is 0, the missing folder uses up 1, and b
    // is 2.
    ASSERT_TRUE(watcher.AddFolder(a.Path()));
    EXPECT_FALSE(watcher.AddFolder(a / "missing")); // left out, but keeps its index
    ASSERT_TRUE(watcher.AddFolder(b.Path()));

    test::WriteFile(b / "x", "1");
    std::vector<std::size_t> changed;
    ASSERT_TRUE(watcher.Wait(changed));
    EXPECT_EQ(changed, (std::vector<std::size_t> {2}));

    test::WriteFile(a / "y", "1");
    test::WriteFile(b / "y", "1");
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(watcher.Wait(changed)); // both folders' events were queued before the wait
    // The vector still held {2} from the first wait, so this also shows that Wait replaces the old
    // contents. Each folder appears once, in index order.
    EXPECT_EQ(changed, (std::vector<std::size_t> {0, 2}));

    // A stop set before the wait ends it at once; one set during it wakes it.
    watcher.Stop();
    EXPECT_FALSE(watcher.Wait(changed));
    auto waiting = std::async(std::launch::async, [&] {
        std::vector<std::size_t> none;
        return watcher.Wait(none);
    });
    // Gives the other thread time to enter Wait, so that the stop normally arrives while it
    // blocks.
    std::this_thread::sleep_for(50ms);
    watcher.Stop();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

struct FlagCase
{
    const char* name;
    std::function<void(const std::string& watched, const std::string& folder)> change;
    int flags;
    int writeTime = -10; // the watched file's write time when registered, from now in seconds
    bool ofTheFile = true; // a change of the watched file itself
};

const FlagCase kFlagCases[] = {
    {"DeletedFileIsGone",
        [](const std::string& watched, const std::string&) { ::unlink(watched.c_str()); },
        CChangeMonitor::kGone},
    {"LongerRewriteIsNewerAndResized",
        [](const std::string& watched, const std::string&) {
            test::WriteFile(watched, "a longer text than before");
            SetWriteTime(watched, 100);
        },
        CChangeMonitor::kNewer | CChangeMonitor::kResized},
    {"SameSizeRewriteIsNewer",
        [](const std::string& watched, const std::string&) {
            // Written over in place, never truncated: the monitor must not see a size between.
            const int fd = ::open(watched.c_str(), O_WRONLY);
            if (fd < 0 || ::pwrite(fd, "TEXT", 4, 0) != 4)
                ADD_FAILURE() << "pwrite";
            ::close(fd);
        },
        CChangeMonitor::kNewer},
    {"OtherFileOfTheFolderGivesSizeFlagForTheUnchangedFile",
        [](const std::string&, const std::string& folder) {
            // A new neighbour wakes the monitor, which then reports the watched file with kResized
            // although its size and time are the same. kResized alone is therefore no proof of a
            // new size.
            test::WriteFile(folder + "/other.txt", "x");
        },
        CChangeMonitor::kResized, -10, false},
    {"RenamedAwayIsGone",
        [](const std::string& watched, const std::string& folder) {
            std::filesystem::rename(watched, folder + "/moved.txt");
        },
        CChangeMonitor::kGone},
    {"TruncatedIsResized",
        [](const std::string& watched, const std::string&) {
            // Cuts 4 bytes down to 1 and sets the write time to now, 1000 seconds before the
            // registered one, so the size differs but kNewer stays off.
            if (::truncate(watched.c_str(), 1) != 0)
                ADD_FAILURE() << "truncate";
        },
        CChangeMonitor::kResized, 1000}, // stored time in the future: the new time is not later
};

class MonitorFlags : public ::testing::TestWithParam<FlagCase>
{ };

TEST_P(MonitorFlags, OnARealFolder)
{
    CTempFolder folder;
    const std::string watched = folder / "watched.txt";
    test::WriteFile(watched, "text");
    // The time must be in place before WatchFile, because later states are compared with the one
    // found at registration.
    SetWriteTime(watched, GetParam().writeTime);
    CReports reports;
    CChangeMonitor monitor(reports.Handler());
    monitor.WatchFile(watched);
    monitor.StartMonitor();
    ASSERT_TRUE(monitor.IsRunning());

    GetParam().change(watched, folder.Path());
    EXPECT_EQ(reports.WaitFor(watched), GetParam().flags);
    monitor.StopMonitor();
    EXPECT_FALSE(monitor.IsRunning());
}

// A load's end starts the monitor without waiting for the watches: a change of the file made
// at once is reported all the same, with the same flags.
TEST_P(MonitorFlags, StartedWithoutWaitingForTheWatches)
{
    if (!GetParam().ofTheFile)
        GTEST_SKIP() << "another file's change before the watches are in place goes unseen";
    CTempFolder folder;
    const std::string watched = folder / "watched.txt";
    test::WriteFile(watched, "text");
    SetWriteTime(watched, GetParam().writeTime);
    CReports reports;
    CChangeMonitor monitor(reports.Handler());
    monitor.WatchFile(watched);
    monitor.StartMonitorSoon();
    ASSERT_TRUE(monitor.IsRunning());

    GetParam().change(watched, folder.Path());
    EXPECT_EQ(reports.WaitFor(watched), GetParam().flags);
    monitor.StopMonitor();
    EXPECT_FALSE(monitor.IsRunning());
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, so the case
// names have no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorFlags, ::testing::ValuesIn(kFlagCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MonitorRegistration, EachFolderIsWatchedOncePerMonitor)
{
    CTempFolder folder;
    CTempFolder second;
    const std::string a = folder / "a.txt";
    const std::string b = folder / "b.txt";
    const std::string c = second / "c.txt";
    for (const std::string& path : {a, b, c}) {
        test::WriteFile(path, "1");
        SetWriteTime(path, -10);
    }
    CReports reports;
    CChangeMonitor one(reports.Handler());
    CChangeMonitor two(reports.Handler());
    one.WatchFile(a);
    one.WatchFile(b);
    one.WatchFile(a); // already watched: nothing happens
    two.WatchFile(b);
    ASSERT_EQ(one.GetWatchedFolders().size(), 1u);
    EXPECT_EQ(one.GetWatchedFolders()[0].folder, folder.Path() + "/");
    // a and b count once each, and the repeated a adds nothing. Monitor two keeps its own list and
    // so counts 1 for the same folder.
    EXPECT_EQ(one.GetWatchedFolders()[0].count, 2);
    EXPECT_EQ(one.GetWatchedFiles().size(), 2u);
    EXPECT_EQ(two.GetWatchedFolders().size(), 1u);
    EXPECT_EQ(two.GetWatchedFolders()[0].count, 1);

    // A folder registered while the thread runs is watched from then on.
    one.StartMonitor();
    one.WatchFile(c);
    EXPECT_EQ(one.GetWatchedFolders().size(), 2u);
    test::WriteFile(c, "22");
    // The file went from 1 byte written 10 seconds ago to 2 bytes written now, so both flags are
    // set.
    EXPECT_EQ(reports.WaitFor(c), CChangeMonitor::kResized | CChangeMonitor::kNewer);
}

TEST(MonitorThread, StartedWithoutWaitingReportsNothingOfUnchangedFiles)
{
    CTempFolder folder;
    const std::string watched = folder / "same.txt";
    const std::string unreadable = folder / "never-there.txt";
    test::WriteFile(watched, "text");
    CReports reports;
    CChangeMonitor monitor(reports.Handler());
    monitor.WatchFile(watched);
    monitor.WatchFile(unreadable);
    monitor.StartMonitorSoon();
    EXPECT_EQ(reports.WaitFor(watched, 200ms), 0);
    EXPECT_EQ(reports.WaitFor(unreadable, 1ms), 0);
    // And it watches: the file written afterwards is reported.
    test::WriteFile(watched, "longer text");
    EXPECT_NE(reports.WaitFor(watched) & CChangeMonitor::kResized, 0);
}

TEST(MonitorRegistration, RelativePathsAreKeyedByTheirFullPath)
{
    EXPECT_EQ(CChangeMonitor::FullPath("/a/b.txt"), "/a/b.txt");
    const std::string full = CChangeMonitor::FullPath("b.txt");
    EXPECT_EQ(full.front(), '/');
    EXPECT_EQ(full.substr(full.size() - 6), "/b.txt");
}

TEST(MonitorThread, HandlerMayStopItsOwnMonitor)
{
    CTempFolder folder;
    const std::string watched = folder / "w.txt";
    test::WriteFile(watched, "1");
    std::promise<void> stopped;
    CChangeMonitor* self = nullptr;
    // Runs on the monitor's thread, so StopMonitor is called from the very thread it stops; if it
    // waited for that thread to end, the promise would never be set. set_value works once, and a
    // second call would throw.
    CChangeMonitor monitor([&](int, const std::string&) {
        self->StopMonitor();
        stopped.set_value();
    });
    // Must be set before the start, as the handler can run from then on.
    self = &monitor;
    monitor.WatchFile(watched);
    monitor.StartMonitor();
    test::WriteFile(folder / "other", "x");
    ASSERT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(monitor.IsRunning());
    monitor.StartMonitor(); // and it starts again
    EXPECT_TRUE(monitor.IsRunning());
}

class COwner final : public ICorlaBufferOwner
{
public:
    void OnModifiedChanged(bool) override { }
    void OnWatchedFileChanged(int flags, const std::string& path) override
    {
        m_handler(flags, path);
    }
    CReports reports;

private:
    // Declared after reports, because members are initialised in order of declaration and this one
    // uses reports.
    CChangeMonitor::Handler m_handler = reports.Handler();
};

TEST(MonitorBuffer, LoadedFileIsWatchedAndOwnSavesAreNoChange)
{
    CTempFolder folder;
    const std::string path = folder / "doc.txt";
    test::WriteFile(path, "text");
    SetWriteTime(path, -100);
    CLoadSaveSettings settings = test::Unthreaded();
    settings.autosaveAfter = 180;
    auto buffer = test::MakeLoadBuffer(settings);
    COwner owner;
    buffer->SetOwner(&owner);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));

    SetWriteTime(path, -50);
    EXPECT_EQ(owner.reports.WaitFor(path), CChangeMonitor::kNewer);

    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "longer ", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    owner.reports.Clear();
    test::WriteFile(folder / "unrelated.txt", "x");
    // The monitor took the saved file's time and size as its own: nothing changed outside (else
    // the save's later write time and new size would show as 4 and 2).
    EXPECT_EQ(owner.reports.WaitFor(path), CChangeMonitor::kResized);
    buffer->StopMonitor();
}

TEST(MonitorBuffer, NotWatchedWhenAutosaveAfterIsZero)
{
    CTempFolder folder;
    const std::string path = folder / "doc.txt";
    test::WriteFile(path, "text");
    auto buffer = test::MakeLoadBuffer(test::Unthreaded()); // AutosaveAfter 0
    COwner owner;
    buffer->SetOwner(&owner);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    // The explicit start makes sure that the silence comes from the setting and not from a monitor
    // that nobody started.
    buffer->StartMonitor();
    ::unlink(path.c_str());
    // 0 is what WaitFor gives at its time limit, so a passing run takes the full 300 ms.
    EXPECT_EQ(owner.reports.WaitFor(path, 300ms), 0);
    buffer->StopMonitor();
}

TEST(MonitorBuffer, FreeAllAtAnyMomentOfALoadLeavesTheMonitorStopped)
{
    CTempFolder folder;
    const std::string path = folder / "doc.txt";
    test::WriteFile(path, "a\r\nb\r\nc");
    CLoadSaveSettings settings = test::Threaded();
    settings.autosaveAfter = 180; // the end of each load starts the monitor
    auto buffer = test::MakeLoadBuffer(settings);
    // The free lands at a different moment of the load each time, also just as it ends.
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
        if (round % 3 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(round));
        buffer->FreeAll();
        ASSERT_FALSE(buffer->IsMonitorRunning()) << "round " << round;
        ASSERT_FALSE(buffer->IsLoading());
    }
}

} // namespace
} // namespace corla
