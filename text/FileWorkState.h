#pragma once

#include "text/ChangeMonitor.h"
#include "text/FileLoader.h"
#include "text/FileWorkSettings.h"

#include <memory>

namespace corla {

class CFileSystem;

/// The loader, saver and monitor state of one buffer (its file-work members).
struct CFileWorkState
{
    CFileWorkSettings settings;
    CFileSystem* fs = nullptr; // null: the system's

    // The monitor goes after the loader, whose end starts it.
    std::unique_ptr<CChangeMonitor> monitor;
    std::unique_ptr<CFileLoader> loader;
};

} // namespace corla
