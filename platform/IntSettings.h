#pragma once

#include <climits>
#include <span>

namespace corla {

/// An integer key of Corla.ini with its default and the range the program works with. Read
/// through ReadIntSetting, a value is brought into the range before anything computes with
/// it; a missing or empty value gives the default, and text that is no number reads 0 as
/// GetProfileInt has it (then brought into the range).
struct CIntSetting
{
    const char* section;
    const char* key;
    int def;
    int min = INT_MIN; // a switch (0 off, anything else on) takes every value
    int max = INT_MAX;
};

namespace settings {

// "FileWorks": text storage, loading and saving.
inline constexpr CIntSetting kAverageStringsCount {"FileWorks", "AverageStringsCount", 10000, 1,
    1000000}; // line slots added at a time, also the view's cache growth step
inline constexpr CIntSetting kUndoRedoBufferSize {"FileWorks", "UndoRedoBufferSize", 0, 0};
inline constexpr CIntSetting kDefaultCodePage {"FileWorks", "DefaultCodePage", 1251, 0, 65535};
inline constexpr CIntSetting kAutodetectCodePage {"FileWorks", "AutodetectCodePage", 1};
inline constexpr CIntSetting kAverageLineLength {"FileWorks", "AverageLineLength", 100, 1, 1000000};
inline constexpr CIntSetting kCreateOpenThread {"FileWorks", "CreateOpenThread", 1};
inline constexpr CIntSetting kCreateSaveThread {"FileWorks", "CreateSaveThread", 1};
// Windows thread priorities: -15 idle to 15 time-critical.
inline constexpr CIntSetting kFileWorkThreadPriority {
    "FileWorks", "FileWorkThreadPriority", 0, -15, 15};
inline constexpr CIntSetting kOpenBlockSize {"FileWorks", "OpenBlockSize", 50000, 1};
inline constexpr CIntSetting kAutosetReadOnlyFlag {"FileWorks", "AutosetReadOnlyFlag", 0};
inline constexpr CIntSetting kProgressBar {"FileWorks", "ProgressBar", 1};
inline constexpr CIntSetting kProgressBarRange {"FileWorks", "ProgressBarRange", 100, 1, 1000000};
inline constexpr CIntSetting kAutosaveAfter {"FileWorks", "AutosaveAfter", 180};
inline constexpr CIntSetting kCreateBackupFiles {"FileWorks", "CreateBackupFiles", 0};
inline constexpr CIntSetting kCreateBackupInFolder {"FileWorks", "CreateBackupInFolder", 0};
inline constexpr CIntSetting kMaxBackupFileSize {"FileWorks", "MaxBackupFileSize", 20000, 0};
// Files of at least this many megabytes open in huge-file mode (lines read from the file on
// demand); 0 turns the mode off, -1 (the default) means a quarter of the physical memory, at
// least 1024 (HugeFileThresholdBytes).
inline constexpr CIntSetting kHugeFileMB {"FileWorks", "HugeFileMB", -1, -1, 1 << 30};
inline constexpr CIntSetting kSyntaxHighlightOnOpening {"FileWorks", "SyntaxHighlightOnOpening", 1};

// "Editor": the text view.
inline constexpr CIntSetting kInvertColorsOnSelection {"Editor", "InvertColorsOnSelection", 1};
inline constexpr CIntSetting kSmoothScroll {"Editor", "SmoothScroll", 1};
inline constexpr CIntSetting kDragAndDrog {"Editor", "DragAndDrog", 0};
inline constexpr CIntSetting kDrawWhitespaces {"Editor", "DrawWhitespaces", 1};
inline constexpr CIntSetting kMargin {"Editor", "Margin", 1};
inline constexpr CIntSetting kAutoindent {"Editor", "Autoindent", 1};
inline constexpr CIntSetting kShowInactiveSelection {"Editor", "ShowInactiveSelection", 1};
inline constexpr CIntSetting kDrawExtraChar {"Editor", "DrawExtraChar", 1};
// Every column computation divides by the tab size, so 0 (which the options page accepts)
// reads as 1; very large values would overflow the column arithmetic of long lines.
inline constexpr CIntSetting kTabSize {"Editor", "TabSize", 4, 1, 64};
inline constexpr CIntSetting kFontSize {"Editor", "FontSize", 15, 3, 50}; // pixels

} // namespace settings

/// Every integer key of sections "FileWorks" and "Editor".
std::span<const CIntSetting* const> IntSettingsOfFileWorksAndEditor();

/// The bytes from which a file opens in huge-file mode for a HugeFileMB value; 0: never.
unsigned long long HugeFileThresholdBytes(int megabytes);

/// The key's value from the settings file, in the key's range.
int ReadIntSetting(const CIntSetting& setting);

/// A switch: the key's value is not 0.
bool ReadFlagSetting(const CIntSetting& setting);

} // namespace corla
