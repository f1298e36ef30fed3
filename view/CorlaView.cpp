/*
 * Binds a text view to a document and to that document's buffer, and routes the print and search
 * commands. Commands enter through OnCmdMsg, which tries the print map, then the search map, then
 * the base view. Construction, destruction and focus changes are reported to the Find/Replace
 * dialog through its static functions, so it can follow the active view. A title change in the
 * document leads to the automatic scheme choice.
 */
#include "view/CorlaView.h"

#include "framework/Document.h"
#include "resources/ResourceIds.h"
#include "view/ViewPrinting.h"

#include <QFile>

namespace corla {

namespace {

// Counts the live views across all windows; the destructor uses it to recognise the last one.
int& ViewCount()
{
    static int count = 0;
    return count;
}

} // namespace

CCorlaView::CCorlaView(CDocument* document, CCorlaTextBuffer* documentBuffer, QWidget* parent)
    : CCorlaTextView(parent)
    , m_document(document)
    , m_documentBuffer(documentBuffer)
{
    if (m_document != nullptr) {
        // An opened file gets its name after its load started: the automatic scheme choice
        // waits for it here rather than in painting.
        connect(m_document, &CDocument::TitleChanged, this, [this] {
            const QString path = m_document->GetPathName();
            // The title can change while the path stays the same; comparing paths keeps the scheme
            // choice to real renames.
            if (path != m_choicePath) {
                m_choicePath = path;
                ChooseSchemeByExtension();
            }
        });
    }
    ++ViewCount();
}

CCorlaView::~CCorlaView()
{
    // The count drops before the comparison, so the last view passes true and the dialog goes with
    // it.
    CFindReplaceDialog::ViewGone(*this, --ViewCount() == 0);
}

void CCorlaView::ResetState()
{
    CCorlaTextView::ResetState();
    m_lastSearch = CLastSearch {};
}

void CCorlaView::focusInEvent(QFocusEvent* event)
{
    CCorlaTextView::focusInEvent(event);
    CFindReplaceDialog::FocusChanged(*this);
}

void CCorlaView::focusOutEvent(QFocusEvent* event)
{
    CCorlaTextView::focusOutEvent(event);
    CFindReplaceDialog::FocusChanged(*this);
}

std::string CCorlaView::DocumentPathName() const
{
    if (m_document == nullptr) {
        return CCorlaTextView::DocumentPathName();
    }
    return QFile::encodeName(m_document->GetPathName()).toStdString();
}

void CCorlaView::OnInitialUpdate()
{
    AttachBuffer(nullptr);
}

std::span<const CCmdEntry<CCorlaView>> CCorlaView::PrintCommandMap()
{
    static const CCmdEntry<CCorlaView> map[] = {
        {ID_FILE_PRINT, &CCorlaView::OnFilePrint, &CCorlaView::OnUpdatePrint},
        {ID_FILE_PRINT_PREVIEW, &CCorlaView::OnFilePrintPreview, &CCorlaView::OnUpdatePrint},
        {ID_FILE_PAGE_SETUP, &CCorlaView::OnFilePageSetup, nullptr},
    };
    return map;
}

bool CCorlaView::OnCmdMsg(CCmdMsg& msg)
{
    // The first map that handles the message ends the chain, so an entry here takes precedence
    // over the base view's handling.
    return RouteCmdMsg(*this, PrintCommandMap(), msg)
        || RouteCmdMsg<CCorlaView>(*this, SearchCommandMap(), msg) || CCorlaTextView::OnCmdMsg(msg);
}

void CCorlaView::OnFilePrint()
{
    if (GetBuffer() != nullptr && !GetBuffer()->IsLoading()) {
        RunPrintCommand(*this);
    }
}

void CCorlaView::OnFilePrintPreview()
{
    if (GetBuffer() != nullptr && !GetBuffer()->IsLoading()) {
        RunPrintPreview(*this);
    }
}

void CCorlaView::OnFilePageSetup()
{
    RunPageSetup(window());
}

void CCorlaView::OnUpdatePrint(CCmdUI& ui)
{
    ui.Enable(GetBuffer() != nullptr && !GetBuffer()->IsLoading());
}

} // namespace corla
