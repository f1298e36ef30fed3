#pragma once

#include "view/CorlaTextView.h"

namespace corla {

class CDocument;

/// The view the document template makes: a text view on the text buffer of its document.
/// The buffer belongs to the document and outlives the view.
class CCorlaView : public CCorlaTextView
{
    Q_OBJECT

public:
    CCorlaView(CDocument* document, CCorlaTextBuffer* documentBuffer, QWidget* parent = nullptr);

    CDocument* GetDocument() const { return m_document; }
    CCorlaTextBuffer* DocumentBuffer() override { return m_documentBuffer; }
    /// The document's path name (it follows Save As, which the buffer's own path does not).
    std::string DocumentPathName() const override;

    /// Attaches to the document's buffer (and resets); called once the frame shows the view.
    virtual void OnInitialUpdate();

    bool OnCmdMsg(CCmdMsg& msg) override;

private:
    static std::span<const CCmdEntry<CCorlaView>> PrintCommandMap();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePageSetup();
    /// Printing waits for a whole text: not while the file loads.
    void OnUpdatePrint(CCmdUI& ui);

    CDocument* m_document;
    CCorlaTextBuffer* m_documentBuffer;
    QString m_choicePath; // the path name the scheme was last chosen for
};

} // namespace corla
