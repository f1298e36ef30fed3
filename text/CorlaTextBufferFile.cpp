#include "platform/FileSave.h"
#include "platform/FileSystem.h"
#include "text/BufferFileState.h"
#include "text/BufferSaver.h"
#include "text/ChangeMonitor.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corla {

namespace {

constexpr std::size_t kSampleSize = 2048;
// Bytes of the old file's lines that undo steps may keep in memory after a save moved the
// text to the new file (read on the UI thread at the save's end).
constexpr std::uint64_t kUndoCopyBudget = std::uint64_t(16) << 20;

std::string ReadSample(int fd)
{
    std::string sample(kSampleSize, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(fd, sample.data(), sample.size(), 0);
    } while (got < 0 && errno == EINTR);
    sample.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return sample;
}
} // namespace

CFileSystem& CBufferSaver::FileSystemOf(const CCorlaTextBuffer& buffer)
{
    CFileSystem* fs = buffer.m_files->fs;
    return fs ? *fs : CFileSystem::Default();
}

void CCorlaTextBuffer::InitFileWork()
{
    m_files->settings = CLoadSaveSettings::FromProfile();
    m_files->monitor = std::make_unique<CChangeMonitor>(
        [this](int flags, const std::string& path) { OnFileChanged(flags, path); });
    ILoadTarget& target = *this;
    m_files->loader = std::make_unique<CFileLoader>(m_lines, target);
}

void CCorlaTextBuffer::EndFileWork() noexcept
{
    // The load first, since its end starts the monitor (FreeAll).
    StopSave();
    StopLoadAndWait();
    if (m_files->monitor)
        m_files->monitor->StopMonitor();
}

void CCorlaTextBuffer::StopLoadAndWait() noexcept
{
    m_files->loader->StopAndWait();
}

void CCorlaTextBuffer::ClearStopRequest()
{
    m_files->loader->ClearStop();
}

bool CCorlaTextBuffer::StartLoad(const std::string& path, int style)
{
    CBufferFileState& w = *m_files;
    CFileLoader& loader = *w.loader;
    CLoadHost host;
    host.fs = w.fs;
    host.dispatcher = m_dispatcher;
    host.progress = m_progress;
    host.settings = w.settings;
    if (!loader.Claim(path, host))
        return false;
    // A text still present is replaced.
    if (CountLines() > 0 || m_runs)
        FreeAll();

    m_hasContent = true;
    m_hugeCut = false;
    m_loadResult = LoadResult::Complete;
    if (m_modified)
        SetModified(false);
    ResetUndo();
    m_lineEndStyle = style;
    if (m_editSink)
        m_editSink->OnStoredTextReset();

    // The file is opened here rather than on the loader thread, so that a file that cannot be
    // read fails the open of its document at once, with the load ended cleanly.
    CFileSystem& fs = loader.FileSystem();
    int fd = fs.OpenRead(path);
    const int openError = fd < 0 ? errno : 0;
    struct stat st
    { };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        // Folders and devices are no text files (a device may never end).
        fs.Close(fd);
        fd = -1;
    }
    CLoadJob job;
    job.maxLines = static_cast<std::uint64_t>(std::max(m_tuning.maxLines, 1));
    if (fd < 0) {
        job.openError = openError;
        loader.Start(job); // ends at once
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const CLoadSaveSettings& s = w.settings;
    if (s.autosetReadOnlyFlag && fs.IsReadOnly(path))
        m_readOnly = true;
    const std::string sample = ReadSample(fd);
    if (style == kLineEndDetect)
        m_lineEndStyle = DetectLineEndStyleInSample(sample);
    int codePage = m_tuning.defaultCodePage;
    if (s.autodetectCodePage)
        codePage = DetectCodePageInSample(sample, codePage, s.encodings);
    {
        const CChangeLock change(*this);
        m_codePage = codePage;
        m_cp = &CCodePage::Get(codePage);
    }
    ChangeDone();

    job.fd = fd;
    job.size = static_cast<std::uint64_t>(st.st_size);
    job.threaded = s.createOpenThread;
    job.twoByteLineEnds = LineEndBytes(m_lineEndStyle).size() == 2;
    job.codePage = m_cp.load();
    if (s.hugeFileBytes > 0 && job.size >= s.hugeFileBytes) {
        // The lines stay in the file: read through a descriptor of the text's own, which
        // outlives the load (and a rename over the file, until the text lets it go).
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0) {
            auto source = std::make_shared<CHugeSource>(fs, own, job.twoByteLineEnds);
            job.huge = source.get();
            {
                std::lock_guard guard(m_watchedLock);
                m_watchedSource = source;
            }
            const CChangeLock change(*this);
            m_runs = std::make_unique<CLineRuns>(std::move(source));
            m_hugeAppended = 0;
            m_growthRefused = false;
        }
    }
    m_loadedWidest = -1;
    loader.Start(job);
    return true;
}

void CCorlaTextBuffer::OnLoadBegun(int estimatedLines) noexcept
{
    const CFileLoader& loader = *m_files->loader;
    // A view may free the text from its event: the rest of the round is skipped then.
    ForEachView([&](ICorlaBufferListener* view) {
        if (!loader.StopRequested())
            view->OnLoadStarted(estimatedLines);
    });
}

void CCorlaTextBuffer::OnBlockAppended(int count, int tabSize, int widest) noexcept
{
    SyncHugeLines();
    // Known only while every block so far was measured with the same tabs.
    const bool first = GetLineCount() == count;
    if (widest < 0 || (!first && (tabSize != m_loadedTab || m_loadedWidest < 0))) {
        m_loadedWidest = -1;
    } else {
        m_loadedWidest = first ? widest : std::max(m_loadedWidest, widest);
    }
    m_loadedTab = tabSize;
    const CFileLoader& loader = *m_files->loader;
    ForEachView([&](ICorlaBufferListener* view) {
        if (!loader.StopRequested())
            view->OnLinesAppended(count);
    });
}

void CCorlaTextBuffer::SyncHugeLines()
{
    if (!m_runs)
        return;
    // The index counted more lines: they follow whatever the text ends with now (the user
    // may edit the part indexed so far).
    const std::int64_t counted = m_files->loader->CountedLines();
    if (counted > m_hugeAppended && !m_hugeCut) {
        // Lines inserted meanwhile count too: the text stops at the most it holds.
        const std::int64_t room = std::max<std::int64_t>(m_tuning.maxLines - CountLines(), 0);
        std::int64_t take = counted - m_hugeAppended;
        if (take > room) {
            take = room;
            m_hugeCut = true;
        }
        if (take > 0) {
            // No line changes, so the text version stays; the runs do, and another thread
            // may be reading them.
            const std::lock_guard reading(m_readLock);
            m_runs->AppendSource(m_hugeAppended, take);
        }
        m_hugeAppended = counted;
    }
}

void CCorlaTextBuffer::OnFileRead() noexcept
{
    CBufferFileState& w = *m_files;
    if (m_runs) {
        try {
            m_runs->Source().TakeFingerprint();
        } catch (...) {
            // Without it a rewrite of the same size goes unseen; a shorter file is still seen.
        }
    }
    if (w.settings.autosaveAfter != 0 && w.monitor && !w.loader->StopRequested()) {
        try {
            w.monitor->WatchFile(w.loader->Path());
            // The load's end does not wait for the folder's watch.
            w.monitor->StartMonitorSoon();
        } catch (...) {
            // No thread or memory for the monitor: the file stays unwatched; the text is whole.
        }
    }
}

void CCorlaTextBuffer::OnLoadEnded(LoadResult result, bool threaded) noexcept
{
    if (result == LoadResult::OpenFailed) {
        m_hasContent = false;
    } else {
        SyncHugeLines();
        if (m_hugeCut && !IsFailedLoad(result))
            result = LoadResult::TooManyLines;
        if (IsFailedLoad(result)) {
            // What was read stays visible, but a part must never be saved over the whole file.
            m_readOnly = true;
        }
        if (CountLines() == 0) {
            const CChangeLock change(*this);
            if (m_runs) {
                TextLine* empty = LineArray::NewLine(nullptr, 0);
                m_runs->Insert(0, &empty, 1);
            } else if (IsFailedLoad(result)) {
                m_lines.Append(LineArray::NewLine(nullptr, 0));
            }
        }
        // An unthreaded load told the views nothing on the way; a failed one may have stored
        // lines after its last block.
        if (!threaded || IsFailedLoad(result)) {
            ChangeDone();
            NotifyViews(nullptr, nullptr, UpdateFlags::LineWidths | UpdateFlags::LineCount, -1);
        }
    }
    m_loadResult = result;
    ForEachView([](ICorlaBufferListener* view) { view->OnLoadFinished(); });
    OnLoadFinished();
    // Bytes written after the loader met the end, before the monitor watched the file, come
    // as a report of their own.
    if (m_runs && result == LoadResult::Complete && m_files->settings.autosaveAfter != 0 && m_owner
        && m_runs->Source().Grew())
        m_owner->OnWatchedFileChanged(CChangeMonitor::kResized, m_files->loader->Path());
}

bool CCorlaTextBuffer::SaveAllowed(const std::string& path)
{
    CBufferFileState& w = *m_files;
    // Refused without a message and without touching the file: during its own load the buffer
    // holds only part of the text, and after FreeAll it holds none.
    if (w.loader->IsLoading() || CountLines() == 0 || IsSaving())
        return false;
    // A text cut short by a failed read holds only the start of its file: it may go to another
    // file, but never over the one it came from (also when the user made it editable again).
    if (LoadFailed() && CBufferSaver::FileSystemOf(*this).Stat(path).exists
        && SameFile(path, w.loader->Path())) {
        if (m_messages)
            m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, path);
        return false;
    }
    return true;
}

bool CCorlaTextBuffer::SaveToFile(const std::string& path, int style, bool remember)
{
    if (!SaveAllowed(path))
        return false;
    CBufferFileState& w = *m_files;
    StopMonitor();
    std::shared_ptr<CHugeSource> saved;
    const bool ok = CBufferSaver::Save(*this, path, style, &saved);
    if (ok) {
        if (remember)
            TakeSave(path, style, std::move(saved));
        // The program's own save is no change from outside.
        w.monitor->Refresh(path);
    } else if (m_messages) {
        m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, path);
    }
    StartMonitor();
    return ok;
}

bool CCorlaTextBuffer::StartSave(
    const std::string& path, bool remember, std::function<void(bool saved)> done)
{
    if (!m_runs || !m_dispatcher || IsSaving() || IsLoading() || CountLines() == 0)
        return false;
    if (!SaveAllowed(path)) {
        if (done)
            done(false); // refused, and the user told
        return true;
    }
    auto save = std::make_unique<CHugeSave>();
    save->path = path;
    save->remember = remember;
    save->done = std::move(done);
    save->endPending = std::make_shared<bool>(true);
    StopMonitor();
    CHugeSave& started = *save;
    m_files->save = std::move(save);
    if (!CBufferSaver::StartHuge(*this, started)) {
        m_files->save.reset();
        StartMonitor();
        return false;
    }
    return true;
}

bool CCorlaTextBuffer::IsSaving() const
{
    return m_files->save != nullptr;
}

void CCorlaTextBuffer::WaitForSave() noexcept
{
    if (!m_files->save)
        return;
    m_files->save->thread.join();
    FinishHugeSave();
}

void CCorlaTextBuffer::StopSave() noexcept
{
    if (!m_files->save)
        return;
    m_files->save->stop = true;
    m_files->save->thread.join();
    // The text is going: it need not move to the new file, and nobody needs to hear of a
    // failure.
    m_files->save->index.reset();
    IMessageSink* messages = std::exchange(m_messages, nullptr);
    FinishHugeSave();
    m_messages = messages;
}

void CCorlaTextBuffer::FinishHugeSave()
{
    std::unique_ptr<CHugeSave> save = std::move(m_files->save);
    if (!save)
        return;
    *save->endPending = false;
    if (save->thread.joinable())
        save->thread.join();
    bool ok = save->ok;
    if (ok) {
        if (save->remember)
            TakeSave(save->path, -1, std::move(save->index));
        m_files->monitor->Refresh(save->path);
    } else if (m_messages) {
        m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, save->path);
    }
    StartMonitor();
    if (save->done)
        save->done(ok);
}

void CCorlaTextBuffer::TakeSave(
    const std::string& path, int style, std::shared_ptr<CHugeSource> saved)
{
    bool moved = !m_runs;
    if (m_runs && saved) {
        try {
            moved = MoveToSavedFile(std::move(saved));
        } catch (...) {
            moved = false; // no memory for the new runs: the text keeps reading the old file
        }
    }
    MarkSaved();
    // A huge text that still reads the old file tells lines of that file: the edits from
    // here on do not apply to the file saved, so the journal starts afresh from the old one
    // (whose recovery then refuses a changed file instead of applying them to another text).
    if (m_editSink) {
        if (moved)
            m_editSink->OnStoredSaved(path, style);
        else
            m_editSink->OnStoredTextReset();
    }
}

bool CCorlaTextBuffer::MoveToSavedFile(std::shared_ptr<CHugeSource> saved)
{
    const std::int64_t count = m_runs->Count();
    if (saved->StoredLines() != count)
        return false;
    // The owned lines go: a search that reads them on its worker stops first.
    ReleaseHold();
    // Line i of the text is line i of the file now; a mark keeps its line owned.
    auto runs = std::make_unique<CLineRuns>(saved);
    std::int64_t start = 0;
    m_runs->ForEach([&](std::int64_t index, const CLineRun& run) {
        for (std::size_t i = 0; i < run.owned.size(); ++i) {
            const TextLine* line = run.owned[i];
            if (line->mark == 0)
                continue;
            const std::int64_t at = index + static_cast<std::int64_t>(i);
            runs->AppendSource(start, at - start);
            TextLine* copy = LineArray::NewLine(line->text, line->length);
            copy->end = line->end;
            copy->mark = line->mark;
            runs->Insert(runs->Count(), &copy, 1);
            start = at + 1;
        }
    });
    runs->AppendSource(start, count - start);
    // Lines a deletion keeps for its undo may be lines of the old file, which the text no
    // longer reads: up to a budget they are copied into memory, beyond it the history goes.
    CHugeSource& oldSource = m_runs->Source();
    std::uint64_t oldBytes = 0;
    for (const UndoRecord& record : m_undo) {
        if (record.lines)
            record.lines->ForEach([&](const CLineRun& run) {
                if (!run.IsOwned())
                    oldBytes += oldSource.LineEndOffset(run.first + run.count - 1)
                        - oldSource.LineStart(run.first);
            });
    }
    bool undoNamesOldLines = oldBytes > kUndoCopyBudget;
    for (UndoRecord& record : m_undo) {
        if (undoNamesOldLines || !record.lines)
            continue;
        bool named = false;
        record.lines->ForEach([&](const CLineRun& run) { named = named || !run.IsOwned(); });
        if (!named)
            continue;
        auto copy = std::make_shared<CRunPiece>();
        record.lines->ForEach([&](const CLineRun& run) {
            CLineRun owned;
            owned.count = run.count;
            owned.owned.reserve(static_cast<std::size_t>(run.count));
            for (std::int64_t i = 0; i < run.count; ++i) {
                TextLine* line = nullptr;
                if (run.IsOwned()) {
                    const TextLine* from = run.owned[static_cast<std::size_t>(i)];
                    line = LineArray::NewLine(from->text, from->length);
                    line->end = from->end;
                } else {
                    const CHugeSource::CLine from = oldSource.Read(run.first + i);
                    line =
                        LineArray::NewLine(from.bytes.data(), static_cast<int>(from.bytes.size()));
                    line->end = from.end;
                }
                owned.owned.push_back(line);
            }
            copy->Append(std::move(owned));
        });
        record.lines = std::move(copy);
    }
    try {
        saved->TakeFingerprint();
    } catch (...) {
        // Without it a rewrite of the same size goes unseen; a shorter file is still seen.
    }
    {
        const CChangeLock change(*this);
        m_runs = std::move(runs);
        m_hugeAppended = count;
        m_growthRefused = false; // the new file is followed afresh
    }
    {
        std::lock_guard guard(m_watchedLock);
        m_watchedSource = std::move(saved);
    }
    if (undoNamesOldLines)
        ResetUndo();
    ChangeDone();
    return true;
}

bool CCorlaTextBuffer::Reload()
{
    if (IsFileWorkRunning() || IsSaving())
        return false;
    const std::string path = m_files->loader->Path();
    struct stat st
    { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (m_messages)
            m_messages->ShowFileMessage(IMessageSink::Message::FileDoesNotExist, path);
        return false;
    }
    if (m_owner && !m_owner->SaveModifiedBeforeReload())
        return false;
    ForEachView([](ICorlaBufferListener* view) { view->OnBufferReset(); });
    FreeAll();
    const bool started = StartLoad(path, kLineEndDetect);
    SetModified(false);
    return started;
}

bool CCorlaTextBuffer::IsLoading() const
{
    return m_files->loader->IsLoading();
}

void CCorlaTextBuffer::SetLoadMeasureTab(int tabSize)
{
    m_files->loader->SetMeasureTab(tabSize);
}

int CCorlaTextBuffer::GetLoadedWidest(int tabSize) const
{
    return tabSize == m_loadedTab ? m_loadedWidest : -1;
}

bool CCorlaTextBuffer::IsFileWorkRunning()
{
    return CFileLoader::IsAnyRunning();
}

const std::string& CCorlaTextBuffer::GetFilePath() const
{
    return m_files->loader->Path();
}

bool CCorlaTextBuffer::LoadFailed() const
{
    return m_files->loader->LoadFailed() || m_hugeCut;
}

int CCorlaTextBuffer::GetLoadError() const
{
    return m_files->loader->LoadError();
}

bool CCorlaTextBuffer::LoadCutLines() const
{
    return m_files->loader->LinesCut();
}

bool CCorlaTextBuffer::SourceUnreadable() const
{
    return m_runs && m_runs->Source().ReadFailed() && !m_runs->Source().Lost();
}

const CLoadSaveSettings& CCorlaTextBuffer::GetLoadSaveSettings() const
{
    return m_files->settings;
}

void CCorlaTextBuffer::SetLoadSaveSettings(const CLoadSaveSettings& settings)
{
    m_files->settings = settings;
}

void CCorlaTextBuffer::SetFileSystem(CFileSystem* fs)
{
    m_files->fs = fs;
}

void CCorlaTextBuffer::WatchFile(const std::string& path)
{
    m_files->monitor->WatchFile(path);
}

void CCorlaTextBuffer::StartMonitor()
{
    m_files->monitor->StartMonitor();
}

void CCorlaTextBuffer::StopMonitor()
{
    m_files->monitor->StopMonitor();
}

bool CCorlaTextBuffer::IsMonitorRunning() const
{
    return m_files->monitor->IsRunning();
}

void CCorlaTextBuffer::OnFileChanged(int flags, const std::string& path)
{
    std::shared_ptr<CHugeSource> source;
    {
        std::lock_guard guard(m_watchedLock);
        source = m_watchedSource;
    }
    // A huge text's unedited lines are the file's bytes: from a changed file they would be
    // another text's, so they are given up before anyone reads them.
    if (source)
        source->CheckUnchanged();
    if (m_owner)
        m_owner->OnWatchedFileChanged(flags, path);
}

void CCorlaTextBuffer::OnLoadFinished()
{
    if (m_owner)
        m_owner->OnBufferLoaded();
}

// A huge text's file changed outside.

CCorlaTextBuffer::HugeFileChange CCorlaTextBuffer::CheckHugeFile()
{
    if (!m_runs)
        return HugeFileChange::None;
    CHugeSource& source = m_runs->Source();
    if (!source.CheckUnchanged())
        return HugeFileChange::Lost;
    return source.Grew() ? HugeFileChange::Grown : HugeFileChange::None;
}

CCorlaTextBuffer::GrowthStep CCorlaTextBuffer::FollowGrowth(std::size_t maxBytes)
{
    if (m_growthRefused)
        return GrowthStep::Refused;
    if (!m_runs || m_hugeCut || CountLines() == 0)
        return GrowthStep::Done;
    CHugeSource& source = m_runs->Source();
    if (source.Lost() || !source.Grew())
        return GrowthStep::Done;
    // An open step is a Replace All between its slices.
    if (IsLoading() || IsSaving() || m_hold != nullptr || m_stepOpen)
        return GrowthStep::Busy;
    const int oldLast = GetLineCount() - 1;
    // The text ends with the file's last line, unedited: the growth may continue it.
    const bool endsWithSource = m_runs->SourceTail() == m_hugeAppended;
    if (!endsWithSource && GetLineEnd(oldLast) == LineEnd::None) {
        // New lines after a line without a line end would join it when saved.
        m_growthRefused = true;
        return GrowthStep::Refused;
    }
    const int oldLength = GetLineLength(oldLast);
    const std::uint64_t oldEnd = source.StoredEnd();
    ForEachView([&](ICorlaBufferListener* view) { view->OnLineToChange(oldLast); });
    CHugeSource::Growth growth = CHugeSource::Growth::Done;
    {
        const CChangeLock change(*this);
        growth = source.IndexGrowth(maxBytes, endsWithSource);
        const std::int64_t stored = source.StoredLines();
        if (growth != CHugeSource::Growth::Refused && stored > m_hugeAppended) {
            // As for a load: the text stops at the most it holds.
            const std::int64_t room = std::max<std::int64_t>(m_tuning.maxLines - CountLines(), 0);
            std::int64_t take = stored - m_hugeAppended;
            if (take > room) {
                take = room;
                m_hugeCut = true;
            }
            if (take > 0)
                m_runs->AppendSource(m_hugeAppended, take);
            m_hugeAppended = stored;
        }
    }
    if (growth == CHugeSource::Growth::Refused) {
        m_growthRefused = true;
        return GrowthStep::Refused;
    }
    if (source.StoredEnd() != oldEnd) {
        ChangeDone();
        const int newLast = GetLineCount() - 1;
        const CUpdateHint hint(
            CUpdateHint::Kind::Insert, {oldLength, oldLast}, {GetLineLength(newLast), newLast});
        NotifyViews(nullptr, &hint, UpdateFlags::LineWidths | UpdateFlags::LineCount, oldLast);
        ForEachView([&](ICorlaBufferListener* view) { view->OnTextGrown(oldLast); });
    }
    return growth == CHugeSource::Growth::More ? GrowthStep::More : GrowthStep::Done;
}

bool CCorlaTextBuffer::SaveOwnedLines(const std::string& path)
{
    if (!m_runs)
        return false;
    CSaveJob job;
    job.write = [this](CFileSystem& fs, int fd) {
        const std::int64_t last = m_runs->Count() - 1;
        const std::string_view ownEnd = LineEndBytes(m_lineEndStyle);
        std::string chunk;
        bool ok = true;
        m_runs->ForEach([&](std::int64_t index, const CLineRun& run) {
            for (const TextLine* line : run.owned) {
                chunk.append(line->text, static_cast<std::size_t>(line->length));
                chunk.append(line->end != LineEnd::None ? LineEndText(line->end)
                        : index == last                 ? std::string_view()
                                                        : ownEnd);
                ++index;
                if (chunk.size() >= (std::size_t(1) << 20)) {
                    ok = ok && fs.WriteAll(fd, chunk.data(), chunk.size());
                    chunk.clear();
                }
            }
        });
        return ok && (chunk.empty() || fs.WriteAll(fd, chunk.data(), chunk.size()));
    };
    const bool ok =
        SaveFileKeepingRights(CBufferSaver::FileSystemOf(*this), path, job) != SaveOutcome::Failed;
    if (!ok && m_messages)
        m_messages->ShowFileMessage(IMessageSink::Message::SaveFailed, path);
    return ok;
}

} // namespace corla
