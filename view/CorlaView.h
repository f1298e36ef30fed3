#pragma once

#include "view/CorlaTextView.h"
#include "view/FindReplaceDialog.h"

namespace corla {

class CDocument;

/// The view the document template makes: a text view on the text buffer of its document.
/// The buffer belongs to the document and outlives the view.
class CCorlaView : public CCorlaTextView
{
    Q_OBJECT

public:
    CCorlaView(CDocument* document, CCorlaTextBuffer* documentBuffer, QWidget* parent = nullptr);
    ~CCorlaView() override;

    CDocument* GetDocument() const { return m_document; }
    CCorlaTextBuffer* DocumentBuffer() override { return m_documentBuffer; }
    /// The document's path name (it follows Save As, which the buffer's own path does not).
    std::string DocumentPathName() const override;

    /// Attaches to the document's buffer (and resets); called once the frame shows the view.
    virtual void OnInitialUpdate();

    bool OnCmdMsg(CCmdMsg& msg) override;
    /// The base's reset; the last search is forgotten too.
    void ResetState() override;

    // Search (CorlaViewSearch.cpp).

    /// What Find Next (F3) repeats.
    CLastSearch& LastSearch() { return m_lastSearch; }
    /// Rows of Find/Replace (20550, also 57641) and Find Next (57640).
    static std::span<const CCmdEntry<CCorlaView>> SearchCommandMap();
    void OnEditFindReplace();
    void OnEditReplace();
    /// Find Next: the dialog's values first when it exists, then the last search from the caret.
    void OnEditRepeat();
    void OnUpdateSearch(CCmdUI& ui);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static std::span<const CCmdEntry<CCorlaView>> PrintCommandMap();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePageSetup();
    /// Printing waits for a whole text: not while the file loads.
    void OnUpdatePrint(CCmdUI& ui);

    CLastSearch m_lastSearch;
    CDocument* m_document;
    CCorlaTextBuffer* m_documentBuffer;
    QString m_choicePath; // the path name the scheme was last chosen for
};

} // namespace corla
