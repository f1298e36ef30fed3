#pragma once

#include "text/CodePage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corla {

/// The keys of section "FileWorks" that loading and saving use, with their defaults. Read once
/// when a buffer is constructed.
struct CLoadSaveSettings
{
    int averageLineLength = 100; // "AverageLineLength": first estimate of bytes per line
    bool createOpenThread = true; // "CreateOpenThread": loads run on a worker thread
    bool createSaveThread = true; // "CreateSaveThread": kept; saving runs on the calling thread
    int fileWorkThreadPriority = 0; // "FileWorkThreadPriority": Windows priority, 0 normal
    int openBlockSize = 50000; // "OpenBlockSize": lines per hand-over to the views
    bool autosetReadOnlyFlag = false; // "AutosetReadOnlyFlag"
    bool progressBar = true; // "ProgressBar"
    int progressBarRange = 100; // "ProgressBarRange"
    int autosaveAfter = 180; // "AutosaveAfter": non-zero registers loaded files for watching
    bool createBackupFiles = false; // "CreateBackupFiles": backup beside the file
    bool createBackupInFolder = false; // "CreateBackupInFolder": backup in the backup folder
    std::string backupFileExtension = "bak"; // "BackupFileExtension"
    std::string backupFolderPath; // "BackupFolderPath": a prefix, used exactly as written
    std::string backupFileExtensions = ".*;"; // "BackupFileExtensions"
    int maxBackupFileSize = 20000; // "MaxBackupFileSize": 0 no limit
    // "HugeFileMB": files of at least this many bytes open in huge-file mode; 0 never.
    std::uint64_t hugeFileBytes = 0;
    bool autodetectCodePage = true; // "AutodetectCodePage"
    // "Encodings" (section "Editor"): the code pages detection chooses from.
    std::vector<CEncodingEntry> encodings = ParseEncodingList(kDefaultEncodings);

    static CLoadSaveSettings FromProfile();

    /// The estimate of bytes per line; values below 1 count as 1.
    int EstimatedLineLength() const { return averageLineLength < 1 ? 1 : averageLineLength; }
    /// Lines per hand-over; values below 1 count as 1.
    int BlockLines() const { return openBlockSize < 1 ? 1 : openBlockSize; }

    /// Whether a file with this path gets backups by its extension: ".*" among the entries of
    /// "BackupFileExtensions" means every file; otherwise the extension with its dot must be one
    /// of the entries (letter case aside). A name without extension matches only ".*".
    bool BackupWanted(const std::string& path) const;
    /// The backup beside the file: path + "." + extension.
    std::string BackupBeside(const std::string& path) const;
    /// The backup in the backup folder: folder + name + "." + extension; empty when no backup
    /// folder is set.
    std::string BackupInFolder(const std::string& path) const;
};

/// Linux nice value for a Windows thread priority (-15 idle .. 15 time-critical, 0 normal).
int NiceForThreadPriority(int priority);

} // namespace corla
