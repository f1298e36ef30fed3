#include "view/CorlaView.h"

namespace corla {

CCorlaView::CCorlaView(CDocument* document, CCorlaTextBuffer* documentBuffer, QWidget* parent)
    : CCorlaTextView(parent)
    , m_document(document)
    , m_documentBuffer(documentBuffer)
{ }

void CCorlaView::OnInitialUpdate()
{
    AttachBuffer(nullptr);
}

} // namespace corla
