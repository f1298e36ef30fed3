#pragma once

#include "options/PropertyPage.h"
#include "resources/ResourceIds.h"

namespace corla {

/// A page without controls or behaviour. The options sheet makes one with its other pages but
/// never adds it.
class CPageVarious : public CPropertyPage
{
public:
    explicit CPageVarious(QWidget* parent = nullptr)
        : CPropertyPage(IDD_VARIOUS_PAGE, QIcon(), parent)
    { }
};

} // namespace corla
