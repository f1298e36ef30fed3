#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace corla {

class CCmdTarget;
class CDocument;
class CMDIChildWnd;
class CMDIFrameWnd;

/// A view as the framework sees it: the widget shown in the frame and the command target that
/// heads the routing chain (usually the same object). The widget belongs to its frame.
struct CViewParts
{
    QWidget* widget = nullptr;
    CCmdTarget* target = nullptr;
};

/// The fields of a template's description string, in their order.
enum class DocStringIndex
{
    WindowTitle = 0,
    DocName = 1,
    FileNewName = 2,
    FilterName = 3,
    FilterExt = 4,
    RegFileTypeId = 5,
    RegFileTypeName = 6,
};

/// Field `index` of a newline-separated description string; empty when missing.
QString DocStringField(const QString& description, DocStringIndex index);

/// The file patterns of an extension list: every entry between ";" with "*" put in front
/// (".csx,.dic" stays one entry: "*.csx,.dic"); empty entries are skipped.
QStringList FilterPatterns(const QString& extensionList);

/// The extension of a typed file name, or `defaultExtension` added with a dot when the name
/// (after its last "/") has none.
QString ApplyDefaultExtension(const QString& path, const QString& defaultExtension);

/// The one kind of document of the program: creates a document, its frame and its view
/// through factories, numbers untitled documents and holds the open documents in order.
/// UI thread only.
class CMultiDocTemplate
{
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CViewParts(CDocument& document, QWidget* parent)>;

    /// `resourceId` names the description string (and the document menu).
    CMultiDocTemplate(
        int resourceId, DocumentFactory makeDocument, FrameFactory makeFrame, ViewFactory makeView);
    ~CMultiDocTemplate();
    CMultiDocTemplate(const CMultiDocTemplate&) = delete;
    CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

    int ResourceId() const { return m_resourceId; }
    /// Field of the description string (string `resourceId` of the active resources).
    QString GetDocString(DocStringIndex index) const;
    /// "Supported Documents (...)" from the extension list, then the all-files filter.
    QStringList FileDialogFilters() const;
    /// The first extension of the list without its dot ("txt").
    QString DefaultExtension() const;

    /// The main frame that receives the child frames; set before the first document.
    void SetMainFrame(CMDIFrameWnd* frame) { m_mainFrame = frame; }
    CMDIFrameWnd* MainFrame() const { return m_mainFrame; }
    /// Replaces the view factory (the text view plugs in here).
    void SetViewFactory(ViewFactory makeView) { m_makeView = std::move(makeView); }

    /// With an empty `path` a new untitled document, otherwise the file opened as a document;
    /// the frame is shown and activated. Null when the document could not be created or
    /// opened (no frame stays). Does not look for an open document of the same file.
    CDocument* OpenDocumentFile(const QString& path);
    /// The open document of `path` (compared as canonical paths), or null.
    CDocument* FindDocument(const QString& path) const;

    std::span<CDocument* const> Documents() const { return m_documents; }
    /// The number the next untitled document gets.
    int NextUntitledNumber() const { return m_untitledCount + 1; }

    /// Takes `document` out of the list and deletes it once control returns to the event loop.
    void RemoveDocument(CDocument* document);

private:
    CMDIChildWnd* CreateNewFrame(CDocument& document);
    void DestroyFailedDocument(CDocument* document, CMDIChildWnd* frame);

    int m_resourceId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    CMDIFrameWnd* m_mainFrame = nullptr;
    std::vector<CDocument*> m_documents;
    int m_untitledCount = 0;
};

} // namespace corla
