#include "options/OptionsSheet.h"

#include "framework/DrawnIcon.h"
#include "framework/Prompts.h"
#include "options/PageAppearance.h"
#include "options/PageFileTypes.h"
#include "options/PageTextEditor.h"
#include "options/PageVarious.h"
#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QPainter>

#include <vector>

namespace corla {

namespace {

void DrawPage(QPainter& p)
{
    // Coordinates end in .5 so that a pen one unit wide covers whole units instead of two halves.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int i = 0; i < 4; ++i) {
        // The four text lines lie at y = 4.5, 6.5, 8.5 and 10.5, inside the page's frame.
        p.drawLine(QPointF(5.5, 4.5 + 2 * i), QPointF(10.5, 4.5 + 2 * i));
    }
}

void DrawEditor(QPainter& p)
{
    // The page is painted first, so that the pen stroke lies on top of it.
    DrawPage(p);
    p.setPen(QPen(QColor(40, 90, 170), 2));
    p.drawLine(QPointF(8, 13), QPointF(14, 7));
}

void DrawAppearance(QPainter& p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(10.5, 1.5, 4, 13));
    p.setBrush(QColor(40, 90, 170));
    p.drawRect(QRectF(10.5, 5.5, 4, 4));
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(QRectF(1.5, 1.5, 8, 13));
}

} // namespace

QIcon PageIcon(int iconId)
{
    switch (iconId) {
    case IDR_MAINFRAME:
        // The program's icon, which the application object sets for all its windows.
        return !QApplication::windowIcon().isNull() ? QApplication::windowIcon()
                                                    : DrawnIcon(&DrawEditor);
    case IDR_CORLATYPE:
        return QIcon::fromTheme(QStringLiteral("text-x-generic"), DrawnIcon(&DrawPage));
    case IDI_APPEARANCE_PAGE:
        return QIcon::fromTheme(
            QStringLiteral("preferences-desktop-theme"), DrawnIcon(&DrawAppearance));
    default:
        return {};
    }
}

COptionsSheet::COptionsSheet(QWidget* owner)
    : CTreePropSheetEx(ResourceText(IDS_SETTINGS), owner)
    , m_editor(new CPageTextEditor(PageIcon(IDR_MAINFRAME)))
    , m_fileTypes(new CPageFileTypes(PageIcon(IDR_CORLATYPE)))
    , m_various(std::make_unique<CPageVarious>())
    , m_appearance(new CPageAppearance(PageIcon(IDI_APPEARANCE_PAGE)))
{
    // The order of these calls is the order of the pages, and index 0 below refers to it.
    // m_various is left out and stays owned by its unique_ptr.
    AddPage(m_editor);
    AddPage(m_fileTypes);
    AddPage(m_appearance);
    SetActivePage(0);
}

// Defined here, where CPageVarious is a complete type, as its unique_ptr needs for deletion.
COptionsSheet::~COptionsSheet() = default;

void RunOptionsSheet(QWidget* owner)
{
    COptionsSheet sheet(owner);
    sheet.exec();
}

void LoadSettingsInAllViews()
{
    for (CCorlaTextView* view : CCorlaTextView::AllViews()) {
        view->LoadSettings();
    }
}

} // namespace corla
