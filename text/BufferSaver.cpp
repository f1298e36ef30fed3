#include "text/BufferSaver.h"

#include "platform/FileSave.h"
#include "platform/FileSystem.h"
#include "text/BufferFileState.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"
#include "text/LoadSaveSettings.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace corla {

namespace {

constexpr std::size_t kWriteChunk = std::size_t(1) << 20;
// A source run is copied this much at a time, so that the progress moves and a stop is seen.
constexpr std::uint64_t kCopyChunk = std::uint64_t(64) << 20;

} // namespace

namespace {

/// Lines of the file a huge text came from, read for the saver's own thread: its own preads
/// into its own buffer, none of the source's shared cache.
class COldLines
{
public:
    explicit COldLines(const CHugeSource& source)
        : m_source(source)
    { }

    /// Where line `line` starts in the file, and its shape; false when its block reads short.
    bool Get(std::int64_t line, std::uint64_t& start, CHugeSource::CLineSpan& span)
    {
        const std::int64_t block = line / CHugeSource::kBlockLines;
        if (block != m_block && !Read(block))
            return false;
        const auto in = static_cast<std::size_t>(line % CHugeSource::kBlockLines);
        if (in >= m_lines.size())
            return false;
        span = m_lines[in];
        start = m_from + span.start;
        return true;
    }

private:
    bool Read(std::int64_t block)
    {
        m_block = -1;
        const std::int64_t noted = m_source.NotedBlocks();
        if (block >= noted)
            return false;
        const std::uint64_t from = m_source.BlockStart(block);
        const std::uint64_t to =
            block + 1 < noted ? m_source.BlockStart(block + 1) : m_source.StoredEnd();
        if (to < from)
            return false;
        m_bytes.resize(static_cast<std::size_t>(to - from));
        std::size_t got = 0;
        while (got < m_bytes.size()) {
            const long n = m_source.ReadAt(m_bytes.data() + got, m_bytes.size() - got, from + got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        CHugeSource::SplitBlock(m_bytes, m_source.TwoByteLineEnds(), m_lines);
        m_block = block;
        m_from = from;
        return true;
    }

    const CHugeSource& m_source;
    std::int64_t m_block = -1;
    std::uint64_t m_from = 0;
    std::string m_bytes;
    std::vector<CHugeSource::CLineSpan> m_lines;
};

} // namespace

bool CBufferSaver::WriteRuns(const CLineRuns& runs, CFileSystem& fs, int fd, CRunsWrite& how)
{
    // Unedited runs go from the file straight to the new one, each line with the line end it
    // has there; owned lines from memory with their own ends. The new file's index (a start
    // per kBlockLines lines) follows from the old one's and the bytes written; a block start
    // inside an unedited run that is no block start of the old file is found in the old
    // block's bytes.
    CHugeSource& source = runs.Source();
    const bool twoByte = source.TwoByteLineEnds();
    constexpr std::int64_t kBlock = CHugeSource::kBlockLines;
    std::uint64_t total = 0;
    runs.ForEach([&](std::int64_t, const CLineRun& run) {
        if (!run.IsOwned()) {
            total += source.LineEndOffset(run.first + run.count - 1) - source.LineStart(run.first);
            return;
        }
        for (const TextLine* line : run.owned)
            total += static_cast<std::uint64_t>(line->length) + LineEndText(line->end).size();
    });
    int lastPos = -1;
    const auto report = [&](std::uint64_t at) {
        if (!how.progress)
            return;
        const int pos = total == 0
            ? 100
            : static_cast<int>(static_cast<double>(at) / static_cast<double>(total) * 100);
        if (pos != lastPos) {
            how.progress->SetProgressPos(pos);
            lastPos = pos;
        }
    };
    const auto stopped = [&] { return how.stop && how.stop->load(std::memory_order_relaxed); };
    const auto indexing = [&] { return how.index != nullptr && how.indexUsable; };

    std::int64_t line = 0; // lines and bytes of the new file so far
    std::uint64_t at = 0;
    // The line written last: its end, and its line in the old file (-1: owned).
    LineEnd lastEnd = LineEnd::CrLf;
    std::int64_t lastSource = -1;
    // Where two lines that did not follow each other in the old file meet, the new file must
    // split as the text does: a line without a line end would run on into the next, and with
    // two-byte line ends a lone CR or LF would pair with the line end of an empty line after
    // it. Such a file is saved all the same, but the text keeps reading the old one.
    const auto meet = [&](std::int64_t nextSource, bool nextEmpty) {
        if (line == 0 || (lastSource >= 0 && nextSource == lastSource + 1))
            return;
        if (lastEnd == LineEnd::None
            || (twoByte && (lastEnd == LineEnd::Cr || lastEnd == LineEnd::Lf) && nextEmpty))
            how.indexUsable = false;
    };
    COldLines old(source);
    std::string chunk;
    bool ok = true;
    const auto flush = [&] {
        ok = ok && (chunk.empty() || fs.WriteAll(fd, chunk.data(), chunk.size()));
        chunk.clear();
    };
    runs.ForEach([&](std::int64_t, const CLineRun& run) {
        if (!ok || stopped()) {
            ok = false;
            return;
        }
        if (!run.IsOwned()) {
            flush();
            const std::int64_t first = run.first;
            const std::int64_t last = run.first + run.count - 1;
            const std::uint64_t from = source.LineStart(first);
            const std::uint64_t to = source.LineEndOffset(last);
            if (indexing()) {
                std::uint64_t start = 0;
                CHugeSource::CLineSpan span;
                if (line > 0 && !(lastSource >= 0 && first == lastSource + 1)) {
                    how.indexUsable = old.Get(first, start, span);
                    meet(first, span.length == 0);
                }
                for (std::int64_t j = (line + kBlock - 1) / kBlock * kBlock;
                     indexing() && j < line + run.count; j += kBlock) {
                    const std::int64_t k = first + (j - line);
                    if (k % kBlock == 0 && k / kBlock < source.NotedBlocks())
                        start = source.BlockStart(k / kBlock);
                    else
                        how.indexUsable = old.Get(k, start, span);
                    if (indexing())
                        how.index->NoteBlockStart(j / kBlock, at + (start - from));
                }
                if (indexing()) {
                    how.indexUsable = old.Get(last, start, span);
                    lastEnd = span.end;
                }
            }
            lastSource = last;
            for (std::uint64_t done = 0; ok && done < to - from;) {
                const std::uint64_t n = std::min<std::uint64_t>(kCopyChunk, to - from - done);
                ok = !stopped() && !source.ReadFailed()
                    && fs.CopyRange(source.Fd(), from + done, n, fd);
                done += n;
                report(at + done);
            }
            line += run.count;
            at += to - from;
            return;
        }
        for (const TextLine* owned : run.owned) {
            const auto length = static_cast<std::size_t>(owned->length);
            const std::string_view end = LineEndText(owned->end);
            if (indexing()) {
                meet(-1, length == 0);
                if (length > CHugeSource::kMaxLine || (!twoByte && end.size() > 1)
                    || std::memchr(owned->text, '\r', length)
                    || std::memchr(owned->text, '\n', length))
                    how.indexUsable = false;
                if (line % kBlock == 0 && indexing())
                    how.index->NoteBlockStart(line / kBlock, at);
            }
            lastEnd = owned->end;
            lastSource = -1;
            chunk.append(owned->text, length);
            chunk.append(end);
            ++line;
            at += length + end.size();
            if (chunk.size() >= kWriteChunk) {
                flush();
                report(at);
            }
        }
    });
    flush();
    ok = ok && !source.ReadFailed();
    if (ok && how.index)
        how.index->SetStored(line, at);
    return ok;
}

namespace {

/// The backups of the file `target` before a save to `path` replaces it, as the settings ask.
bool MakeBackups(CFileSystem& fs, const CLoadSaveSettings& s, const std::string& path,
    const std::string& target, std::string& copy)
{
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
}

/// A descriptor that only reads the file open for writing as `fd`.
int ReadOnlyTwin(int fd)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    const int twin = ::open(name, O_RDONLY | O_CLOEXEC);
    return twin >= 0 ? twin : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

/// The write of a huge text's runs that also builds the new file's index into `index` (reset
/// when the write fails or the index may not be used).
std::function<bool(CFileSystem&, int)> IndexingWrite(const CLineRuns& runs, IProgressSink* progress,
    const std::atomic<bool>* stop, std::shared_ptr<CHugeSource>& index)
{
    return [&runs, progress, stop, &index](CFileSystem& fs, int fd) {
        const int twin = ReadOnlyTwin(fd);
        index.reset();
        if (twin >= 0)
            index = std::make_shared<CHugeSource>(fs, twin, runs.Source().TwoByteLineEnds());
        CRunsWrite how;
        how.progress = progress;
        how.stop = stop;
        how.index = index.get();
        const bool written = CBufferSaver::WriteRuns(runs, fs, fd, how);
        if (!written || !how.indexUsable)
            index.reset();
        return written;
    };
}

} // namespace

bool CBufferSaver::StartHuge(CCorlaTextBuffer& buffer, CHugeSave& save)
{
    const CLineRuns* runs = buffer.GetHugeLines();
    IUiDispatcher* dispatcher = buffer.m_dispatcher;
    if (!runs || !dispatcher)
        return false;
    CFileSystem* fs = &FileSystemOf(buffer);
    const CLoadSaveSettings settings = buffer.m_files->settings;
    IProgressSink* progress = buffer.m_progress;
    std::shared_ptr<bool> pending = save.endPending;
    CHugeSave* job = &save;
    CCorlaTextBuffer* target = &buffer;
    const auto run = [=]() noexcept {
        bool ok = false;
        std::shared_ptr<CHugeSource> index;
        try {
            CSaveJob saveJob;
            saveJob.neverInPlace = true;
            saveJob.write = IndexingWrite(*runs, progress, &job->stop, index);
            saveJob.backup = [&](const std::string& file, std::string& copy) {
                return MakeBackups(*fs, settings, job->path, file, copy);
            };
            ok = SaveFileKeepingRights(*fs, job->path, saveJob) != SaveOutcome::Failed;
        } catch (...) {
            ok = false; // no memory for the index or the write: the old file stays
        }
        if (!ok)
            index.reset();
        job->ok = ok;
        job->index = std::move(index);
        // The one report of the end; the buffer ignores it when it ended the save itself.
        dispatcher->PostToUiThread([target, pending] {
            if (*pending)
                target->FinishHugeSave();
        });
    };
    try {
        save.thread = std::thread(run);
    } catch (...) {
        return false;
    }
    return true;
}

bool CBufferSaver::Save(CCorlaTextBuffer& buffer, const std::string& path, int style,
    std::shared_ptr<CHugeSource>* index)
{
    const CLoadSaveSettings& s = buffer.m_files->settings;
    // Each line ends as it was read (or made); a style asked for replaces every line end.
    const std::string_view forced = style < 0 ? std::string_view() : LineEndBytes(style);
    IProgressSink* progress = buffer.m_progress;

    CSaveJob job;
    std::shared_ptr<CHugeSource> built;
    if (const CLineRuns* runs = buffer.GetHugeLines(); runs && style < 0) {
        job.neverInPlace = true;
        job.write = IndexingWrite(*runs, progress, nullptr, built);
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
        return MakeBackups(FileSystemOf(buffer), s, path, target, copy);
    };
    const bool ok = SaveFileKeepingRights(FileSystemOf(buffer), path, job) != SaveOutcome::Failed;
    if (index && ok)
        *index = std::move(built);
    return ok;
}

} // namespace corla
