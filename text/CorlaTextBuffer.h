#pragma once

// The text buffer of one document. Implemented in:
//   CorlaTextBuffer.cpp      lines, reading, insertion and deletion, marks, views, InitNew/FreeAll
//   CorlaTextBufferUndo.cpp  undo records and steps, the modified flag
//   CorlaTextBufferFile.cpp  loading, saving, reload and the change monitor hooks (file work)
//   LineArray.cpp, CodePage.cpp, and the file-work helpers (FileLoader with LineReader,
//   ChangeMonitor, BufferSaver, BufferFileState, LoadSaveSettings, UiHost.h)

#include "text/HugeSource.h"
#include "text/LineArray.h"
#include "text/LoadTarget.h"
#include "text/StoredEdit.h"
#include "text/TextTypes.h"
#include "text/UiHost.h"
#include "text/UndoRecord.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

class CCodePage;
class CCorlaTextBuffer;
class CHugeSource;
class CLineRuns;
class CRunPiece;
class CFileSystem;
struct CLoadSaveSettings; // the "FileWorks" keys of loading and saving (text/LoadSaveSettings.h)
struct CBufferFileState; // the loader, monitor and settings (text/BufferFileState.h)

/// Implemented by every view that attaches to a CCorlaTextBuffer; called on the UI thread,
/// in order of attachment. Text passed here is in the display code page (Windows-1251).
/// The load events run inside the UI thread's event loop: they must not throw.
class ICorlaBufferListener
{
public:
    /// After a change. `source`: the view whose command made it, or null.
    /// `hint`: null when no position moves. `line`: the first line touched, or -1.
    virtual void OnBufferChanged(
        ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line) = 0;

    /// Before a change to the text of `line` that removes no line break (the line's width now
    /// is the one the change takes away).
    virtual void OnLineToChange(int /*line*/) { }
    /// The changes up to OnBatchEnded come as one batch (an undo step, Replace All, Mark All):
    /// OnBufferChanged follows for each as usual, and what a view does once for any number of
    /// changes (repaint, scroll bars, the widest line) may wait for the end. A view attached
    /// meanwhile may see an end without a beginning.
    virtual void OnBatchBegun() { }
    virtual void OnBatchEnded() { }
    /// True for a listener that takes the changes within one line made in a batch (a Replace
    /// All, the undo of one) as lists through OnReplacements instead of OnLineToChange and
    /// OnBufferChanged for each. Asked as a batch begins and as views come and go.
    virtual bool TakesReplacementLists() const { return false; }
    /// Replacements within single lines, in the order made: hints of kind Replace (one with
    /// an empty side is an insertion or a deletion), and the display texts each took away and
    /// brought, one after another (a brought text whose bytes read otherwise within their
    /// line stands as tabs of its length). A list comes before any other call of the same
    /// batch and before its end, and no line appears twice with another line between.
    virtual void OnReplacements(std::span<const CUpdateHint> /*hints*/,
        std::string_view /*removed*/, std::string_view /*inserted*/)
    { }

    /// When this view closes an edit step that recorded changes: the action and text of the
    /// last change recorded (automatic indentation).
    virtual void AfterEditAction(UndoAction /*action*/, std::string_view /*text*/) { }

    /// A load on a worker thread started; `estimatedLines` slots are reserved (message 0x0403).
    virtual void OnLoadStarted(int /*estimatedLines*/) { }
    /// A running load made `count` more lines visible at the end (message 0x04C8).
    virtual void OnLinesAppended(int /*count*/) { }
    /// Any load ended (message 0x0403 with 0).
    virtual void OnLoadFinished() { }
    /// A huge text's file grew and its new lines were appended: `oldLastLine` was the last
    /// line before (it may have changed too). Sent after OnBufferChanged.
    virtual void OnTextGrown(int /*oldLastLine*/) { }
    /// The buffer is about to be refilled (reload): go back to the state after construction.
    virtual void OnBufferReset() { }

protected:
    virtual ~ICorlaBufferListener() = default; // never deleted through this interface
};

/// What the buffer asks of its document (optional). UI thread unless stated.
class ICorlaBufferOwner
{
public:
    /// The buffer's modified flag was set (the document mirrors it).
    virtual void OnModifiedChanged(bool modified) = 0;
    /// A load ended (the document's load-finished hook).
    virtual void OnBufferLoaded() { }
    /// Reload asks whether to save changes first; false means cancel.
    virtual bool SaveModifiedBeforeReload() { return true; }
    /// A report of the change monitor: flags CChangeMonitor::kGone, kNewer, kResized.
    /// Called on the monitor thread; must not wait for the UI thread (post the report
    /// instead), because the UI thread waits for the monitor thread whenever it stops it.
    virtual void OnWatchedFileChanged(int /*flags*/, const std::string& /*path*/) { }

protected:
    virtual ~ICorlaBufferOwner() = default;
};

/// Tuning values of a buffer, from section "FileWorks" unless a test injects others.
struct CBufferTuning
{
    int growthStep = 10000; // "AverageStringsCount": line slots added at a time
    int maxLineLength = kMaxLineLength; // bytes an insertion may make a line
    int maxLines = kMaxTextLines; // lines a load or an insertion may make the text
    int undoLimit = 0; // "UndoRedoBufferSize": most undo records, 0 no limit
    int defaultCodePage = kDisplayCodePage; // "DefaultCodePage"

    static CBufferTuning FromProfile();
};

/// The text of one document as lines in the document's code page, and the only way text is
/// read or changed. Reading and changing happen on the UI thread; a load appends lines on a
/// worker thread (see LineArray). Failures return false/0 and change nothing; nothing throws
/// except std::bad_alloc.
/// A reader of a buffer's lines on another thread (a long search), registered with
/// CCorlaTextBuffer::HoldLines.
class ILinesHold
{
public:
    /// The lines are about to go (FreeAll, a new load, the buffer's end): returns once nothing
    /// reads them any more. UI thread; the hold is dropped afterwards.
    virtual void ReleaseLines() noexcept = 0;

protected:
    ~ILinesHold() = default;
};

class CCorlaTextBuffer : private ILoadTarget
{
public:
    CCorlaTextBuffer(); // tuning from the settings
    explicit CCorlaTextBuffer(const CBufferTuning& tuning);
    virtual ~CCorlaTextBuffer();
    CCorlaTextBuffer(const CCorlaTextBuffer&) = delete;
    CCorlaTextBuffer& operator=(const CCorlaTextBuffer&) = delete;

    // Reading, in the display code page. Lines outside 0..count-1 read as empty.

    /// 0 after FreeAll (and before the first InitNew or load), at least 1 otherwise.
    int GetLineCount() const;
    /// Display characters of the line (for UTF-8 and UTF-7 not the stored byte count).
    int GetLineLength(int line) const;
    /// The line's display characters, not terminated, GetLineLength long. For code page 1251
    /// it is the line's own storage, valid until the line changes; otherwise the buffer's
    /// conversion buffer, valid until the next GetLineChars or change.
    std::string_view GetLineChars(int line) const;
    /// The text from `start` to `end` (ordered and clamped to the text), lines joined by
    /// `separator`.
    std::string GetTextRange(
        CTextPos start, CTextPos end, std::string_view separator = "\r\n") const;
    /// The line's stored bytes in the document's code page (valid until the line changes).
    std::string_view GetLineBytes(int line) const;
    /// The stored bytes of up to `count` lines from `first` into `out` (valid until the lines
    /// change); returns how many lines there were (0 when `first` is outside the text).
    int GetLinesBytes(int first, int count, std::string_view* out) const;
    /// The same, and `oneBlock` says whether the lines' texts lie in order in memory that may
    /// be read whole, from the first text's start to the last one's end: the bytes between two
    /// texts (at most 64) belong to no line and read as anything, never as a fault. The lines
    /// of a load lie so in the line slabs; lines placed otherwise say false, and a reader then
    /// takes them one by one.
    int GetLinesBytes(int first, int count, std::string_view* out, bool& oneBlock) const;
    /// The line end written after the line when the text is saved (None outside the text).
    LineEnd GetLineEnd(int line) const;

    int GetLineMark(int line) const;
    /// The stored bytes of lines `first` to `last` with their line ends: for a huge text from
    /// the index and the owned lines, without reading the lines.
    std::uint64_t GetLinesSize(int first, int last) const;
    /// True while the text is a huge file's: its unedited lines are read from the file on
    /// demand. Then every view GetLineChars, GetLineBytes and GetLinesBytes give of such a line
    /// is valid only until the next read of any line (not until the line changes).
    bool IsHuge() const { return m_runs != nullptr; }
    /// The runs of a huge text (null otherwise); for saving, statistics and tests.
    const CLineRuns* GetHugeLines() const { return m_runs.get(); }

    /// While a hold is set, every change (bookmarks too) is refused, so that it may read the lines (through
    /// GetLinesBytes and GetLineCount, which a load only makes grow) on another thread. One hold
    /// at a time; false when another is set. DropLinesHold removes it again.
    bool HoldLines(ILinesHold* hold);
    void DropLinesHold(ILinesHold* hold);
    bool IsHeld() const { return m_hold != nullptr; }

    // Reading on another thread (the line states' worker).

    /// Every change of the stored text or of the line table on the UI thread, and of the code
    /// page the bytes are read in, is made holding this lock (a primitive that changes lines
    /// takes it before it touches one). So another thread may read lines through
    /// GetLineCount, GetLineBytes and GetLinesBytes while it holds the lock, and the bytes
    /// stay as they are until it lets go; the UI thread reads without it. Hold it for a
    /// fraction of a millisecond: an edit waits for it. A load appends lines without it,
    /// since counted lines never change during a load.
    [[nodiscard]] std::unique_lock<std::mutex> LockLinesForReading() const
    {
        return std::unique_lock(m_readLock);
    }
    /// For such a thread: the stored bytes of up to `count` lines from `first`, ending after
    /// the line that passes `maxBytes` in all; a huge text's unedited lines are read through
    /// `reader` (the thread's own), never through the cache the UI thread reads with. Valid
    /// while the lock is held and until the reader's next read. Returns how many lines.
    int GetLinesBytesFor(int first, int count, std::string_view* out, CHugeSource::CReader& reader,
        std::size_t maxBytes) const;
    /// Counts the changes made under that lock: equal values before and after mean the
    /// same text, read in the same code page.
    std::uint64_t GetTextVersion() const { return m_textVersion.load(std::memory_order_acquire); }
    bool IsReadOnly() const { return m_readOnly; }
    /// Whether edits are taken now: not read-only, and no load runs (a huge text takes edits
    /// in the part indexed so far while its index is built).
    bool AcceptsEdits() const { return CanChange(); }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool HasContent() const { return m_hasContent; }

    int GetLineEndStyle() const { return m_lineEndStyle; }
    void SetLineEndStyle(int style);
    int GetCodePage() const { return m_codePage; }
    /// The converter of GetCodePage(), without a look-up (any thread that may read the lines).
    const CCodePage& GetCodePageTable() const { return *m_cp.load(std::memory_order_acquire); }
    /// Changes how the stored bytes read, never the bytes; views are told with
    /// LineWidths | LineCount from line 0.
    void SetCodePage(int codePage);

    // Changing; refused (false, nothing changes) while read-only or loading, and for
    // positions outside the text.

    /// Inserts display `text` at `pos`: "\r\n" and a lone "\r" break lines, a lone "\n" stays a
    /// character. `end` receives the position just after the inserted text. A step of its own
    /// unless one is open.
    bool InsertText(ICorlaBufferListener* view, CTextPos pos, std::string_view text,
        UndoAction action, CTextPos* end = nullptr);
    /// Deletes the text between two positions (taken in order).
    bool DeleteText(ICorlaBufferListener* view, CTextPos start, CTextPos end, UndoAction action);
    /// Replaces the text between two positions by display `text`, as DeleteText then
    /// InsertText would; `inserted` receives the end of the inserted text. Within one line and
    /// in an open step, consecutive replacements of one action share one undo record.
    bool ReplaceText(ICorlaBufferListener* view, CTextPos start, CTextPos end,
        std::string_view text, UndoAction action, CTextPos* inserted = nullptr);

    /// Stores the mark and tells the views (SingleLine | Gutter); false for a line outside.
    bool SetLineMark(int line, int mark);
    /// SetLineMark for a line without a mark; a marked line keeps its own (Mark All).
    bool MarkUnmarkedLine(int line, int mark);
    /// First marked line after `line`, wrapping to line 0 and ending with `line` itself; -1.
    int FindNextMarkedLine(int line) const;
    /// First marked line before `line`, wrapping to the last line and ending with `line`; -1.
    int FindPrevMarkedLine(int line) const;

    /// A new text of one empty line with line-end style `style`; frees any text first.
    void InitNew(int style = kLineEndDos);
    /// Stops the monitor and any load, frees every line and the undo history.
    void FreeAll();

    /// Changes until the matching End reach the views as one batch (see OnBatchBegun);
    /// batches nest, only the outermost is told.
    void BeginChangeBatch();
    void EndChangeBatch();
    bool IsInChangeBatch() const { return m_batchDepth > 0; }
    /// The views hear now of the replacements the open batch has listed for them (see
    /// TakesReplacementLists): before their positions are read or set within the batch.
    void FlushReplacements();

    void AddView(ICorlaBufferListener* view);
    void RemoveView(ICorlaBufferListener* view);
    const std::vector<ICorlaBufferListener*>& GetViews() const { return m_views; }
    void NotifyViews(
        ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line);

    void SetOwner(ICorlaBufferOwner* owner) { m_owner = owner; }
    /// Whoever follows the stored text change by change (text/StoredEdit.h); null for none.
    void SetEditSink(IStoredEditSink* sink) { m_editSink = sink; }
    IStoredEditSink* GetEditSink() const { return m_editSink; }
    /// Makes the change `edit` describes (a replay of what a sink was told) and tells the views
    /// and the sink as for any change. It is not recorded: the undo history is emptied and the
    /// text counts as modified. False, and nothing changes, when the edit does not fit the text
    /// (a line or byte offset outside it, ends that do not match the breaks) or the text may not
    /// change. InsertLines takes owned lines only, also after the last line (`start.line` equal
    /// to the line count).
    bool ApplyStoredEdit(const CStoredEdit& edit);
    ICorlaBufferOwner* GetOwner() const { return m_owner; }

    // Undo and redo (CorlaTextBufferUndo.cpp).

    /// Opens a step; with `merge` the next changes continue the last step.
    void BeginEditStep(bool merge = false);
    /// Closes the step; with a view, and when the step recorded a change, calls the view's
    /// AfterEditAction with the last change.
    void EndEditStep(ICorlaBufferListener* view);
    bool IsInEditStep() const { return m_stepOpen; }
    bool CanUndo() const { return m_undoPos > 0; }
    bool CanRedo() const { return m_undoPos < static_cast<int>(m_undo.size()); }
    /// Reverts one step and returns the position for the caret; nothing (and no change) when
    /// there is nothing to undo or the buffer is read-only or loading.
    std::optional<CTextPos> Undo();
    std::optional<CTextPos> Redo();
    /// Forgets the steps Redo would repeat (a change taken back as if never made).
    void DropRedo();
    /// The action of the step that Undo would revert / Redo would repeat; nothing if none.
    std::optional<UndoAction> GetUndoAction() const;
    std::optional<UndoAction> GetRedoAction() const;

    virtual void SetModified(bool modified);
    bool IsModified() const { return m_modified; }
    /// After a successful save: not modified, and the saved position is the undo position.
    void MarkSaved();
    /// Empties the history; undo, saved position and step state go to 0 (new text, load).
    void ResetUndo();

    int GetUndoPosition() const { return m_undoPos; }
    /// -1 when no reachable position equals the file.
    int GetSavedPosition() const { return m_savedPos; }
    int GetUndoRecordCount() const { return static_cast<int>(m_undo.size()); }

    const CBufferTuning& GetTuning() const { return m_tuning; }
    void SetTuning(const CBufferTuning& tuning);

    // File work (CorlaTextBufferFile.cpp).

    /// Starts loading `path` with line-end style `style` (-1 detects it); false when refused.
    bool StartLoad(const std::string& path, int style);
    /// Writes the lines to `path`, each followed by the line end it was read or made with
    /// (none after a last line that had none); with a `style` other than -1 every line end is
    /// that style's. True on success. Refused during the buffer's own load, without text, and
    /// over the file of a load that failed.
    bool SaveToFile(const std::string& path, int style, bool remember);
    /// Saves a huge text to `path` as SaveToFile does with style -1, but on a thread of its
    /// own: the text refuses every change (bookmarks too) until the save is over, and reading,
    /// moving and copying go on. The end runs on the UI thread through the dispatcher: as
    /// SaveToFile's (the modified flag, the message of a failure), and after a save under the
    /// text's name (`remember`) the text reads its unedited lines from the new file, its owned
    /// lines (unless marked) becoming lines of that file again; then `done` with the result.
    /// False, and nothing started, when the text is not huge, there is no dispatcher, a save
    /// or a load runs, or there is no text. A save refused with a message (over the file of a
    /// failed load) calls `done` with false at once.
    bool StartSave(const std::string& path, bool remember, std::function<void(bool saved)> done);
    bool IsSaving() const;
    /// Waits until a running save has ended and ends it here (its `done` runs before this
    /// returns).
    void WaitForSave() noexcept;
    /// Stops a running save (FreeAll, the buffer's end): unless it was complete already it
    /// fails, without a message, and the old file stays as it was; `done` runs before this
    /// returns.
    void StopSave() noexcept;
    /// Loads the file again after the owner agreed; false when refused.
    bool Reload();
    bool IsLoading() const;
    /// Views with tabs of `tabSize`: the loader measures the lines it reads (see
    /// GetLoadedWidest). UI thread.
    void SetLoadMeasureTab(int tabSize);
    /// The most columns a line of the running (or last) load takes with tabs of `tabSize`, as
    /// the loader measured them up to the last block the views were told of; -1 when not known
    /// for that tab size (then the view measures). UI thread.
    int GetLoadedWidest(int tabSize) const;
    /// A load runs somewhere in the program.
    static bool IsFileWorkRunning();
    /// The file being loaded or last loaded.
    const std::string& GetFilePath() const;
    /// True when the last load could not read its whole file (it could not be opened, or a
    /// read failed midway). A text cut short by a read error is read-only, and SaveToFile
    /// refuses to write it over the file it came from, so that no save replaces a file with a
    /// part of it.
    bool LoadFailed() const;
    /// How the last load ended (LoadResult::TooManyLines also when the lines a huge file's index
    /// counted would have passed CBufferTuning::maxLines after the user's insertions).
    LoadResult GetLoadResult() const { return m_loadResult; }
    /// The errno of the open or read that failed the last load, 0 when none is known.
    int GetLoadError() const;
    /// The last load handed out lines longer than a line may be in pieces (each piece a line;
    /// saving joins them again).
    bool LoadCutLines() const;
    /// A huge text's file gave a short read or an error after its load (its lines not edited
    /// read as empty and the text cannot be saved over it); false once the file was found
    /// changed by another program (the change monitor tells of that).
    bool SourceUnreadable() const;

    /// The "FileWorks" settings of loading and saving, read at construction; tests inject
    /// others.
    const CLoadSaveSettings& GetLoadSaveSettings() const;
    void SetLoadSaveSettings(const CLoadSaveSettings& settings);
    /// The file layer that saving writes through; null restores the system's.
    void SetFileSystem(CFileSystem* fs);

    void SetProgressSink(IProgressSink* sink) { m_progress = sink; }
    void SetMessageSink(IMessageSink* sink) { m_messages = sink; }
    void SetUiDispatcher(IUiDispatcher* dispatcher) { m_dispatcher = dispatcher; }

    // Change monitor (CorlaTextBufferFile.cpp with ChangeMonitor).

    void WatchFile(const std::string& path);
    void StartMonitor();
    void StopMonitor();
    bool IsMonitorRunning() const;
    /// A monitor report, on the monitor thread; passes it to the owner. A derived class that
    /// overrides it must call StopMonitor() in its own destructor.
    virtual void OnFileChanged(int flags, const std::string& path);
    /// The load-finished hook: tells the owner.
    virtual void OnLoadFinished();

    // A huge text's file changed outside (CorlaTextBufferFile.cpp). UI thread.

    enum class HugeFileChange
    {
        None, // the indexed part is as it was, and the file is no longer
        Grown, // as it was, with more bytes after it
        Lost, // shorter or rewritten: the unedited lines are given up (they read as empty)
    };
    /// Compares a huge text's file with its index (None for other texts).
    HugeFileChange CheckHugeFile();
    enum class GrowthStep
    {
        Done, // the text holds every line of its file, or nothing is to be done now
        More, // part of the growth is in; call again (from the event loop) for the rest
        // The growth continues a last line this text no longer ends with unedited: the text
        // follows its file no more until it is loaded again.
        Refused,
        Busy, // the file grew, but a load, a save or a hold runs: call again later
    };
    static constexpr std::size_t kGrowthStepBytes = std::size_t(4) << 20;
    /// A huge text whose file grew takes the new lines at its end, about `maxBytes` per call,
    /// split exactly as a load of the grown file would split them (its last line may be
    /// continued). No edit and no undo step: the text's modified flag stays. The views update
    /// and follow (OnTextGrown). Nothing is done during a load, a save or a hold (Busy).
    GrowthStep FollowGrowth(std::size_t maxBytes = kGrowthStepBytes);
    /// Writes the owned lines of a huge text (the edited and inserted ones) in their order to
    /// `path`, each with its line end (a line that has none but is not the last gets the
    /// text's): what remains of the text when its file is lost. False when it fails.
    bool SaveOwnedLines(const std::string& path);

private:
    friend class CBufferSaver; // saving

    // ILoadTarget: the events of this buffer's loads.
    void OnLoadBegun(int estimatedLines) noexcept override;
    void OnBlockAppended(int count, int tabSize, int widest) noexcept override;
    void OnFileRead() noexcept override;
    void OnLoadEnded(LoadResult result, bool threaded) noexcept override;

    /// Calls `call` for every attached view. A copy of the list is walked and each view is
    /// looked up again before its call, so that a view detached by an earlier one (or by its
    /// own event) is never called.
    template <class F> void ForEachView(F call)
    {
        if (!m_listHints.empty())
            FlushReplacements();
        // Most buffers have a view or two: their copy needs no allocation.
        constexpr std::size_t kInline = 8;
        const std::size_t count = m_views.size();
        ICorlaBufferListener* inlineCopy[kInline];
        std::vector<ICorlaBufferListener*> heapCopy;
        ICorlaBufferListener** views = inlineCopy;
        if (count > kInline) {
            heapCopy = m_views;
            views = heapCopy.data();
        } else {
            std::copy(m_views.begin(), m_views.end(), inlineCopy);
        }
        for (std::size_t i = 0; i < count; ++i)
            if (std::find(m_views.begin(), m_views.end(), views[i]) != m_views.end())
                call(views[i]);
    }

    // File-work hooks (CorlaTextBufferFile.cpp).
    void InitFileWork(); // end of construction
    void EndFileWork() noexcept; // start of destruction: stop monitor and load
    void StopLoadAndWait() noexcept; // FreeAll during a load
    void ClearStopRequest(); // InitNew
    void SyncHugeLines(); // a huge text takes the lines its index counted
    void FinishHugeSave(); // the end of a huge text's save, on the UI thread
    bool SaveAllowed(const std::string& path); // SaveToFile's refusals
    /// A save under the text's name is over: the text moves to the saved file (`saved`, its
    /// index; null for none), counts as saved, and the edit sink hears of it.
    void TakeSave(const std::string& path, int style, std::shared_ptr<CHugeSource> saved);
    /// The lines are the saved file's, but for marked lines; false when the text stays.
    bool MoveToSavedFile(std::shared_ptr<CHugeSource> saved);

    // Stored-byte primitives (CorlaTextBuffer.cpp); no checks, no notification, no recording.
    TextLine* LineAt(int line) const;
    /// The line's record to change: a huge text's source line becomes an owned line first.
    TextLine* OwnLine(int line);
    int CountLines() const;
    std::vector<int> HugeMarkedLines() const;
    /// Removes the stored range and returns its bytes (lines joined by "\r\n"); appends the
    /// line end of each removed break to `ends` when given. In a huge text with `middle`, the
    /// whole lines between the first and the last go into `middle` instead of the bytes (and
    /// `ends` gets the first line's end only).
    std::string RemoveStored(
        CTextPos start, CTextPos end, std::string* ends = nullptr, CRunPiece* middle = nullptr);
    /// Puts whole lines back before `line` (undo of a huge deletion) and tells the sink.
    void InsertPiece(int line, CRunPiece&& piece);
    /// Inserts stored bytes (lines separated by "\r" or "\r\n"); break i gets line end
    /// `ends[i]`, or the document's when `ends` is shorter. Returns the end position.
    CTextPos InsertStored(CTextPos pos, std::string_view bytes, std::string_view ends = {});
    void TellRemoved(CTextPos start, CTextPos end); // to the edit sink
    bool InsertOwnedLines(const CStoredEdit& edit); // ApplyStoredEdit's InsertLines
    CTextPos ToBytePos(CTextPos displayPos) const;
    CTextPos ToDisplayPos(CTextPos bytePos) const;
    bool IsValidPos(CTextPos pos) const;
    bool CanChange() const;
    /// False, with the message once per edit step, when `lines` more lines would pass the most
    /// a text holds.
    bool RoomForLines(std::size_t lines);
    void ReleaseHold(); // before the lines go
    /// Held by every change of lines or of their reading: LockLinesForReading's lock, and
    /// the text version moves on.
    class CChangeLock
    {
    public:
        explicit CChangeLock(CCorlaTextBuffer& buffer)
            : m_buffer(buffer)
            , m_guard(buffer.m_readLock)
        { }
        ~CChangeLock() { m_buffer.m_textVersion.fetch_add(1, std::memory_order_release); }
        CChangeLock(const CChangeLock&) = delete;
        CChangeLock& operator=(const CChangeLock&) = delete;

    private:
        CCorlaTextBuffer& m_buffer;
        std::lock_guard<std::mutex> m_guard;
    };
    void ChangeDone(); // invalidates caches after any change

    // Undo internals (CorlaTextBufferUndo.cpp).
    void Record(UndoRecord record);
    CTextPos ApplyRecord(const UndoRecord& record, bool undo);
    CTextPos ApplyReplacements(const CReplacements& replacements, bool undo);
    /// Replaces `removed` stored bytes at `at` (within one line) by `bytes` and tells the views
    /// once, as a replacement (a deletion or an insertion when one side is empty); returns the
    /// display end of the inserted bytes.
    CTextPos SwapStored(
        ICorlaBufferListener* source, CTextPos at, int removed, std::string_view bytes);
    /// The replacement record of the open step that a replacement of `action` joins; a new
    /// record when the step's last record is another.
    CReplacements& OpenReplacements(UndoAction action);
    void UpdateModifiedFromPosition();
    std::string RecordDisplayText(const UndoRecord& record) const;
    bool InsertRegion(ICorlaBufferListener* view, CTextPos pos, std::string_view text,
        UndoAction action, CTextPos* end);
    bool DeleteRegion(ICorlaBufferListener* view, CTextPos start, CTextPos end, UndoAction action);
    void NotifyChange(
        ICorlaBufferListener* source, CUpdateHint::Kind kind, CTextPos start, CTextPos end);
    void NotifyLineToChange(int line);
    /// The views hear of the replacement of stored `at`..`removed` within one line by a list
    /// (when in a batch every view takes them): the display text it removes goes to the list,
    /// and OnLineToChange is not sent. False: they hear of it change by change.
    bool ListReplacement(CTextPos at, int removed, CTextPos start, CTextPos oldEnd);
    /// The display form of `bytes`, the replacement just listed brought, `length` characters.
    void ListInserted(std::string_view bytes, std::size_t length);
    void TakeListsFromViews();

    CBufferTuning m_tuning;

    std::deque<UndoRecord> m_undo;
    int m_undoPos = 0;
    int m_savedPos = 0;
    bool m_stepOpen = false;
    bool m_newStepPending = false;
    bool m_stepRecorded = false; // the open step recorded a change
    int m_batchDepth = 0;
    // The replacements of the open batch the views have not heard of yet (ListReplacement).
    bool m_viewsTakeLists = false;
    int m_listDirection = 0; // the lines of the list go up (1), down (-1), or one line (0)
    std::vector<CUpdateHint> m_listHints;
    std::string m_listRemoved;
    std::string m_listInserted;
    std::vector<CUpdateHint> m_toldHints; // the list being told, kept for its memory
    std::string m_toldRemoved;
    std::string m_toldInserted;

    LineArray m_lines;
    std::unique_ptr<CLineRuns> m_runs; // a huge text's lines instead of m_lines
    std::int64_t m_hugeAppended = 0; // source lines of the index the runs took
    bool m_hugeCut = false; // the index counted lines past the most a text holds
    LoadResult m_loadResult = LoadResult::Complete;
    bool m_toldTooManyLines = false; // in the present edit step
    bool m_growthRefused = false; // the file grew in a way the text cannot follow
    // The huge text's source for the monitor thread, which checks it on each report.
    std::mutex m_watchedLock;
    std::shared_ptr<CHugeSource> m_watchedSource;
    std::vector<ICorlaBufferListener*> m_views;
    ICorlaBufferOwner* m_owner = nullptr;
    IStoredEditSink* m_editSink = nullptr;
    ILinesHold* m_hold = nullptr;

    bool m_hasContent = false;
    bool m_readOnly = false;
    bool m_modified = false;
    std::atomic<int> m_lineEndStyle {kLineEndDos}; // set by the loader
    std::atomic<int> m_codePage {kDisplayCodePage};
    std::atomic<const CCodePage*> m_cp {nullptr};

    // The display form of the last line read in another code page, and the display length
    // of the last line measured (UTF-8, UTF-7).
    mutable std::string m_convert;
    std::string m_replaceBytes; // the stored form of a replacement being made
    mutable int m_lengthLine = -1;
    mutable int m_lengthValue = 0;
    std::uint64_t m_changeCount = 0;
    mutable std::mutex m_readLock; // see LockLinesForReading
    std::atomic<std::uint64_t> m_textVersion {0}; // changed only under m_readLock
    mutable std::uint64_t m_lengthChange = ~std::uint64_t {0};

    int m_loadedTab = 0; // the tab size of m_loadedWidest
    int m_loadedWidest = -1;

    IProgressSink* m_progress = nullptr;
    IMessageSink* m_messages = nullptr;
    IUiDispatcher* m_dispatcher = nullptr;

    // Last, so that it goes first: the loader and monitor threads end before the lines do.
    std::unique_ptr<CBufferFileState> m_files;
};

/// Opens a change batch and closes it when the scope ends.
class CChangeBatch
{
public:
    explicit CChangeBatch(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    {
        m_buffer.BeginChangeBatch();
    }
    ~CChangeBatch() { m_buffer.EndChangeBatch(); }
    CChangeBatch(const CChangeBatch&) = delete;
    CChangeBatch& operator=(const CChangeBatch&) = delete;

private:
    CCorlaTextBuffer& m_buffer;
};

/// Opens an edit step and closes it when the scope ends, so that an early return still closes it.
class CEditStep
{
public:
    CEditStep(CCorlaTextBuffer& buffer, ICorlaBufferListener* source, bool merge = false)
        : m_buffer(buffer)
        , m_source(source)
    {
        m_buffer.BeginEditStep(merge);
    }
    ~CEditStep() { m_buffer.EndEditStep(m_source); }
    CEditStep(const CEditStep&) = delete;
    CEditStep& operator=(const CEditStep&) = delete;

private:
    CCorlaTextBuffer& m_buffer;
    ICorlaBufferListener* m_source;
};

} // namespace corla
