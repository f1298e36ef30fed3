#include "framework/Document.h"

#include "framework/DocTemplate.h"
#include "framework/MDIChildWnd.h"
#include "framework/Prompts.h"
#include "framework/WinApp.h"
#include "resources/ResourceIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corla {

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

void CDocument::SetTitle(const QString& title)
{
    if (m_title != title) {
        m_title = title;
        emit TitleChanged();
    }
}

void CDocument::SetPathName(const QString& path, bool addToRecent)
{
    const QFileInfo info(path);
    m_pathName = info.absoluteFilePath();
    SetTitle(info.fileName());
    if (addToRecent && AfxGetApp() != nullptr) {
        AfxGetApp()->AddToRecentFileList(m_pathName);
    }
    // SetTitle stays silent when the name is the same, as in a move from /a/x.txt to /b/x.txt, so
    // the new path is announced here. When the name changes too, the signal is sent twice.
    emit TitleChanged();
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (m_modified != modified) {
        m_modified = modified;
        emit TitleChanged();
    }
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        // A folder is no document, and opening a pipe or a device would wait for a writer.
        MessageBoxId(nullptr, IDS_OPEN_FAILED, {}, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The reason (no permission, an input/output error) tells the user what to do.
        const int error = errno;
        const QString name = QDir::toNativeSeparators(path);
        if (error == ENOENT) {
            MessageBoxId(nullptr, IDS_FILE_NOT_EXIST, {name}, MsgButtons::Ok, MsgIcon::Warning);
        } else {
            MessageBoxId(nullptr, IDS_CANNOT_READ,
                {name, QString::fromLocal8Bit(std::strerror(error))}, MsgButtons::Ok,
                MsgIcon::Warning);
        }
        return false;
    }
    ::close(fd);
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const QString& path)
{
    (void)path;
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument()
{
    // The flag is never reset, so a second call, for instance from a frame that closes during this
    // one, does nothing.
    if (m_closing) {
        return;
    }
    m_closing = true;
    // Views go first and at once: they hold the document's contents.
    const std::vector<CMDIChildWnd*> frames = m_frames;
    for (CMDIChildWnd* frame : frames) {
        frame->DestroyView();
        frame->DetachDocument();
    }
    // Detached frames no longer remove themselves from this list, so it is cleared here. Their
    // null document also lets the close calls below pass without a question.
    m_frames.clear();
    for (CMDIChildWnd* frame : frames) {
        frame->close();
    }
    DeleteContents();
    if (m_template != nullptr) {
        m_template->RemoveDocument(this);
    } else {
        deleteLater();
    }
}

bool CDocument::SaveModified()
{
    if (!IsModified()) {
        return true;
    }
    const QString name = m_pathName.isEmpty() ? m_title : QDir::toNativeSeparators(m_pathName);
    switch (
        MessageBoxId(nullptr, IDS_ASK_TO_SAVE, {name}, MsgButtons::YesNoCancel, MsgIcon::Warning)) {
    case MsgAnswer::Yes:
        // A failed or cancelled save counts as a refusal, which keeps the document open instead of
        // losing the changes.
        return DoFileSave();
    case MsgAnswer::No:
        return true;
    default:
        return false;
    }
}

bool CDocument::CanCloseFrame(CMDIChildWnd* frame)
{
    (void)frame;
    return SaveModified();
}

bool CDocument::DoSave(const QString& path, bool replace)
{
    // The copy matters: DoFileSave passes m_pathName by reference, and SetPathName below
    // overwrites it.
    QString newName = path;
    if (newName.isEmpty()) {
        QString proposed = m_pathName;
        if (proposed.isEmpty()) {
            proposed = m_title;
            if (m_template != nullptr && !m_template->DefaultExtension().isEmpty()) {
                // An untitled "Doc1" with the default extension "txt" is proposed as "Doc1.txt".
                proposed = ApplyDefaultExtension(proposed, m_template->DefaultExtension());
            }
        }
        newName = PromptSaveFileName(proposed);
        if (newName.isEmpty()) {
            return false;
        }
    }
    // Made absolute before writing, so the file written and the path taken afterwards are the
    // same.
    newName = QFileInfo(newName).absoluteFilePath();
    if (!OnSaveDocument(newName)) {
        return false;
    }
    if (replace) {
        const QString oldPath = m_pathName;
        SetPathName(newName);
        // The first save of an untitled document counts as a new name too, with an empty old path.
        if (oldPath != m_pathName) {
            OnSavedUnderNewName(oldPath);
        }
    }
    return true;
}

bool CDocument::DoFileSave()
{
    return DoSave(m_pathName);
}

void CDocument::AddFrame(CMDIChildWnd* frame)
{
    // RequestClose reads the length of this list to recognise the last frame, so a frame must not
    // be listed twice.
    if (std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end()) {
        m_frames.push_back(frame);
    }
}

void CDocument::RemoveFrame(CMDIChildWnd* frame)
{
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
}

void CDocument::OnFileClose()
{
    if (!SaveModified()) {
        return;
    }
    OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(QString());
}

QString CDocument::PromptSaveFileName(const QString& proposed)
{
    CFileDialogRequest request;
    request.title = ResourceText(IDS_SAVE_AS_TITLE);
    request.initialPath = proposed;
    if (m_template != nullptr) {
        request.filters = m_template->FileDialogFilters();
        request.defaultSuffix = m_template->DefaultExtension();
    }
    QString chosen = UserPrompts().GetSaveFileName(nullptr, request);
    if (!chosen.isEmpty() && !request.defaultSuffix.isEmpty()) {
        chosen = ApplyDefaultExtension(chosen, request.defaultSuffix);
    }
    return chosen;
}

std::span<const CCmdEntry<CDocument>> CDocument::CommandMap()
{
    static const CCmdEntry<CDocument> map[] = {
        {ID_FILE_CLOSE, &CDocument::OnFileClose, nullptr},
        {ID_FILE_SAVE, &CDocument::OnFileSave, nullptr},
        {ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs, nullptr},
    };
    return map;
}

bool CDocument::OnCmdMsg(CCmdMsg& msg)
{
    // The document's own commands are tried first; what they do not handle goes to the base class.
    return RouteCmdMsg(*this, CommandMap(), msg) || CCmdTarget::OnCmdMsg(msg);
}

} // namespace corla
