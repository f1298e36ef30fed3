#include "platform/FileSystem.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/FileWork.h"
#include "text/FileWorkState.h"

namespace corla {

namespace {

constexpr std::size_t kWriteChunk = std::size_t(1) << 20;

} // namespace

bool CFileWork::Save(CCorlaTextBuffer& buffer, const std::string& path, int style)
{
    CFileSystem& fs = FileSystemOf(buffer);
    const CFileWorkSettings& s = buffer.m_fileWork->settings;
    if (path.empty())
        return false;

    // Through a symbolic link the file it points to is replaced and the link stays a link.
    const std::string target = ResolveLinkTarget(path);
    const CFileInfo old = fs.Stat(target);
    if (old.exists && (!old.isRegular || fs.IsReadOnly(target)))
        return false;
    const std::string folder = FolderOfPath(target);

    // The temporary file sits in the target's folder, so that the final rename stays within one
    // file system and replaces the target in one step.
    std::string tempPath;
    const int fd = fs.CreateTemp(folder, "C_", tempPath);
    if (fd < 0)
        return false;

    const std::string_view lineEnd = LineEndBytes(style);
    const int n = buffer.GetLineCount();
    IProgressSink* progress = buffer.m_progress;
    int lastPos = -1;
    std::string chunk;
    chunk.reserve(kWriteChunk);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        if (progress) {
            const int pos = static_cast<int>(static_cast<double>(i) / n * 100);
            if (pos != lastPos) {
                progress->SetProgressPos(pos);
                lastPos = pos;
            }
        }
        const TextLine* line = buffer.LineAt(i);
        const std::size_t length = line ? static_cast<std::size_t>(line->length) : 0;
        if (chunk.size() + length + lineEnd.size() > kWriteChunk) {
            ok = fs.WriteAll(fd, chunk.data(), chunk.size());
            chunk.clear();
            if (ok && length > kWriteChunk) {
                ok = fs.WriteAll(fd, line->text, length);
                if (i + 1 < n)
                    chunk.append(lineEnd);
                continue;
            }
        }
        if (length > 0)
            chunk.append(line->text, length);
        // The last line gets no line end: a final line end read from the file was no line.
        if (i + 1 < n)
            chunk.append(lineEnd);
    }
    if (ok && !chunk.empty())
        ok = fs.WriteAll(fd, chunk.data(), chunk.size());

    CFileInfo owner = old;
    if (!old.exists) {
        // A new file keeps the owner and group it was created with: the folder chooses the
        // group (a set-group-id folder passes its own on), as for any file made there.
        owner.mode = fs.NewFileMode();
        owner.uid = kKeepId;
        owner.gid = kKeepId;
    }
    ok = ok && fs.CopyOwnerAndMode(fd, owner) && fs.Sync(fd);
    ok = fs.Close(fd) && ok;

    const bool backups = (s.createBackupFiles || s.createBackupInFolder) && old.exists
        && s.BackupWanted(path)
        && (s.maxBackupFileSize == 0
            || (s.maxBackupFileSize > 0
                && old.size < static_cast<std::uint64_t>(s.maxBackupFileSize)));
    if (ok && backups) {
        if (s.createBackupFiles)
            ok = CopyFileReplacing(fs, target, s.BackupBeside(path));
        const std::string inFolder = s.BackupInFolder(path);
        if (ok && s.createBackupInFolder && !inFolder.empty())
            ok = CopyFileReplacing(fs, target, inFolder);
    }

    ok = ok && fs.Rename(tempPath, target);
    if (!ok) {
        fs.Remove(tempPath);
        return false;
    }
    fs.SyncFolder(folder);
    return true;
}

} // namespace corla
