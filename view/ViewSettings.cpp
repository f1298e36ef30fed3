#include "view/ViewSettings.h"

#include "platform/IntSettings.h"
#include "platform/Profile.h"

#include <algorithm>

namespace corla {

CViewSettings ReadViewSettings()
{
    using namespace settings;
    CViewSettings s;
    auto flag = [](const char* section, const char* key, bool def) {
        return GetProfileInt(section, key, def ? 1 : 0) != 0;
    };
    s.invertColorsOnSelection = ReadFlagSetting(kInvertColorsOnSelection);
    s.smoothScroll = ReadFlagSetting(kSmoothScroll);
    s.dragDisabled = ReadFlagSetting(kDragAndDrog);
    s.drawWhitespaces = ReadFlagSetting(kDrawWhitespaces);
    s.showGutter = ReadFlagSetting(kMargin);
    s.autoIndent = ReadFlagSetting(kAutoindent);
    s.showInactiveSelection = ReadFlagSetting(kShowInactiveSelection);
    s.bracketHighlighting = ReadFlagSetting(kDrawExtraChar);
    s.tabSize = ReadIntSetting(kTabSize);
    s.fontSize = ReadIntSetting(kFontSize);
    s.fontName = GetProfileString("Editor", "FontName", "");
    s.cacheGrowthStep = ReadIntSetting(kAverageStringsCount);
    s.syntaxHighlightOnOpening = ReadFlagSetting(kSyntaxHighlightOnOpening);
    s.printHeader = flag("PageSetup", "PrintHeader", true);
    s.printFooter = flag("PageSetup", "PrintFooter", true);
    s.scrollbarsAppearance =
        std::clamp(GetProfileInt("Appearance", "ScrollbarsAppearance", 1), 0, 2);
    return s;
}

} // namespace corla
