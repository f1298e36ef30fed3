/*
 * Reads integer settings through the profile functions and limits them to the range in their
 * descriptor, so callers get a number they can compute with even from a hand-edited file.
 */
#include "platform/IntSettings.h"

#include "platform/Profile.h"

#include <algorithm>

namespace corla {

std::span<const CIntSetting* const> IntSettingsOfFileWorksAndEditor()
{
    using namespace settings;
    // Static, since the returned span still points into this array after the call has ended.
    static const CIntSetting* const all[] = {&kAverageStringsCount, &kUndoRedoBufferSize,
        &kDefaultCodePage, &kAutodetectCodePage, &kAverageLineLength, &kCreateOpenThread,
        &kCreateSaveThread, &kFileWorkThreadPriority, &kOpenBlockSize, &kAutosetReadOnlyFlag,
        &kProgressBar, &kProgressBarRange, &kAutosaveAfter, &kCreateBackupFiles,
        &kCreateBackupInFolder, &kMaxBackupFileSize, &kSyntaxHighlightOnOpening,
        &kInvertColorsOnSelection, &kSmoothScroll, &kDragAndDrog, &kDrawWhitespaces, &kMargin,
        &kAutoindent, &kShowInactiveSelection, &kDrawExtraChar, &kTabSize, &kFontSize};
    return all;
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
