#pragma once

#include "text/BufferSaver.h"
#include "text/ChangeMonitor.h"
#include "text/FileLoader.h"
#include "text/LoadSaveSettings.h"

#include <memory>

namespace corla {

class CFileSystem;

/// What one buffer keeps for its file: the loader, the change monitor, a huge text's save on
/// its thread and the settings of loading and saving.
struct CBufferFileState
{
    CLoadSaveSettings settings;
    CFileSystem* fs = nullptr; // null: the system's

    // The monitor goes after the loader, whose end starts it.
    std::unique_ptr<CChangeMonitor> monitor;
    std::unique_ptr<CFileLoader> loader;
    std::unique_ptr<CHugeSave> save; // while a huge text's save runs
};

} // namespace corla
