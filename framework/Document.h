#pragma once

#include "framework/CmdTarget.h"

#include <QObject>
#include <QString>

#include <span>
#include <vector>

namespace corla {

class CMDIChildWnd;
class CMultiDocTemplate;

/// A document of the framework: its title, path and modified flag, its frames (one view each)
/// and its part of the life cycle: new, open, save, close. Derived documents override the
/// virtuals below. Created and destroyed by its template; UI thread only.
class CDocument : public QObject, public CCmdTarget
{
    Q_OBJECT

public:
    CDocument();
    ~CDocument() override;

    const QString& GetTitle() const { return m_title; }
    virtual void SetTitle(const QString& title);
    /// The full path, empty while untitled.
    const QString& GetPathName() const { return m_pathName; }
    /// Takes `path` as the document's file: the title becomes its file name and, with
    /// `addToRecent`, the path joins the recent-files list.
    virtual void SetPathName(const QString& path, bool addToRecent = true);

    bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified = true);

    CMultiDocTemplate* GetDocTemplate() const { return m_template; }

    /// An empty new document: DeleteContents, then not modified. False fails the creation.
    virtual bool OnNewDocument();
    /// Opens `path`: a file that cannot be opened for reading, and anything but a plain file
    /// (a folder, a pipe, a device), gets its message and false; otherwise DeleteContents and
    /// not modified. Derived documents read their contents.
    virtual bool OnOpenDocument(const QString& path);
    /// Writes the contents to `path`; true on success. The base writes nothing.
    virtual bool OnSaveDocument(const QString& path);
    /// Frees the contents.
    virtual void DeleteContents() { }
    /// Closes every frame of the document, frees its contents and has the template destroy
    /// it (deferred: the object stays valid until control returns to the event loop).
    virtual void OnCloseDocument();

    /// Asks "Save changes to %1?" for a modified document. Yes saves (a failed or cancelled
    /// save gives false), No gives true, Cancel gives false. Unmodified: true at once.
    virtual bool SaveModified();
    /// Called before the last frame of the document closes: SaveModified.
    virtual bool CanCloseFrame(CMDIChildWnd* frame);

    /// Saves to `path`; an empty `path` asks for a name (Save As). With `replace` the document
    /// takes the new name after a successful save. False when cancelled or failed; then the
    /// document keeps its name and modified flag.
    bool DoSave(const QString& path, bool replace = true);
    /// Save under the document's own name, or Save As while untitled.
    bool DoFileSave();

    std::span<CMDIChildWnd* const> Frames() const { return m_frames; }
    void AddFrame(CMDIChildWnd* frame);
    void RemoveFrame(CMDIChildWnd* frame);
    /// True from the start of OnCloseDocument on.
    bool IsClosing() const { return m_closing; }

    bool OnCmdMsg(CCmdMsg& msg) override;

signals:
    /// The title, path or modified flag changed.
    void TitleChanged();

protected:
    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();
    /// After a successful Save As that changed the path; the path is already the new one.
    virtual void OnSavedUnderNewName(const QString& oldPath) { (void)oldPath; }
    /// The Save As dialog with the template's filters and default extension; empty when
    /// cancelled.
    virtual QString PromptSaveFileName(const QString& proposed);

private:
    friend class CMultiDocTemplate;

    static std::span<const CCmdEntry<CDocument>> CommandMap();

    QString m_title;
    QString m_pathName;
    bool m_modified = false;
    bool m_closing = false;
    CMultiDocTemplate* m_template = nullptr;
    std::vector<CMDIChildWnd*> m_frames;
};

} // namespace corla
