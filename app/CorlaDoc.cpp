#include "app/CorlaDoc.h"

#include "app/Recovery.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Prompts.h"
#include "framework/UiDispatcher.h"
#include "framework/WinApp.h"
#include "resources/ResourceIds.h"
#include "text/ChangeMonitor.h"
#include "text/HugeSource.h"
#include "text/LineReader.h"
#include "text/LoadSaveSettings.h"
#include "view/ViewSearchTarget.h"
#include "view/ViewSettings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>
#include <random>
#include <unistd.h>
#include <utility>

namespace corla {

namespace {

constexpr int kGrowthRetryMs = 250; // a held text's growth is looked at again after this

std::string FileName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

CMDIFrameWnd* MainFrame()
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->GetMainWnd() : nullptr;
}

bool SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QFileInfo left(a);
    const QFileInfo right(b);
    return left.absoluteFilePath() == right.absoluteFilePath()
        || (!left.canonicalFilePath().isEmpty()
            && left.canonicalFilePath() == right.canonicalFilePath());
}

int g_openCodePage = 0;

/// A journal name no other document of any instance takes: the process, a count and chance.
std::string JournalName()
{
    static int count = 0;
    static std::mt19937 chance {std::random_device {}()};
    char name[64];
    std::snprintf(name, sizeof name, "%d-%d-%08x", static_cast<int>(::getpid()), ++count,
        static_cast<unsigned>(chance()));
    return name;
}

} // namespace

CCodePageForOpen::CCodePageForOpen(int codePage)
    : m_previous(g_openCodePage)
{
    g_openCodePage = codePage;
}

CCodePageForOpen::~CCodePageForOpen()
{
    g_openCodePage = m_previous;
}

int CCodePageForOpen::Current()
{
    return g_openCodePage;
}

CCorlaDoc::CCorlaDoc()
{
    m_buffer.SetOwner(this);
    m_buffer.SetUiDispatcher(&UiDispatcher());
    m_buffer.SetProgressSink(&ProgressSink());
    m_buffer.SetMessageSink(&FileMessageSink());
    if (!DocumentJournalFolder().empty()) {
        QPointer<CCorlaDoc> document(this);
        m_journal = std::make_unique<CDocumentJournal>(m_buffer, DocumentJournalFolder(),
            JournalName(), CJournalLimits {}, [document](const CJournalWriterResult& result) {
                // On the writer's thread: the user hears of it once, from the UI thread.
                const QString reason = QString::fromLocal8Bit(std::strerror(result.error));
                UiDispatcher().PostToUiThread([document, reason] {
                    if (document != nullptr) {
                        MessageBoxId(nullptr, IDS_JOURNAL_FAILED, {document->GetTitle(), reason},
                            MsgButtons::Ok, MsgIcon::Warning);
                    }
                });
            });
        m_buffer.SetEditSink(m_journal.get());
    }
}

CCorlaDoc::~CCorlaDoc()
{
    {
        std::lock_guard guard(m_reportLock);
        m_reportsOpen = false;
    }
    m_buffer.StopMonitor();
    // The text goes, and its journal with it: a document is destroyed only after the user
    // saved it or gave up its changes.
    m_buffer.FreeAll();
    m_buffer.SetEditSink(nullptr);
    m_journal.reset();
    m_buffer.SetOwner(nullptr);
}

bool CCorlaDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) {
        return false;
    }
    m_buffer.InitNew(kLineEndDos);
    if (m_journal != nullptr) {
        m_journal->SetOrigin({}, GetTitle().toStdString(), {});
    }
    return true;
}

bool CCorlaDoc::OnOpenDocument(const QString& path)
{
    if (!CDocument::OnOpenDocument(path)) {
        return false;
    }
    CMDIFrameWnd* frame = MainFrame();
    QString previous;
    if (frame != nullptr) {
        previous = frame->GetPaneText(ID_INDICATOR_POSITION);
        frame->SetPaneText(ID_INDICATOR_POSITION,
            FormatText(ResourceText(IDS_WORKING_FILE), {QDir::toNativeSeparators(path)}));
    }
    // The file as it is being read: a change report handled before the load's end arrives
    // compares with this.
    m_knownState = ReadFileState(path);
    m_warnedGone = false;
    if (const int codePage = CCodePageForOpen::Current(); codePage != 0) {
        // The load takes the default code page when detection is off.
        CLoadSaveSettings settings = m_buffer.GetLoadSaveSettings();
        settings.autodetectCodePage = false;
        m_buffer.SetLoadSaveSettings(settings);
        CBufferTuning tuning = m_buffer.GetTuning();
        tuning.defaultCodePage = codePage;
        m_buffer.SetTuning(tuning);
    }
    // The loader measures the lines with the tabs of the views (the one "TabSize" of every
    // view) from its first block on; the views come only after the open.
    m_buffer.SetLoadMeasureTab(ReadViewSettings().tabSize);
    m_starting = true;
    m_loadEndPending = true; // a load on this thread ends inside StartLoad and clears it
    const bool started = m_buffer.StartLoad(FileName(path), kLineEndDetect);
    m_starting = false;
    if (!started) {
        // Refused because another load runs, or the file could not be opened (its end told
        // the user). Nothing is being worked on after all.
        m_loadEndPending = false;
        if (frame != nullptr) {
            frame->SetPaneText(ID_INDICATOR_POSITION, previous);
        }
        return false;
    }
    return true;
}

bool CCorlaDoc::OnSaveDocument(const QString& path)
{
    if (m_saving) {
        return false; // Save and Save As are off meanwhile; a second save waits for nothing
    }
    if (m_buffer.IsLoading()) {
        MessageBoxId(nullptr, IDS_SAVE_WHILE_LOADING, {QDir::toNativeSeparators(path)},
            MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    CMDIFrameWnd* frame = MainFrame();
    bool paneShown = false;
    if (frame != nullptr) {
        frame->SetPaneText(ID_INDICATOR_POSITION,
            FormatText(ResourceText(IDS_WORKING_FILE), {QDir::toNativeSeparators(path)}));
        // While a load of another document shows the pane, the save shares it: asking for a
        // second one would fail with an error, and removing it would take it from the load.
        if (!frame->HasPane(ID_INDICATOR_PROGRESS)) {
            paneShown = frame->OnProgressPane(true) != 0;
        }
    }
    m_saving = true;
    bool saved = false;
    bool finished = false;
    QEventLoop loop;
    if (m_buffer.StartSave(FileName(path), true, [&](bool ok) {
            saved = ok;
            finished = true;
            loop.quit();
        })) {
        // A huge text is written on the buffer's worker: the window goes on (moving, scrolling,
        // selecting, copying) while the text refuses changes; closing waits for the end.
        ++s_savesRunning;
        while (!finished) {
            loop.exec();
            if (!finished) {
                m_buffer.WaitForSave(); // the application quits: the save ends here
            }
        }
        --s_savesRunning;
    } else {
        saved = m_buffer.SaveToFile(FileName(path), -1, true);
    }
    m_saving = false;
    if (paneShown && frame != nullptr) {
        frame->OnProgressPane(false);
    }
    if (std::exchange(m_closeAfterSave, false)) {
        QPointer<CCorlaDoc> document(this);
        UiDispatcher().PostToUiThread([document] {
            if (document != nullptr && !document->IsClosing()) {
                document->OnFileClose();
            }
        });
    }
    if (s_savesRunning == 0) {
        EndOfSaves();
    }
    if (saved) {
        m_knownState = ReadFileState(path);
        m_warnedGone = false;
    }
    return saved;
}

bool CCorlaDoc::CanCloseFrame(CMDIChildWnd* frame)
{
    if (m_saving) {
        m_closeAfterSave = true;
        return false;
    }
    return CDocument::CanCloseFrame(frame);
}

bool CCorlaDoc::SaveModified()
{
    return !m_saving && CDocument::SaveModified();
}

void CCorlaDoc::OnFileCloseAfterSave()
{
    if (m_saving) {
        m_closeAfterSave = true;
        return;
    }
    OnFileClose();
}

void CCorlaDoc::AfterSaves(std::function<void()> work)
{
    s_afterSaves.push_back(std::move(work));
    if (s_savesRunning == 0) {
        EndOfSaves();
    }
}

void CCorlaDoc::EndOfSaves()
{
    for (std::function<void()>& work : std::exchange(s_afterSaves, {})) {
        UiDispatcher().PostToUiThread(std::move(work));
    }
}

void CCorlaDoc::DeleteContents()
{
    CDocument::DeleteContents();
    m_buffer.FreeAll();
    m_loadEndPending = false; // a stopped load delivers nothing more
}

void CCorlaDoc::OnSavedUnderNewName(const QString& oldPath)
{
    (void)oldPath;
    // The views choose their syntax scheme again by the new name.
    m_buffer.NotifyViews(nullptr, nullptr, UpdateFlags::DocumentName, -1);
}

CCorlaDoc::CFileState CCorlaDoc::ReadFileState(const QString& path)
{
    CFileState state;
    const QFileInfo info(path);
    if (info.exists()) {
        state.exists = true;
        state.size = info.size();
        state.modified = info.lastModified();
    }
    return state;
}

void CCorlaDoc::OnModifiedChanged(bool modified)
{
    SetModifiedFlag(modified);
}

void CCorlaDoc::OnBufferLoaded()
{
    m_loadEndPending = false;
    // The panes and buttons show the end at once, not at the next tick of the idle timer.
    if (CMDIFrameWnd* frame = MainFrame(); frame != nullptr) {
        frame->ScheduleIdleUpdate();
    }
    // Before the open has taken its path, the buffer's path is the one being loaded.
    m_knownState = ReadFileState(GetPathName().isEmpty() || m_starting
            ? QFile::decodeName(QByteArray::fromStdString(m_buffer.GetFilePath()))
            : GetPathName());
    if (m_journal != nullptr && !m_buffer.LoadFailed()) {
        // The file as this load read it; edits from here on apply to it.
        const std::string& path = m_buffer.GetFilePath();
        m_journal->SetOrigin(path, {}, StatIdentity(path));
    }
    m_warnedGone = false;
    m_toldUnreadable = false;
    if (m_buffer.LoadFailed() || m_buffer.LoadCutLines()) {
        // Shown from the event loop: the end may arrive inside the open or the loader, which
        // a message box's own event loop must not re-enter (closing this document, say). A
        // text cut short stays, read-only.
        const QString name = QDir::toNativeSeparators(
            QFile::decodeName(QByteArray::fromStdString(m_buffer.GetFilePath())));
        const int error = m_buffer.GetLoadError();
        const QString reason =
            error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
        int id = IDS_OPEN_FAILED;
        QStringList list;
        switch (m_buffer.GetLoadResult()) {
        case LoadResult::TooManyLines:
            id = IDS_TOO_MANY_LINES;
            list = {name, QString::number(m_buffer.GetLineCount())};
            break;
        case LoadResult::ReadFailed:
            id = error != 0 ? IDS_READ_FAILED : IDS_OPEN_FAILED;
            list = {name, reason};
            break;
        case LoadResult::OpenFailed:
            id = error != 0 ? IDS_CANNOT_READ : IDS_OPEN_FAILED;
            list = {name, reason};
            break;
        case LoadResult::Complete:
            id = IDS_LINES_CUT;
            list = {name,
                QString::number(
                    m_buffer.IsHuge() ? CHugeSource::kMaxLine : CLineReader::kMaxLineBytes)};
            break;
        default:
            break;
        }
        const MsgIcon icon = id == IDS_LINES_CUT ? MsgIcon::Information : MsgIcon::Warning;
        UiDispatcher().PostToUiThread([id, list, icon] {
            MessageBoxId(nullptr, id, {list.value(0), list.value(1)}, MsgButtons::Ok, icon);
        });
    }
}

void CCorlaDoc::CheckSourceReadable()
{
    if (m_toldUnreadable || m_asking || !m_buffer.SourceUnreadable()) {
        return;
    }
    m_toldUnreadable = true;
    const QString name = QDir::toNativeSeparators(
        QFile::decodeName(QByteArray::fromStdString(m_buffer.GetFilePath())));
    UiDispatcher().PostToUiThread([name] {
        MessageBoxId(nullptr, IDS_FILE_UNREADABLE, {name}, MsgButtons::Ok, MsgIcon::Warning);
    });
}

bool CCorlaDoc::SaveModifiedBeforeReload()
{
    return SaveModified();
}

void CCorlaDoc::OnWatchedFileChanged(int flags, const std::string& path)
{
    std::lock_guard guard(m_reportLock);
    if (!m_reportsOpen) {
        return;
    }
    QPointer<CCorlaDoc> document(this);
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    UiDispatcher().PostToUiThread([document, flags, name] {
        if (document != nullptr) {
            document->OnFileChanged(flags, name);
        }
    });
}

void CCorlaDoc::OnFileChanged(int flags, const QString& path)
{
    if (m_saving || m_asking || m_buffer.IsLoading() || IsClosing()
        || !SamePath(path, GetPathName())) {
        return;
    }
    if (CViewSearchTarget::SlicesRunning()) {
        // A Replace All or Mark All between its slices: the question waits for its end.
        QTimer::singleShot(
            kGrowthRetryMs, this, [this, flags, path] { OnFileChanged(flags, path); });
        return;
    }
    const CFileState state = ReadFileState(path);
    if ((flags & CChangeMonitor::kGone) != 0 || !state.exists) {
        if (state.exists || m_warnedGone) {
            return; // back already (replaced by a rename), or the user knows
        }
        m_warnedGone = true;
        m_knownState = state;
        m_asking = true;
        MessageBoxId(nullptr, IDS_FILE_DELETED_OUTSIDE, {QDir::toNativeSeparators(path)},
            MsgButtons::Ok, MsgIcon::Warning);
        m_asking = false;
        return;
    }
    if (m_buffer.IsHuge() && OnHugeFileChanged(path, state)) {
        return;
    }
    if ((flags & (CChangeMonitor::kResized | CChangeMonitor::kNewer)) == 0
        || state == m_knownState) {
        // The monitor also reports files whose folder saw an unrelated change.
        return;
    }
    m_knownState = state;
    m_warnedGone = false;
    m_asking = true;
    const MsgAnswer answer = MessageBoxId(nullptr, IDS_FILE_CHANGED_OUTSIDE,
        {QDir::toNativeSeparators(path)}, MsgButtons::YesNo, MsgIcon::Question);
    m_asking = false;
    if (answer == MsgAnswer::Yes) {
        m_buffer.Reload();
    }
}

bool CCorlaDoc::OnHugeFileChanged(const QString& path, const CFileState& state)
{
    switch (m_buffer.CheckHugeFile()) {
    case CCorlaTextBuffer::HugeFileChange::Grown:
        // A log being written: its new lines follow, edited or not (the runs of the part
        // read stay valid), unless the growth continues a line this text has changed.
        if (m_buffer.FollowGrowth() == CCorlaTextBuffer::GrowthStep::Refused) {
            return false;
        }
        m_knownState = state;
        FollowGrowthLater();
        return true;
    case CCorlaTextBuffer::HugeFileChange::Lost:
        if (!IsModified()) {
            return false; // the usual question whether to read it again
        }
        if (state != m_knownState) {
            m_knownState = state;
            AskAboutLostLines(path);
        }
        return true;
    case CCorlaTextBuffer::HugeFileChange::None:
        break;
    }
    return false;
}

void CCorlaDoc::FollowGrowthLater()
{
    if (m_growthPosted) {
        return;
    }
    m_growthPosted = true;
    QPointer<CCorlaDoc> document(this);
    UiDispatcher().PostToUiThread([document] {
        if (document == nullptr) {
            return;
        }
        document->m_growthPosted = false;
        if (document->IsClosing()) {
            return;
        }
        // One step at a time, so that keys and repaints come in between.
        const CCorlaTextBuffer::GrowthStep step = document->m_buffer.FollowGrowth();
        if (step == CCorlaTextBuffer::GrowthStep::More) {
            document->FollowGrowthLater();
        } else if (step == CCorlaTextBuffer::GrowthStep::Busy) {
            // A search or a save holds the text: the growth waits for its end.
            document->m_growthPosted = true;
            QTimer::singleShot(kGrowthRetryMs, document, [document] {
                if (document != nullptr) {
                    document->m_growthPosted = false;
                    document->FollowGrowthLater();
                }
            });
        }
    });
}

void CCorlaDoc::AskAboutLostLines(const QString& path)
{
    m_asking = true;
    const MsgAnswer answer = MessageBoxId(nullptr, IDS_HUGE_FILE_LOST_EDITED,
        {QDir::toNativeSeparators(path)}, MsgButtons::YesNoCancel, MsgIcon::Warning);
    m_asking = false;
    if (answer == MsgAnswer::Cancel) {
        return; // the text stays as it is: edited lines kept, the others empty
    }
    if (answer == MsgAnswer::Yes) {
        const QFileInfo info(path);
        const QString proposed = info.dir().filePath(info.completeBaseName() + "-edited"
            + (info.suffix().isEmpty() ? QString() : "." + info.suffix()));
        m_asking = true;
        const QString target = PromptSaveFileName(proposed);
        m_asking = false;
        if (target.isEmpty() || !m_buffer.SaveOwnedLines(FileName(target))) {
            return; // nothing was saved: the edited lines stay here
        }
    }
    m_buffer.SetModified(false); // asked already: the reload asks nothing more
    m_buffer.Reload();
}

void CCorlaDoc::OnFileSendMail()
{
    if (IsModified() && !DoFileSave()) {
        return;
    }
    if (GetPathName().isEmpty()) {
        return;
    }
    if (!QProcess::startDetached(
            QStringLiteral("xdg-email"), {QStringLiteral("--attach"), GetPathName()})) {
        MessageBoxId(nullptr, IDS_OPEN_FAILED, {}, MsgButtons::Ok, MsgIcon::Warning);
    }
}

void CCorlaDoc::OnUpdateFileSendMail(CCmdUI& ui)
{
    ui.Enable(!m_buffer.IsLoading() && (!GetPathName().isEmpty() || IsModified())
        && !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty());
}

void CCorlaDoc::OnUpdateNeedsLoadedText(CCmdUI& ui)
{
    ui.Enable(!m_buffer.IsLoading() && !m_saving);
}

std::span<const CCmdEntry<CCorlaDoc>> CCorlaDoc::CommandMap()
{
    static const CCmdEntry<CCorlaDoc> map[] = {
        {ID_FILE_CLOSE, &CCorlaDoc::OnFileCloseAfterSave, nullptr},
        {ID_FILE_SEND_MAIL, &CCorlaDoc::OnFileSendMail, &CCorlaDoc::OnUpdateFileSendMail},
        {ID_FILE_SAVE, nullptr, &CCorlaDoc::OnUpdateNeedsLoadedText},
        {ID_FILE_SAVE_AS, nullptr, &CCorlaDoc::OnUpdateNeedsLoadedText},
    };
    return map;
}

bool CCorlaDoc::OnCmdMsg(CCmdMsg& msg)
{
    return RouteCmdMsg(*this, CommandMap(), msg) || CDocument::OnCmdMsg(msg);
}

} // namespace corla
