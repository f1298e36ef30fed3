#include "view/ViewSettings.h"

#include "platform/Profile.h"

#include <algorithm>

namespace corla {

CViewSettings ReadViewSettings()
{
    CViewSettings s;
    auto flag = [](const char* section, const char* key, bool def) {
        return GetProfileInt(section, key, def ? 1 : 0) != 0;
    };
    s.invertColorsOnSelection = flag("Editor", "InvertColorsOnSelection", true);
    s.smoothScroll = flag("Editor", "SmoothScroll", true);
    s.dragDisabled = flag("Editor", "DragAndDrog", false);
    s.drawWhitespaces = flag("Editor", "DrawWhitespaces", true);
    s.showGutter = flag("Editor", "Margin", true);
    s.autoIndent = flag("Editor", "Autoindent", true);
    s.showInactiveSelection = flag("Editor", "ShowInactiveSelection", true);
    s.bracketHighlighting = flag("Editor", "DrawExtraChar", true);
    // Every column computation divides by the tab size, so 0 (which the options page
    // accepts) reads as 1; very large values would overflow the column arithmetic of
    // long lines.
    s.tabSize = std::clamp(GetProfileInt("Editor", "TabSize", 4), 1, kMaxTabSize);
    s.fontSize = std::clamp(GetProfileInt("Editor", "FontSize", 15), kMinFontSize, kMaxFontSize);
    s.cacheGrowthStep =
        std::clamp(GetProfileInt("FileWorks", "AverageStringsCount", 10000), 1, 1000000);
    s.syntaxHighlightOnOpening = flag("FileWorks", "SyntaxHighlightOnOpening", true);
    s.printHeader = flag("PageSetup", "PrintHeader", true);
    s.printFooter = flag("PageSetup", "PrintFooter", true);
    s.scrollbarsAppearance =
        std::clamp(GetProfileInt("Appearance", "ScrollbarsAppearance", 1), 0, 2);
    return s;
}

} // namespace corla
