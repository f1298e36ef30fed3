/*
 * Finds a page's controls by object name, runs OnInitDialog once at the sheet's request and emits
 * ModifiedChanged only when the modified state really changes.
 */
#include "options/PropertyPage.h"

#include "framework/Prompts.h"

namespace corla {

CPropertyPage::CPropertyPage(int dialogId, const QIcon& icon, QWidget* parent)
    : QWidget(parent)
    , m_dialogId(dialogId)
    , m_title(DialogCaption(dialogId))
    , m_icon(icon)
{ }

CPropertyPage::~CPropertyPage() = default;

QWidget* CPropertyPage::GetDlgItem(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

void CPropertyPage::EnsureInitialized()
{
    if (m_initialized) {
        return;
    }
    // Set before the call, so a nested call during OnInitDialog returns at once.
    m_initialized = true;
    OnInitDialog();
}

void CPropertyPage::SetModified(bool modified)
{
    if (m_modified == modified) {
        return;
    }
    m_modified = modified;
    emit ModifiedChanged(modified);
}

QString CPropertyPage::ControlText(int controlId) const
{
    return DialogText(m_dialogId, controlId);
}

} // namespace corla
