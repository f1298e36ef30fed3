#include "platform/IntSettings.h"

#include "platform/Profile.h"

#include <algorithm>
#include <unistd.h>

namespace corla {

std::span<const CIntSetting* const> IntSettingsOfFileWorksAndEditor()
{
    using namespace settings;
    static const CIntSetting* const all[] = {&kAverageStringsCount, &kUndoRedoBufferSize,
        &kDefaultCodePage, &kAutodetectCodePage, &kAverageLineLength, &kCreateOpenThread,
        &kCreateSaveThread, &kFileWorkThreadPriority, &kOpenBlockSize, &kAutosetReadOnlyFlag,
        &kProgressBar, &kProgressBarRange, &kAutosaveAfter, &kCreateBackupFiles,
        &kCreateBackupInFolder, &kMaxBackupFileSize, &kHugeFileMB, &kSyntaxHighlightOnOpening,
        &kInvertColorsOnSelection, &kSmoothScroll, &kDragAndDrog, &kDrawWhitespaces, &kMargin,
        &kAutoindent, &kShowInactiveSelection, &kDrawExtraChar, &kTabSize, &kFontSize};
    return all;
}

unsigned long long HugeFileThresholdBytes(int megabytes)
{
    constexpr unsigned long long kMB = 1ull << 20;
    if (megabytes == 0)
        return 0;
    if (megabytes > 0)
        return static_cast<unsigned long long>(megabytes) * kMB;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    const unsigned long long memory = pages > 0 && pageSize > 0
        ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)
        : 0;
    return std::max(memory / 4, 1024 * kMB);
}

int ReadIntSetting(const CIntSetting& setting)
{
    // A stored FontSize of 99 gives 50 and a stored 2 gives 3; the default passes through the same
    // clamp.
    return std::clamp(
        GetProfileInt(setting.section, setting.key, setting.def), setting.min, setting.max);
}

bool ReadFlagSetting(const CIntSetting& setting)
{
    return ReadIntSetting(setting) != 0;
}

} // namespace corla
