#pragma once

#include "options/PropertyPage.h"

namespace corla {

/// The "Appearance" page: the scroll bar look of section "Appearance". UI thread only.
class CPageAppearance : public CPropertyPage
{
    Q_OBJECT

public:
    CPageAppearance(const QIcon& icon, QWidget* parent = nullptr);

    /// Reads "ScrollbarsAppearance" and selects its entry.
    void OnInitDialog() override;
    bool OnKillActive() override;
    /// Writes the selected index, then has every open view read its settings.
    void OnOK() override;

    int m_scrollbarsAppearance = 1;
};

} // namespace corla
