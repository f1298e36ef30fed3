#pragma once

#include "text/ChangeMonitor.h"
#include "text/FileWorkSettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corla {

class CFileSystem;
struct CHandOver;

/// The loader, saver and monitor state of one buffer (its file-work members).
struct CFileWorkState
{
    CFileWorkSettings settings;
    CFileSystem* fs = nullptr; // null: the system's
    std::string path; // the file being loaded or last loaded

    std::thread loader; // joinable until joined by the next load, FreeAll or destruction
    std::atomic<bool> stop {false}; // the stop request
    std::atomic<bool> loading {false};
    std::atomic<bool> loadFailed {false};

    std::mutex handOverLock;
    std::shared_ptr<CHandOver> handOver; // the event the loader waits for, if any

    std::unique_ptr<CChangeMonitor> monitor;
};

} // namespace corla
