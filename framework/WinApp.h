#pragma once

#include "framework/CmdTarget.h"
#include "framework/RecentFileList.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corla {

class CDocument;
class CMDIFrameWnd;
class CMultiDocTemplate;

/// The application object of the framework: the one document template, the main frame, the
/// recent-files list and the commands that belong to no document. One instance per program;
/// UI thread only.
class CWinApp : public CCmdTarget
{
public:
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    /// Registers the template; the application owns it.
    void AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate);
    CMultiDocTemplate* GetDocTemplate() const { return m_template.get(); }

    CMDIFrameWnd* GetMainWnd() const { return m_mainWnd; }
    void SetMainWnd(CMDIFrameWnd* frame);

    /// Reads the recent-files list (`count` entries) and "Settings"/"PreviewPages".
    void LoadStdProfileSettings(int count = 4);
    /// Writes the recent-files list and, when not 0, "PreviewPages".
    void SaveStdProfileSettings();
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    virtual void AddToRecentFileList(const QString& path);
    int PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(int pages) { m_previewPages = pages; }

    /// Opens `path` as a document, or activates its document when it is open already; null
    /// when it could not be opened.
    virtual CDocument* OpenDocumentFile(const QString& path);
    /// Opens each path in turn, in the given order; each open waits until the file work of
    /// the previous one has ended (WaitForFileWork), so that no open is refused for it.
    void OpenDocumentFiles(const QStringList& paths);
    /// Returns when no file work runs that would refuse the next open. The base has none.
    virtual void WaitForFileWork() { }

    /// Asks "Save changes to %1?" for every modified document in order; false when one
    /// question was cancelled (the rest are not asked).
    bool SaveAllModified();
    /// Closes every document without asking.
    void CloseAllDocuments();

    /// The exit path: saves the settings of SaveStdProfileSettings. Returns the exit code.
    virtual int ExitInstance();

    bool OnCmdMsg(CCmdMsg& msg) override;

protected:
    void OnFileNew();
    /// The framework's open: one file, the template's filters.
    void OnFileOpen();
    /// Opens entry `id` once the running file work has ended; an entry whose file cannot be
    /// opened leaves the list.
    void OnOpenRecentFile(int id);
    void OnUpdateRecentFileMenu(CCmdUI& ui);
    void OnAppExit();

private:
    static std::span<const CCmdEntry<CWinApp>> CommandMap();
    static std::span<const CCmdRangeEntry<CWinApp>> RangeMap();

    std::unique_ptr<CMultiDocTemplate> m_template;
    CMDIFrameWnd* m_mainWnd = nullptr;
    CRecentFileList m_recentFiles;
    int m_previewPages = 0;
};

/// The application object, or null before it is constructed.
CWinApp* AfxGetApp();

} // namespace corla
