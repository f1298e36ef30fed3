#include "text/BufferSaver.h"

#include "platform/FileSave.h"
#include "platform/FileSystem.h"
#include "text/BufferFileState.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

namespace corla {

namespace {

constexpr std::size_t kWriteChunk = std::size_t(1) << 20;

} // namespace

bool CBufferSaver::Save(CCorlaTextBuffer& buffer, const std::string& path, int style)
{
    const CLoadSaveSettings& s = buffer.m_files->settings;
    // Each line ends as it was read (or made); a style asked for replaces every line end.
    const std::string_view forced = style < 0 ? std::string_view() : LineEndBytes(style);
    IProgressSink* progress = buffer.m_progress;

    CSaveJob job;
    job.write = [&buffer, forced, style, progress](CFileSystem& fs, int fd) {
        const int n = buffer.GetLineCount();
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
            const LineEnd end = line ? line->end : LineEnd::None;
            const std::string_view lineEnd = end == LineEnd::None ? std::string_view()
                : style < 0                                       ? LineEndText(end)
                                                                  : forced;
            if (chunk.size() + length + lineEnd.size() > kWriteChunk) {
                ok = fs.WriteAll(fd, chunk.data(), chunk.size());
                chunk.clear();
                if (ok && length > kWriteChunk) {
                    ok = fs.WriteAll(fd, line->text, length);
                    chunk.append(lineEnd);
                    continue;
                }
            }
            if (length > 0)
                chunk.append(line->text, length);
            chunk.append(lineEnd);
        }
        return ok && (chunk.empty() || fs.WriteAll(fd, chunk.data(), chunk.size()));
    };
    job.backup = [&buffer, &s, &path](const std::string& target, std::string& copy) {
        CFileSystem& fs = FileSystemOf(buffer);
        const CFileInfo old = fs.Stat(target);
        const bool wanted = (s.createBackupFiles || s.createBackupInFolder) && old.exists
            && s.BackupWanted(path)
            && (s.maxBackupFileSize == 0
                || (s.maxBackupFileSize > 0
                    && old.size < static_cast<std::uint64_t>(s.maxBackupFileSize)));
        if (!wanted)
            return true;
        if (s.createBackupFiles) {
            if (!CopyFileReplacing(fs, target, s.BackupBeside(path)))
                return false;
            copy = s.BackupBeside(path);
        }
        const std::string inFolder = s.BackupInFolder(path);
        if (s.createBackupInFolder && !inFolder.empty()) {
            if (!CopyFileReplacing(fs, target, inFolder))
                return false;
            copy = inFolder;
        }
        return true;
    };
    return SaveFileKeepingRights(FileSystemOf(buffer), path, job) != SaveOutcome::Failed;
}

} // namespace corla
