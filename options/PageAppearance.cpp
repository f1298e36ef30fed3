#include "options/PageAppearance.h"

#include "options/OptionsSheet.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corla {

namespace {

constexpr const char* kSection = "Appearance";
constexpr const char* kKey = "ScrollbarsAppearance";

} // namespace

CPageAppearance::CPageAppearance(const QIcon& icon, QWidget* parent)
    : CPropertyPage(IDD_APPEARANCE_PAGE, icon, parent)
{
    auto* list = Named(new QComboBox(this), IDC_SCROLLBARS_APPEARANCE);
    // In the order the resource gives them; the index is the stored value.
    list->addItems(ControlText(IDC_SCROLLBARS_APPEARANCE).split(u'\n'));
    auto* label = Named(new QLabel(ControlText(IDC_SCROLLBARS_APPEARANCE_LABEL), this),
        IDC_SCROLLBARS_APPEARANCE_LABEL);
    label->setBuddy(list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addStretch(1);
}

void CPageAppearance::OnInitDialog()
{
    auto* list = Item<QComboBox>(IDC_SCROLLBARS_APPEARANCE);
    // A value outside the list shows the entry the views use for it, so that OK never writes
    // "no entry".
    m_scrollbarsAppearance =
        std::clamp(GetProfileInt(kSection, kKey, 1), 0, std::max(0, list->count() - 1));
    list->setCurrentIndex(m_scrollbarsAppearance);
    connect(list, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
}

bool CPageAppearance::OnKillActive()
{
    m_scrollbarsAppearance =
        std::max(0, Item<QComboBox>(IDC_SCROLLBARS_APPEARANCE)->currentIndex());
    return true;
}

void CPageAppearance::OnOK()
{
    WriteProfileInt(kSection, kKey, m_scrollbarsAppearance);
    LoadSettingsInAllViews();
    SetModified(false);
}

} // namespace corla
