#pragma once

#include "framework/DocTemplate.h"

namespace corla {

class CDocument;

/// Makes the view of a document's child frame: the widget the frame shows and the command
/// target that heads the routing chain. `document` is a CCorlaDoc.
CViewParts CreateDocumentView(CDocument& document, QWidget* parent);

} // namespace corla
