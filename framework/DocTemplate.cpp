#include "framework/DocTemplate.h"

#include "framework/Document.h"
#include "framework/MDIChildWnd.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Prompts.h"
#include "resources/ResourceIds.h"

#include <QFileInfo>

#include <algorithm>

namespace corla {

QString DocStringField(const QString& description, DocStringIndex index)
{
    // Empty fields are kept, so that later ones do not shift: in "A\n\nC" the field at 1 is empty
    // and "C" stays at 2.
    const QStringList fields = description.split(u'\n');
    const auto at = static_cast<qsizetype>(index);
    return at < fields.size() ? fields[at] : QString();
}

QStringList FilterPatterns(const QString& extensionList)
{
    QStringList patterns;
    for (const QString& entry : extensionList.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) {
            patterns.append(u'*' + trimmed);
        }
    }
    return patterns;
}

QString ApplyDefaultExtension(const QString& path, const QString& defaultExtension)
{
    // Only the last path part is searched for a dot. "/tmp/a.b/notes" with "txt" has its last
    // slash at 8, leaving "notes", and becomes "/tmp/a.b/notes.txt". Without a slash the result is
    // -1 and the whole path is the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (defaultExtension.isEmpty() || name.isEmpty() || name.contains(u'.')) {
        return path;
    }
    return path + u'.' + defaultExtension;
}

CMultiDocTemplate::CMultiDocTemplate(
    int resourceId, DocumentFactory makeDocument, FrameFactory makeFrame, ViewFactory makeView)
    : m_resourceId(resourceId)
    , m_makeDocument(std::move(makeDocument))
    , m_makeFrame(std::move(makeFrame))
    , m_makeView(std::move(makeView))
{ }

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Frames are gone by now (they belong to the main frame); what is left are documents.
    const std::vector<CDocument*> documents = m_documents;
    // The list is emptied and each back pointer cleared before the delete, so a document being
    // destroyed can no longer reach this template.
    m_documents.clear();
    for (CDocument* document : documents) {
        document->m_template = nullptr;
        delete document;
    }
}

QString CMultiDocTemplate::GetDocString(DocStringIndex index) const
{
    return DocStringField(ResourceText(m_resourceId), index);
}

QStringList CMultiDocTemplate::FileDialogFilters() const
{
    QStringList filters;
    const QStringList patterns = FilterPatterns(GetDocString(DocStringIndex::FilterExt));
    const QString name = GetDocString(DocStringIndex::FilterName);
    if (!patterns.isEmpty() && !name.isEmpty()) {
        filters.append(name + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    // "*.*" would hide every file without a dot on this system.
    QString all = ResourceText(IDS_ALL_FILES_FILTER);
    all.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
    if (!all.isEmpty()) {
        filters.append(all);
    }
    return filters;
}

QString CMultiDocTemplate::DefaultExtension() const
{
    const QStringList patterns = FilterPatterns(GetDocString(DocStringIndex::FilterExt));
    if (patterns.isEmpty()) {
        return {};
    }
    QString first = patterns.front().mid(2); // "*.txt" -> "txt"
    // An entry that is not one plain extension gives no default: ".csx,.dic" arrives here as
    // "csx,.dic", and ".*" as "*".
    return first.contains(u',') || first.contains(u'*') ? QString() : first;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path)
{
    if (!m_makeDocument || !m_makeFrame || m_mainFrame == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CDocument> owned = m_makeDocument();
    if (!owned) {
        return nullptr;
    }
    CDocument* document = owned.release();
    document->m_template = this;
    m_documents.push_back(document);

    CMDIChildWnd* frame = nullptr;
    if (path.isEmpty()) {
        frame = CreateNewFrame(*document);
        if (frame == nullptr) {
            DestroyFailedDocument(document, nullptr);
            return nullptr;
        }
        // The number is taken before the document is made, so it is never given twice.
        ++m_untitledCount;
        document->SetTitle(
            GetDocString(DocStringIndex::DocName) + QString::number(m_untitledCount));
        if (!document->OnNewDocument()) {
            DestroyFailedDocument(document, frame);
            return nullptr;
        }
    } else {
        // The file is opened first: its load runs while the frame and view are made, and a
        // file that cannot be opened makes none.
        if (!document->OnOpenDocument(path)) {
            DestroyFailedDocument(document, nullptr);
            return nullptr;
        }
        document->SetPathName(path);
        frame = CreateNewFrame(*document);
        if (frame == nullptr) {
            DestroyFailedDocument(document, nullptr);
            return nullptr;
        }
    }
    frame->OnUpdateFrameTitle();
    frame->ActivateFrame(-1);
    return document;
}

CDocument* CMultiDocTemplate::FindDocument(const QString& path) const
{
    const QFileInfo wanted(path);
    const QString wantedCanonical = wanted.canonicalFilePath();
    const QString wantedAbsolute = wanted.absoluteFilePath();
    for (CDocument* document : m_documents) {
        // Untitled documents have no file to match, and a closing one is about to be destroyed, so
        // neither may be returned.
        if (document->GetPathName().isEmpty() || document->IsClosing()) {
            continue;
        }
        const QFileInfo info(document->GetPathName());
        const QString canonical = info.canonicalFilePath();
        // A missing file has an empty canonical path, so without the first test two different
        // missing files would match. The absolute path still finds a document whose file was
        // deleted after it was opened.
        if ((!canonical.isEmpty() && canonical == wantedCanonical)
            || info.absoluteFilePath() == wantedAbsolute) {
            return document;
        }
    }
    return nullptr;
}

void CMultiDocTemplate::RemoveDocument(CDocument* document)
{
    const auto it = std::find(m_documents.begin(), m_documents.end(), document);
    if (it == m_documents.end()) {
        return;
    }
    m_documents.erase(it);
    document->m_template = nullptr;
    // The deletion is deferred because OnCloseDocument calls this from inside the document itself.
    document->deleteLater();
}

CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument& document)
{
    CMDIChildWnd* frame = m_makeFrame();
    if (frame == nullptr) {
        return nullptr;
    }
    // The frame joins the MDI area before the view is made, so the view factory gets a parent that
    // is already in place.
    m_mainFrame->AddChildFrame(frame);
    CViewParts view;
    if (m_makeView) {
        view = m_makeView(document, frame);
    }
    frame->Attach(&document, view);
    return frame;
}

void CMultiDocTemplate::DestroyFailedDocument(CDocument* document, CMDIChildWnd* frame)
{
    if (frame != nullptr) {
        frame->DestroyView();
        // Detaching before close makes RequestClose agree at once, without a save question or a
        // second close of the document. A detached frame no longer unregisters itself, hence the
        // explicit RemoveFrame.
        frame->DetachDocument();
        document->RemoveFrame(frame);
        frame->close();
    }
    document->DeleteContents();
    RemoveDocument(document);
}

} // namespace corla
