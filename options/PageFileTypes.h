#pragma once

#include "options/PropertyPage.h"

namespace corla {

/// The "File types" page with its controls. Associating file types with the desktop comes
/// later: the buttons are disabled and OK and Apply write nothing for this page. UI thread
/// only.
class CPageFileTypes : public CPropertyPage
{
    Q_OBJECT

public:
    CPageFileTypes(const QIcon& icon, QWidget* parent = nullptr);
};

} // namespace corla
