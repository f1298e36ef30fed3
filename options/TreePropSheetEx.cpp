/*
 * Builds the sheet and moves between its pages, keeping tree, stack and caption in step. An index
 * means the same page in m_pages and in the tree. Page changes go through SetActivePage, which
 * first has the page being left check its values in OnKillActive; EnsureInitialized reads a page's
 * settings once the sheet is visible. OK and Apply both run ApplyPages, which asks the active page
 * and then calls OnOK on the initialized ones. m_selecting marks selection changes the sheet makes
 * itself.
 */
#include "options/TreePropSheetEx.h"

#include "framework/Prompts.h"
#include "options/PropertyPage.h"
#include "resources/ResourceIds.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corla {

CTreePropSheetEx::CTreePropSheetEx(const QString& caption, QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(caption);
    setModal(true);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    m_caption = new QLabel(this);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.2);
    m_caption->setFont(captionFont);
    m_caption->setAutoFillBackground(true);
    m_caption->setContentsMargins(6, 3, 6, 3);
    m_caption->setStyleSheet(QStringLiteral(
        "QLabel { color: palette(highlighted-text); background: qlineargradient(x1: 0, y1: 0, "
        "x2: 1, y2: 0, stop: 0 palette(highlight), stop: 1 palette(window)); }"));

    m_stack = new QStackedWidget(this);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(ResourceText(IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(ResourceText(IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(ResourceText(IDS_BUTTON_APPLY), QDialogButtonBox::ApplyRole);
    m_ok->setDefault(true);
    m_apply->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, &CTreePropSheetEx::PressOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &CTreePropSheetEx::PressApply);

    auto* right = new QVBoxLayout;
    right->addWidget(m_caption);
    right->addWidget(m_stack, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    // The sheet takes the size its pages need and the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CTreePropSheetEx::OnTreeSelection);
}

CTreePropSheetEx::~CTreePropSheetEx() = default;

void CTreePropSheetEx::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    m_stack->addWidget(page);
    auto* item = new QTreeWidgetItem(m_tree, {page->Title()});
    item->setIcon(0, page->Icon());
    connect(page, &CPropertyPage::ModifiedChanged, this, &CTreePropSheetEx::UpdateApplyButton);
    // The tree is as wide as its longest title.
    int widest = 0;
    for (const CPropertyPage* each : m_pages) {
        widest = std::max(widest, m_tree->fontMetrics().horizontalAdvance(each->Title()));
    }
    // Room for the title, the icon, both frame edges and 24 pixels more: with a widest title of
    // 100 and a frame of 1, 100 + 16 + 2 + 24 = 142.
    m_tree->setFixedWidth(widest + m_tree->iconSize().width() + 2 * m_tree->frameWidth() + 24);
    // The first page becomes active at once; in a sheet still hidden its settings stay unread
    // until showEvent.
    if (m_active < 0) {
        SetActivePage(0);
    }
}

CPropertyPage* CTreePropSheetEx::GetPage(int index) const
{
    // An index of -1, which m_active holds before the first page is added, gives null.
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)]
                                                : nullptr;
}

bool CTreePropSheetEx::SetActivePage(int index)
{
    CPropertyPage* page = GetPage(index);
    if (page == nullptr) {
        return false;
    }
    if (index != m_active) {
        CPropertyPage* current = GetActivePage();
        // A page not yet initialized has unfilled controls, so a check would judge values nobody
        // entered; it is left without asking.
        if (current != nullptr && current->IsInitialized() && !current->OnKillActive()) {
            return false;
        }
        m_active = index;
    }
    // Values are read when the page is first shown, that is once the sheet is on screen.
    if (isVisible()) {
        page->EnsureInitialized();
    }
    m_stack->setCurrentWidget(page);
    m_caption->setText(page->Title());
    // setCurrentItem emits itemSelectionChanged before it returns; the flag keeps OnTreeSelection
    // from starting another page change.
    m_selecting = true;
    m_tree->setCurrentItem(m_tree->topLevelItem(index));
    m_selecting = false;
    return true;
}

void CTreePropSheetEx::OnTreeSelection()
{
    if (m_selecting) {
        return;
    }
    QTreeWidgetItem* item = m_tree->currentItem();
    const int index = item != nullptr ? m_tree->indexOfTopLevelItem(item) : -1;
    if (index >= 0 && !SetActivePage(index)) {
        // The page keeps its place: the tree goes back to it.
        m_selecting = true;
        m_tree->setCurrentItem(m_tree->topLevelItem(m_active));
        m_selecting = false;
    }
}

void CTreePropSheetEx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (CPropertyPage* page = GetActivePage()) {
        // Covers a page made active while the sheet was hidden; on a later show the call does
        // nothing for it.
        page->EnsureInitialized();
    }
}

bool CTreePropSheetEx::ApplyPages()
{
    // Asking the active page is enough: another initialized page was left through SetActivePage,
    // which went on only after its OnKillActive returned true.
    CPropertyPage* current = GetActivePage();
    if (current != nullptr && current->IsInitialized() && !current->OnKillActive()) {
        return false;
    }
    for (CPropertyPage* page : m_pages) {
        // A page not yet shown has not read its settings, so its OnOK could write default values
        // over the stored ones.
        if (page->IsInitialized()) {
            page->OnOK();
        }
    }
    UpdateApplyButton();
    return true;
}

bool CTreePropSheetEx::PressOk()
{
    if (!ApplyPages()) {
        return false;
    }
    // Qualified because the sheet's own accept() calls PressOk, which would recurse without end.
    QDialog::accept();
    return true;
}

bool CTreePropSheetEx::PressApply()
{
    return ApplyPages();
}

void CTreePropSheetEx::accept()
{
    // Whatever accepts the sheet passes OK's checks.
    PressOk();
}

// Looks at all pages instead of taking the signal's value: with two pages modified, one turning
// unmodified must leave Apply enabled.
void CTreePropSheetEx::UpdateApplyButton()
{
    bool modified = false;
    for (const CPropertyPage* page : m_pages) {
        modified = modified || page->IsModified();
    }
    m_apply->setEnabled(modified);
}

} // namespace corla
