#include "app/DocumentView.h"

#include "app/CorlaDoc.h"
#include "view/CorlaView.h"

namespace corla {

CViewParts CreateDocumentView(CDocument& document, QWidget* parent)
{
    auto* corlaDoc = dynamic_cast<CCorlaDoc*>(&document);
    if (corlaDoc == nullptr) {
        return {};
    }
    auto* view = new CCorlaView(corlaDoc, &corlaDoc->DocumentBuffer(), parent);
    // The view listens from the start, so that the new text or the load that follows
    // reaches it.
    view->OnInitialUpdate();
    return {view, view};
}

} // namespace corla
