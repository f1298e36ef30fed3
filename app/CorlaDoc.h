#pragma once

#include "framework/Document.h"
#include "text/CorlaTextBuffer.h"
#include "text/DocumentJournal.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corla {

/// While one lives, documents opened on the UI thread read their files in `codePage` instead
/// of the code page their load would find (0: as found); the document keeps that code page, so
/// a save writes it and a reload reads in it again. This is how the open dialog's encoding
/// choice reaches documents that the framework's open creates.
class CCodePageForOpen
{
public:
    explicit CCodePageForOpen(int codePage);
    ~CCodePageForOpen();
    CCodePageForOpen(const CCodePageForOpen&) = delete;
    CCodePageForOpen& operator=(const CCodePageForOpen&) = delete;

    static int Current();

private:
    int m_previous;
};

/// The document of the program's one template: one text buffer, constructed and destroyed
/// with the document, tied to the document's life cycle. Views find the buffer through
/// DocumentBuffer. UI thread only, except the buffer's monitor reports (see
/// OnWatchedFileChanged).
class CCorlaDoc : public CDocument, public ICorlaBufferOwner
{
    Q_OBJECT

public:
    CCorlaDoc();
    ~CCorlaDoc() override;

    CCorlaTextBuffer& DocumentBuffer() { return m_buffer; }
    /// The recovery journal of the text; null when the program keeps none (no recovery
    /// folder).
    CDocumentJournal* Journal() { return m_journal.get(); }
    const CCorlaTextBuffer& DocumentBuffer() const { return m_buffer; }

    /// The framework's new document, then one empty line with line-end style 0.
    bool OnNewDocument() override;
    /// The framework's open (a file it cannot open gets its message), then "\tWorking: file
    /// %s\t" in the position pane and the buffer's load with style -1. False when the load
    /// is refused (another load runs), without a message of its own.
    bool OnOpenDocument(const QString& path) override;
    /// Saves through the buffer with its own line-end style, the progress pane shown meanwhile.
    /// A huge text is saved on the buffer's worker while events go on (the text refuses
    /// changes until the end). False when the save failed (the buffer has told the user), the
    /// document's own load still runs or it is being saved already.
    bool OnSaveDocument(const QString& path) override;
    /// Closing the document while it is saved waits for the end: the close is refused and
    /// made again once the save is over.
    bool CanCloseFrame(CMDIChildWnd* frame) override;
    /// Asks nothing and says no while the document is saved (it is modified until the end).
    bool SaveModified() override;
    bool IsSaving() const { return m_saving; }

    /// True while a document's save runs on a worker.
    static bool SaveRunning() { return s_savesRunning > 0; }
    /// Runs `work` from the event loop once no document's save runs (at once when none does).
    static void AfterSaves(std::function<void()> work);
    /// The framework's, then the buffer's FreeAll (which stops a running load first).
    void DeleteContents() override;

    /// True from the start of an open whose load runs on the worker thread until the load's
    /// end has reached this document. The worker may have read the whole file already: the
    /// end is handed over through the UI thread's queue.
    bool IsLoadEndPending() const { return m_loadEndPending; }

    /// A report of the change monitor, on the UI thread. Asks to reload (20155) when the file
    /// changed since it was loaded or saved, warns once (20156) when it is gone; does nothing
    /// while this document saves or loads, or while one of its questions is open. A huge
    /// text's file that grew is followed (its new lines appended, from the event loop); one
    /// whose lines are lost asks to save the edited lines elsewhere first (20660) when the text
    /// was edited.
    void OnFileChanged(int flags, const QString& path);

    /// Once a huge text's file gave a short read or an error after its load, says so once (the
    /// idle pass asks).
    void CheckSourceReadable();

    bool OnCmdMsg(CCmdMsg& msg) override;

    // ICorlaBufferOwner
    void OnModifiedChanged(bool modified) override;
    void OnBufferLoaded() override;
    bool SaveModifiedBeforeReload() override;
    /// On the monitor thread: posts the report to the UI thread and returns.
    void OnWatchedFileChanged(int flags, const std::string& path) override;

protected:
    void OnSavedUnderNewName(const QString& oldPath) override;

private:
    struct CFileState
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        friend bool operator==(const CFileState&, const CFileState&) = default;
    };
    static CFileState ReadFileState(const QString& path);
    /// A huge text's file changed: true when handled here, false for the usual question.
    bool OnHugeFileChanged(const QString& path, const CFileState& state);
    void FollowGrowthLater();
    void AskAboutLostLines(const QString& path);

    void OnFileCloseAfterSave(); // File > Close: after a running save
    void OnFileSendMail();
    void OnUpdateFileSendMail(CCmdUI& ui);
    void OnUpdateNeedsLoadedText(CCmdUI& ui);
    static std::span<const CCmdEntry<CCorlaDoc>> CommandMap();

    CCorlaTextBuffer m_buffer;
    std::unique_ptr<CDocumentJournal> m_journal; // follows m_buffer's edits
    static void EndOfSaves();

    static inline int s_savesRunning = 0;
    static inline std::vector<std::function<void()>> s_afterSaves;

    bool m_saving = false;
    bool m_closeAfterSave = false;
    bool m_starting = false; // inside StartLoad
    bool m_loadEndPending = false;
    bool m_asking = false;
    bool m_warnedGone = false;
    bool m_toldUnreadable = false; // of a huge text's file that gave a short read
    bool m_growthPosted = false; // a step of a huge file's growth waits in the event loop
    CFileState m_knownState; // the file as this document last loaded or saved it

    std::mutex m_reportLock; // guards m_reportsOpen against the monitor thread
    bool m_reportsOpen = true;
};

} // namespace corla
