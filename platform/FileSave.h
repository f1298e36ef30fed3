#pragma once

#include <functional>
#include <string>

namespace corla {

class CFileSystem;

/// How SaveFileKeepingRights put the new content in place.
enum class SaveOutcome
{
    Failed, // the file holds its old content (restored after a failed write in place)
    Renamed, // a new file took the old one's place, with everything the old one had
    InPlace, // the old file was written over, after a full copy of it was on the disk
};

/// What the caller of SaveFileKeepingRights supplies.
struct CSaveJob
{
    /// Writes the whole new content to `fd`, open for writing at its start; false on failure.
    std::function<bool(CFileSystem& fs, int fd)> write;
    /// Makes the backups of the existing file `target` before it is replaced, or none; when one
    /// is a complete copy on the disk, sets `copy` to its path. False fails the save. May be
    /// empty.
    std::function<bool(const std::string& target, std::string& copy)> backup;
    /// The write reads the old file while it writes (a huge text's unedited lines): the file
    /// is never written over in place; where only that would do, the save fails.
    bool neverInPlace = false;
};

/// Saves to `path` (symbolic links followed; a loop fails) so that the file keeps its owner,
/// group, permission bits, ACL, extended attributes and hard links. By a temporary file in the
/// same folder that is renamed over the file when the temporary file can be given all of
/// that; otherwise in place, after a full copy of the old content is on the disk (a backup, or
/// a temporary copy beside the file or in the system's temporary folder), from which a failed
/// write restores the file. A temporary copy that cannot restore the file is left where it is.
/// A new file gets the permission bits of the process's umask and the folder's group.
SaveOutcome SaveFileKeepingRights(CFileSystem& fs, const std::string& path, const CSaveJob& job);

/// Where a save in place keeps its own copy of the old content until it completes (the
/// recovery folder), instead of beside the file or in the temporary folder; empty for those.
/// Beside the copy "NAME" lies "NAME.for" holding the path of the file being saved, locked
/// while the save runs: a pair left with a free lock is the old content of a save that was
/// killed (see KeptCopyTarget). Set once at start-up, before any save.
void SetKeptCopyFolder(std::string folder);
/// The suffix of those notes.
inline constexpr const char* kKeptCopyNoteSuffix = ".for";

} // namespace corla
