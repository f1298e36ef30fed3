/*
 * Loads the view's settings and supplies the fonts and colours that painting asks for. Fonts are
 * created on first use and kept until ApplyFont drops them together with the measurements and the
 * row image that depend on them. A size change goes through SetFontSize, which also stores it in
 * the profile.
 */
#include "platform/Profile.h"
#include "view/CorlaTextView.h"

#include <QPalette>

#include <algorithm>

namespace corla {

void CCorlaTextView::LoadSettings()
{
    m_settings = ReadViewSettings();
    m_sel.SetTabSize(m_settings.tabSize);
    ApplyScrollbarsAppearance();
    viewport()->update();
}

// The four variants are indexed by bold as 2 plus italic as 1, so bold italic is slot 3. The
// returned reference is valid only until ResetFonts.
const CScreenFont& CCorlaTextView::GetFont(bool italic, bool bold)
{
    std::unique_ptr<CScreenFont>& font = m_fonts[(bold ? 2 : 0) + (italic ? 1 : 0)];
    if (!font) {
        // The height comes from the settings, and bold is one unit larger. The shared description
        // is overwritten here, so afterwards it describes the variant created last.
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

// The old metrics, row image and fonts must go before the scroll bars are updated, because their
// ranges are computed from the visible rows and columns.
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
    // Compared after clamping, so a request beyond a limit already reached neither rebuilds the
    // fonts nor writes the profile.
    if (size == m_settings.fontSize) {
        return;
    }
    m_fontDescription.height = size;
    // Must be set before ApplyFont, since GetFont takes the height from the settings.
    m_settings.fontSize = size;
    ApplyFont(m_fontDescription);
    WriteProfileInt("Editor", "FontSize", size);
}

const CClassColours& CCorlaTextView::ClassColours(int index) const
{
    return m_colours[static_cast<size_t>(std::clamp(index, 0, kClassColourCount - 1))];
}

void CCorlaTextView::SetClassColours(int index, const CClassColours& colours)
{
    // An index out of range is ignored here, whereas ClassColours answers it with the nearest
    // valid entry.
    if (index >= 0 && index < kClassColourCount) {
        m_colours[static_cast<size_t>(index)] = colours;
        viewport()->update();
    }
}

QColor CCorlaTextView::UiColor(UiColour role) const
{
    switch (role) {
    case UiColour::SelectedText:
        return QColor(0, 0, 0);
    case UiColour::RowBackground:
        return QColor(255, 255, 255);
    case UiColour::DarkGrey:
        return QColor(60, 60, 60);
    case UiColour::Selection:
        return palette().color(QPalette::Active, QPalette::Highlight);
    case UiColour::InactiveSelection: {
        // The inactive selection must stay distinguishable from the active one; styles
        // that give both the same colour get the classic inactive caption grey, dark enough
        // that text in inverted colours (light on a light background otherwise) stays legible.
        const QColor inactive = palette().color(QPalette::Inactive, QPalette::Highlight);
        return inactive != palette().color(QPalette::Active, QPalette::Highlight)
            ? inactive
            : QColor(128, 128, 128);
    }
    case UiColour::CaretLine:
        return QColor(200, 255, 255);
    case UiColour::Bracket:
        return QColor(0, 0, 0);
    case UiColour::Bookmark:
        return QColor(191, 191, 191);
    case UiColour::GutterLines:
        return QColor(172, 166, 155);
    case UiColour::Gutter:
        return palette().color(QPalette::Active, QPalette::Button);
    }
    // Reached only by a value that matches none of the cases.
    return QColor(255, 0, 0);
}

} // namespace corla
