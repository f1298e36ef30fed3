#include "view/CorlaView.h"

#include "framework/Document.h"

#include <QFile>

namespace corla {

CCorlaView::CCorlaView(CDocument* document, CCorlaTextBuffer* documentBuffer, QWidget* parent)
    : CCorlaTextView(parent)
    , m_document(document)
    , m_documentBuffer(documentBuffer)
{ }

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

} // namespace corla
