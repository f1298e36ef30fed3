#include "text/BufferSaver.h"

#include "platform/FileSave.h"
#include "platform/FileSystem.h"
#include "text/BufferFileState.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

namespace corla {

namespace {

constexpr std::size_t kWriteChunk = std::size_t(1) << 20;

} // namespace

bool CBufferSaver::WriteRuns(
    const CLineRuns& runs, CFileSystem& fs, int fd, IProgressSink* progress)
{
    // Unedited runs go from the file straight to the new one, each line with the line end it
    // has there; owned lines from memory with their own ends.
    CHugeSource& source = runs.Source();
    const std::int64_t total = std::max<std::int64_t>(runs.Count(), 1);
    std::string chunk;
    bool ok = true;
    int lastPos = -1;
    const auto flush = [&] {
        ok = ok && (chunk.empty() || fs.WriteAll(fd, chunk.data(), chunk.size()));
        chunk.clear();
    };
    runs.ForEach([&](std::int64_t index, const CLineRun& run) {
        if (!ok)
            return;
        if (progress) {
            const int pos =
                static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100);
            if (pos != lastPos) {
                progress->SetProgressPos(pos);
                lastPos = pos;
            }
        }
        if (!run.IsOwned()) {
            flush();
            const std::uint64_t from = source.LineStart(run.first);
            const std::uint64_t to = source.LineEndOffset(run.first + run.count - 1);
            ok = ok && !source.ReadFailed() && fs.CopyRange(source.Fd(), from, to - from, fd);
            return;
        }
        for (const TextLine* line : run.owned) {
            chunk.append(line->text, static_cast<std::size_t>(line->length));
            chunk.append(LineEndText(line->end));
            if (chunk.size() >= kWriteChunk)
                flush();
        }
    });
    flush();
    return ok && !source.ReadFailed();
}

bool CBufferSaver::Save(CCorlaTextBuffer& buffer, const std::string& path, int style)
{
    const CLoadSaveSettings& s = buffer.m_files->settings;
    // Each line ends as it was read (or made); a style asked for replaces every line end.
    const std::string_view forced = style < 0 ? std::string_view() : LineEndBytes(style);
    IProgressSink* progress = buffer.m_progress;

    CSaveJob job;
    if (const CLineRuns* runs = buffer.GetHugeLines(); runs && style < 0) {
        job.neverInPlace = true;
        job.write = [runs, progress](
                        CFileSystem& fs, int fd) { return WriteRuns(*runs, fs, fd, progress); };
    } else if (runs) {
        job.neverInPlace = true;
    }
    if (!job.write)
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
