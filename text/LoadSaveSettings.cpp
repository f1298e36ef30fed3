#include "text/LoadSaveSettings.h"

#include "platform/FileSystem.h"
#include "platform/IntSettings.h"
#include "platform/Profile.h"

#include <algorithm>
#include <string_view>

namespace corla {

namespace {

constexpr std::string_view kSection = "FileWorks";

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

CLoadSaveSettings CLoadSaveSettings::FromProfile()
{
    using namespace settings;
    CLoadSaveSettings s;
    s.averageLineLength = ReadIntSetting(kAverageLineLength);
    s.createOpenThread = ReadFlagSetting(kCreateOpenThread);
    s.createSaveThread = ReadFlagSetting(kCreateSaveThread);
    s.fileWorkThreadPriority = ReadIntSetting(kFileWorkThreadPriority);
    s.openBlockSize = ReadIntSetting(kOpenBlockSize);
    s.autosetReadOnlyFlag = ReadFlagSetting(kAutosetReadOnlyFlag);
    s.progressBar = ReadFlagSetting(kProgressBar);
    s.progressBarRange = ReadIntSetting(kProgressBarRange);
    s.autosaveAfter = ReadIntSetting(kAutosaveAfter);
    s.createBackupFiles = ReadFlagSetting(kCreateBackupFiles);
    s.createBackupInFolder = ReadFlagSetting(kCreateBackupInFolder);
    s.backupFileExtension =
        GetProfileString(kSection, "BackupFileExtension", s.backupFileExtension);
    s.backupFolderPath = GetProfileString(kSection, "BackupFolderPath", s.backupFolderPath);
    s.backupFileExtensions =
        GetProfileString(kSection, "BackupFileExtensions", s.backupFileExtensions);
    s.maxBackupFileSize = ReadIntSetting(kMaxBackupFileSize);
    s.hugeFileBytes = HugeFileThresholdBytes(ReadIntSetting(kHugeFileMB));
    s.autodetectCodePage = ReadFlagSetting(kAutodetectCodePage);
    s.encodings = CodePageTable();
    return s;
}

bool CLoadSaveSettings::BackupWanted(const std::string& path) const
{
    const std::string extension = ExtensionOfPath(path);
    std::string_view list = backupFileExtensions;
    // Whole entries are compared: a plain substring search would let ".xt" match ".txt;" and a
    // name without extension match any list.
    for (std::size_t guard = 0; !list.empty() && guard < 4096; ++guard) {
        const std::size_t semicolon = list.find(';');
        if (semicolon == std::string_view::npos)
            break; // an entry counts only with its ";"
        const std::string_view entry = list.substr(0, semicolon);
        list.remove_prefix(semicolon + 1);
        if (entry == ".*")
            return true;
        if (!extension.empty() && EqualNoCase(entry, extension))
            return true;
    }
    return false;
}

std::string CLoadSaveSettings::BackupBeside(const std::string& path) const
{
    return path + "." + backupFileExtension;
}

std::string CLoadSaveSettings::BackupInFolder(const std::string& path) const
{
    // An empty folder would put the copy in whatever the current folder happens to be.
    if (backupFolderPath.empty())
        return {};
    return backupFolderPath + FileNameOfPath(path) + "." + backupFileExtension;
}

int NiceForThreadPriority(int priority)
{
    // Into the priorities' range before the product, which could overflow otherwise.
    const int clamped = std::clamp(
        priority, settings::kFileWorkThreadPriority.min, settings::kFileWorkThreadPriority.max);
    return std::clamp(-5 * clamped, -20, 19);
}

} // namespace corla
