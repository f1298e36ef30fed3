#include "platform/Profile.h"
#include "view/CorlaTextView.h"

#include <QPalette>

#include <algorithm>

namespace corla {

void CCorlaTextView::LoadSettings()
{
    m_settings = ReadViewSettings();
    ApplyScrollbarsAppearance();
    viewport()->update();
}

const CScreenFont& CCorlaTextView::GetFont(bool italic, bool bold)
{
    std::unique_ptr<CScreenFont>& font = m_fonts[(bold ? 2 : 0) + (italic ? 1 : 0)];
    if (!font) {
        m_fontDescription.height = m_settings.fontSize + (bold ? 1 : 0);
        m_fontDescription.weight = bold ? 700 : 400;
        m_fontDescription.italic = italic;
        font = std::make_unique<CScreenFont>(m_fontDescription);
    }
    return *font;
}

void CCorlaTextView::ResetFonts()
{
    for (std::unique_ptr<CScreenFont>& font : m_fonts) {
        font.reset();
    }
}

void CCorlaTextView::InvalidateMetrics()
{
    m_visibleLines = -1;
    m_lineHeight = -1;
    m_charWidth = -1;
}

void CCorlaTextView::ApplyFont(const CFontDescription& description)
{
    InvalidateCaret();
    m_fontDescription = description;
    InvalidateMetrics();
    m_rowImage = QImage();
    ResetFonts();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    RefreshCaret();
    viewport()->update();
}

void CCorlaTextView::SetFontSize(int size)
{
    size = std::clamp(size, kMinFontSize, kMaxFontSize);
    if (size == m_settings.fontSize) {
        return;
    }
    m_fontDescription.height = size;
    m_settings.fontSize = size;
    ApplyFont(m_fontDescription);
    WriteProfileInt("Editor", "FontSize", size);
}

const CClassColours& CCorlaTextView::ClassColours(int index) const
{
    return m_colours[static_cast<size_t>(std::clamp(index, 0, 12))];
}

void CCorlaTextView::SetClassColours(int index, const CClassColours& colours)
{
    if (index >= 0 && index <= 12) {
        m_colours[static_cast<size_t>(index)] = colours;
        viewport()->update();
    }
}

QColor CCorlaTextView::UiColor(int index) const
{
    switch (index) {
    case 0:
        return QColor(0, 0, 0);
    case 1:
        return QColor(255, 255, 255);
    case 2:
        return QColor(60, 60, 60);
    case 3:
        return palette().color(QPalette::Active, QPalette::Highlight);
    case 4: {
        // The inactive selection must stay distinguishable from the active one; styles
        // that give both the same colour get the classic inactive caption grey, dark enough
        // that text in inverted colours (light on a light background otherwise) stays legible.
        const QColor inactive = palette().color(QPalette::Inactive, QPalette::Highlight);
        return inactive != palette().color(QPalette::Active, QPalette::Highlight)
            ? inactive
            : QColor(128, 128, 128);
    }
    case 6:
        return QColor(200, 255, 255);
    case 7:
        return QColor(0, 0, 0);
    case 8:
        return QColor(191, 191, 191);
    case 9:
        return QColor(172, 166, 155);
    case 10:
        return palette().color(QPalette::Active, QPalette::Button);
    default:
        return QColor(255, 0, 0);
    }
}

} // namespace corla
