#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace corla {

class CCorlaTextBuffer;
class CFileSystem;

/// The file work of CCorlaTextBuffer that needs its private members: the load procedure with
/// its hand-over of events to the UI thread, and saving. Used by CorlaTextBufferFile.cpp only.
class CFileWork
{
public:
    struct CLoadJob
    {
        int fd = -1; // open for reading, closed by the load
        std::uint64_t size = 0;
        bool threaded = false;
    };

    /// The load procedure after the file was opened; on the loader thread when threaded.
    static void RunLoad(CCorlaTextBuffer& buffer, const CLoadJob& job);

    static void LoadBody(CCorlaTextBuffer& buffer, const CLoadJob& job, bool& fileClosed);

    /// Runs `work` on the UI thread and waits until it has run. Returns false at once, or
    /// stops waiting and returns false, when a stop is requested: the work then never starts,
    /// or, when it had started, runs on without the loader waiting for it. Without a dispatcher
    /// the work runs on the calling thread.
    static bool HandOver(CCorlaTextBuffer& buffer, std::function<void()> work);

    /// Wakes the loader out of HandOver after a stop request.
    static void WakeHandOver(CCorlaTextBuffer& buffer);

    /// Saving as SaveToFile describes; the message is the caller's.
    static bool Save(CCorlaTextBuffer& buffer, const std::string& path, int style);

    static CFileSystem& FileSystemOf(const CCorlaTextBuffer& buffer);

    /// The program-wide flag "file work running": set while a load runs anywhere.
    static std::atomic<bool>& RunningFlag();
};

} // namespace corla
