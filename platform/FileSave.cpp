#include "platform/FileSave.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace corla {

namespace {

constexpr std::size_t kCopyChunk = std::size_t(1) << 20;
constexpr const char* kTempPrefix = "C_";

std::string g_keptCopyFolder;

/// The note beside a kept copy: it names the file the copy belongs to and holds a lock for as
/// long as the save runs.
class CKeptCopyNote
{
public:
    CKeptCopyNote(const std::string& copy, const std::string& target)
        : m_path(copy + kKeptCopyNoteSuffix)
    {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        const std::string text = target + "\n";
        bool ok = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        ok = ok && ::write(m_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ok = ok && ::fdatasync(m_fd) == 0;
        if (!ok)
            Remove();
    }
    ~CKeptCopyNote()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CKeptCopyNote(const CKeptCopyNote&) = delete;
    CKeptCopyNote& operator=(const CKeptCopyNote&) = delete;

    bool Ok() const { return m_fd >= 0; }
    void Remove()
    {
        if (m_fd >= 0) {
            ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    std::string m_path;
    int m_fd = -1;
};

enum class RenameResult
{
    Done,
    Failed,
    NeedsInPlace,
};

/// Copies all of open `in` from its current position to open `out`; false on any failure.
bool CopyContent(CFileSystem& fs, int in, int out)
{
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        const long got = fs.Read(in, chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!fs.WriteAll(out, chunk.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

/// Ends the file at what was written to it: the rest of a longer old content goes.
bool TruncateAtPosition(CFileSystem& fs, int fd)
{
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at >= 0 && fs.Truncate(fd, static_cast<std::uint64_t>(at));
}

bool SaveNewFile(CFileSystem& fs, const std::string& target, const CSaveJob& job)
{
    const std::string folder = FolderOfPath(target);
    std::string tempPath;
    const int fd = fs.CreateTemp(folder, kTempPrefix, tempPath);
    if (fd < 0)
        return false;
    // A new file keeps the owner and group it was created with: the folder chooses the group
    // (a set-group-id folder passes its own on), as for any file made there.
    CFileInfo owner;
    owner.mode = fs.NewFileMode();
    owner.uid = kKeepId;
    owner.gid = kKeepId;
    bool ok = job.write(fs, fd) && fs.CopyOwnerAndMode(fd, owner) && fs.Sync(fd);
    ok = fs.Close(fd) && ok;
    ok = ok && fs.Rename(tempPath, target);
    if (!ok) {
        fs.Remove(tempPath);
        return false;
    }
    fs.SyncFolder(folder);
    return true;
}

RenameResult SaveByRename(
    CFileSystem& fs, const std::string& target, const CFileInfo& old, const CSaveJob& job)
{
    const std::string folder = FolderOfPath(target);
    std::string tempPath;
    const int fd = fs.CreateTemp(folder, kTempPrefix, tempPath);
    if (fd < 0)
        return RenameResult::NeedsInPlace; // the folder allows no new file here
    const auto giveUp = [&](RenameResult result) {
        fs.Close(fd);
        fs.Remove(tempPath);
        return result;
    };
    // Owner first: changing the owner clears the set-user-id and set-group-id bits.
    if (!fs.SetOwner(fd, old.uid, old.gid))
        return giveUp(RenameResult::NeedsInPlace);
    if (!job.write(fs, fd))
        return giveUp(RenameResult::Failed);
    // Attributes after the content: a write clears file capabilities and, for an unprivileged
    // process, the set-id bits.
    const int source = fs.OpenRead(target);
    if (source < 0)
        return giveUp(RenameResult::NeedsInPlace);
    const bool copied = fs.CopyAcl(source, fd) && fs.CopyXattrs(source, fd);
    fs.Close(source);
    if (!copied)
        return giveUp(RenameResult::NeedsInPlace);
    // With an ACL the group bits are its mask, so the mode sets the mask the old file had.
    CFileInfo mode = old;
    mode.uid = kKeepId;
    mode.gid = kKeepId;
    bool ok = fs.CopyOwnerAndMode(fd, mode) && fs.Sync(fd);
    ok = fs.Close(fd) && ok;
    std::string unused;
    ok = ok && (!job.backup || job.backup(target, unused));
    ok = ok && fs.Rename(tempPath, target);
    if (!ok) {
        fs.Remove(tempPath);
        return RenameResult::Failed;
    }
    fs.SyncFolder(folder);
    return RenameResult::Done;
}

/// A flushed copy of `target` in `folder`; its path, or empty.
std::string CopyAside(CFileSystem& fs, const std::string& target, const std::string& folder)
{
    const int in = fs.OpenRead(target);
    if (in < 0)
        return {};
    std::string copyPath;
    const int out = fs.CreateTemp(folder, kTempPrefix, copyPath);
    if (out < 0) {
        fs.Close(in);
        return {};
    }
    bool ok = CopyContent(fs, in, out) && fs.Sync(out);
    fs.Close(in);
    ok = fs.Close(out) && ok;
    if (!ok) {
        fs.Remove(copyPath);
        return {};
    }
    fs.SyncFolder(folder);
    return copyPath;
}

/// Writes the copy back over the file; false leaves the copy as the only whole old content.
bool RestoreFrom(CFileSystem& fs, const std::string& copy, const std::string& target)
{
    const int in = fs.OpenRead(copy);
    if (in < 0)
        return false;
    const int out = fs.OpenWrite(target);
    if (out < 0) {
        fs.Close(in);
        return false;
    }
    bool ok = CopyContent(fs, in, out) && TruncateAtPosition(fs, out) && fs.Sync(out);
    fs.Close(in);
    ok = fs.Close(out) && ok;
    return ok;
}

bool SaveInPlace(CFileSystem& fs, const std::string& target, const CSaveJob& job)
{
    const int fd = fs.OpenWrite(target);
    if (fd < 0)
        return false;
    std::string copy;
    if (job.backup && !job.backup(target, copy)) {
        fs.Close(fd);
        return false;
    }
    bool ownCopy = false;
    std::unique_ptr<CKeptCopyNote> note;
    if (copy.empty() && !g_keptCopyFolder.empty()) {
        // In the recovery folder, where the next start finds it should this save not end.
        copy = CopyAside(fs, target, g_keptCopyFolder);
        if (!copy.empty()) {
            note = std::make_unique<CKeptCopyNote>(copy, target);
            if (!note->Ok()) {
                fs.Remove(copy);
                copy.clear();
                note.reset();
            }
        }
        ownCopy = !copy.empty();
    }
    if (copy.empty()) {
        // Beside the file when its folder takes one (same disk, found by whoever looks), else
        // in the temporary folder.
        copy = CopyAside(fs, target, FolderOfPath(target));
        if (copy.empty())
            copy = CopyAside(fs, target, SystemTempFolder());
        if (copy.empty()) {
            fs.Close(fd);
            return false; // without a copy the old content could not come back
        }
        ownCopy = true;
    }
    bool ok = job.write(fs, fd) && TruncateAtPosition(fs, fd) && fs.Sync(fd);
    ok = fs.Close(fd) && ok;
    if (!ok) {
        if (RestoreFrom(fs, copy, target) && ownCopy) {
            fs.Remove(copy);
            if (note)
                note->Remove();
        }
        return false;
    }
    if (ownCopy)
        fs.Remove(copy);
    if (note)
        note->Remove();
    return true;
}

} // namespace

void SetKeptCopyFolder(std::string folder)
{
    g_keptCopyFolder = std::move(folder);
}

SaveOutcome SaveFileKeepingRights(CFileSystem& fs, const std::string& path, const CSaveJob& job)
{
    if (path.empty() || !job.write)
        return SaveOutcome::Failed;
    // Through a symbolic link the file it points to is saved and the link stays a link.
    const std::string target = ResolveLinkTarget(path);
    const CFileInfo old = fs.Stat(target);
    if (!old.exists) {
        // A loop of links, a folder that cannot be searched: no new file goes in its place.
        if (old.error != ENOENT)
            return SaveOutcome::Failed;
        return SaveNewFile(fs, target, job) ? SaveOutcome::Renamed : SaveOutcome::Failed;
    }
    if (!old.isRegular || fs.IsReadOnly(target))
        return SaveOutcome::Failed;
    // A rename would split hard links: the other names would keep the old text.
    if (old.links <= 1) {
        switch (SaveByRename(fs, target, old, job)) {
        case RenameResult::Done:
            return SaveOutcome::Renamed;
        case RenameResult::Failed:
            return SaveOutcome::Failed;
        case RenameResult::NeedsInPlace:
            break;
        }
    }
    if (job.neverInPlace)
        return SaveOutcome::Failed;
    return SaveInPlace(fs, target, job) ? SaveOutcome::InPlace : SaveOutcome::Failed;
}

} // namespace corla
