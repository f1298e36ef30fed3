/*
 * Holds the application object and its document-level operations: opening, saving, closing and the
 * recent-files commands. Commands enter through OnCmdMsg, are matched against two static tables
 * and end in the handlers, which pass the work on to the one document template. Settings are
 * loaded by LoadStdProfileSettings and written back by ExitInstance. The template and the main
 * frame may be set in either order, and without a template the document operations do nothing.
 */
#include "framework/WinApp.h"

#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/MDIChildWnd.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Prompts.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

#include <QFileInfo>

#include <vector>

namespace corla {

namespace {

CWinApp* g_app = nullptr;

} // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // The template goes first, while AfxGetApp still returns this object and the other members
    // still exist.
    m_template.reset();
    if (g_app == this) {
        g_app = nullptr;
    }
}

void CWinApp::AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate)
{
    m_template = std::move(docTemplate);
    if (m_template != nullptr) {
        // Hands over the frame known so far, which may be null; SetMainWnd passes a later one on.
        m_template->SetMainFrame(m_mainWnd);
    }
}

void CWinApp::SetMainWnd(CMDIFrameWnd* frame)
{
    m_mainWnd = frame;
    if (m_template != nullptr) {
        m_template->SetMainFrame(frame);
    }
}

void CWinApp::LoadStdProfileSettings(int count)
{
    m_recentFiles = CRecentFileList(count);
    m_recentFiles.ReadList();
    m_previewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings()
{
    m_recentFiles.WriteList();
    if (m_previewPages != 0) {
        WriteProfileInt("Settings", "PreviewPages", m_previewPages);
    }
}

void CWinApp::AddToRecentFileList(const QString& path)
{
    // Made absolute, so that the entry does not depend on the current directory of a later run.
    m_recentFiles.Add(QFileInfo(path).absoluteFilePath());
}

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    // An empty path is refused here because the template takes it as a request for a new document,
    // as OnFileNew uses it.
    if (m_template == nullptr || path.isEmpty()) {
        return nullptr;
    }
    if (CDocument* open = m_template->FindDocument(path)) {
        // A document without a frame is still returned, only without activating anything.
        if (!open->Frames().empty()) {
            open->Frames().front()->ActivateFrame(-1);
        }
        return open;
    }
    return m_template->OpenDocumentFile(QFileInfo(path).absoluteFilePath());
}

void CWinApp::OpenDocumentFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        WaitForFileWork();
        // The result is not looked at, so a path that fails to open does not stop the ones after
        // it.
        OpenDocumentFile(path);
    }
}

bool CWinApp::SaveAllModified()
{
    if (m_template == nullptr) {
        return true;
    }
    // The loop runs over a copy, since saving or closing can change the template's own list and
    // invalidate its iterators.
    const std::vector<CDocument*> documents(
        m_template->Documents().begin(), m_template->Documents().end());
    for (CDocument* document : documents) {
        if (!document->SaveModified()) {
            return false;
        }
    }
    return true;
}

void CWinApp::CloseAllDocuments()
{
    if (m_template == nullptr) {
        return;
    }
    const std::vector<CDocument*> documents(
        m_template->Documents().begin(), m_template->Documents().end());
    for (CDocument* document : documents) {
        // Nothing is asked here, so a caller that wants to keep changes has to get true from
        // SaveAllModified first.
        document->OnCloseDocument();
    }
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return 0;
}

void CWinApp::OnFileNew()
{
    if (m_template != nullptr) {
        m_template->OpenDocumentFile(QString());
    }
}

void CWinApp::OnFileOpen()
{
    if (m_template == nullptr) {
        return;
    }
    CFileDialogRequest request;
    request.title = ResourceText(IDS_OPEN_TITLE);
    request.filters = m_template->FileDialogFilters();
    const QStringList files = UserPrompts().GetOpenFileNames(m_mainWnd, request);
    // An empty list means that no file was chosen. Of several, only the first is opened.
    if (!files.isEmpty()) {
        OpenDocumentFile(files.front());
    }
}

void CWinApp::OnOpenRecentFile(int id)
{
    const int index = id - ID_FILE_MRU_FILE1;
    // The ids count up from the first entry: ID_FILE_MRU_FILE1 + 2 gives index 2. The path is
    // copied because the list can change during the wait and the open below.
    const QString path = m_recentFiles.At(index);
    if (path.isEmpty()) {
        return;
    }
    // A load of another file would refuse this open, and the entry would go for nothing.
    WaitForFileWork();
    if (OpenDocumentFile(path) == nullptr) {
        // The entry may have moved while the open ran; remove it by its path.
        const int now = static_cast<int>(m_recentFiles.Paths().indexOf(path));
        m_recentFiles.Remove(now);
    }
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI& ui)
{
    // With two recent files, indexes 0 and 1 are enabled and 2 and 3 are disabled.
    ui.Enable(ui.Id() - ID_FILE_MRU_FILE1 < m_recentFiles.Count());
}

void CWinApp::OnAppExit()
{
    if (m_mainWnd != nullptr) {
        m_mainWnd->close();
    }
}

std::span<const CCmdEntry<CWinApp>> CWinApp::CommandMap()
{
    static const CCmdEntry<CWinApp> map[] = {
        {ID_FILE_NEW, &CWinApp::OnFileNew, nullptr},
        {ID_FILE_OPEN, &CWinApp::OnFileOpen, nullptr},
        {ID_APP_EXIT, &CWinApp::OnAppExit, nullptr},
    };
    return map;
}

std::span<const CCmdRangeEntry<CWinApp>> CWinApp::RangeMap()
{
    static const CCmdRangeEntry<CWinApp> map[] = {
        {ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, &CWinApp::OnOpenRecentFile,
            &CWinApp::OnUpdateRecentFileMenu},
    };
    return map;
}

bool CWinApp::OnCmdMsg(CCmdMsg& msg)
{
    // The order is the priority: a later step is tried only when the ones before it returned
    // false.
    return RouteCmdMsg(*this, CommandMap(), msg) || RouteCmdMsg(*this, RangeMap(), msg)
        || CCmdTarget::OnCmdMsg(msg);
}

} // namespace corla
