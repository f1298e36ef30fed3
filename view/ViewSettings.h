#pragma once

#include "platform/IntSettings.h"

#include <string>

namespace corla {

/// The text view's behaviour switches as read from the settings file, each with its default.
/// Values outside what the view can work with are brought into range when read.
struct CViewSettings
{
    bool invertColorsOnSelection = true; // Editor/InvertColorsOnSelection
    bool smoothScroll = true; // Editor/SmoothScroll
    bool dragDisabled = false; // Editor/DragAndDrog (nonzero turns dragging off)
    bool drawWhitespaces = true; // Editor/DrawWhitespaces
    bool showGutter = true; // Editor/Margin
    bool autoIndent = true; // Editor/Autoindent
    bool showInactiveSelection = true; // Editor/ShowInactiveSelection
    bool bracketHighlighting = true; // Editor/DrawExtraChar
    int tabSize = 4; // Editor/TabSize: 1 to 64 (0 reads as 1)
    int fontSize = 15; // Editor/FontSize: cell height in pixels, 3 to 50
    std::string fontName; // Editor/FontName: the face; empty takes the desktop's fixed font
    int cacheGrowthStep = 10000; // FileWorks/AverageStringsCount: 1 to 1,000,000
    bool syntaxHighlightOnOpening = true; // FileWorks/SyntaxHighlightOnOpening
    bool printHeader = true; // PageSetup/PrintHeader
    bool printFooter = true; // PageSetup/PrintFooter
    int scrollbarsAppearance = 1; // Appearance/ScrollbarsAppearance: 0 standard, 1 flat, 2 hot

    friend bool operator==(const CViewSettings&, const CViewSettings&) = default;
};

constexpr int kMinFontSize = settings::kFontSize.min;
constexpr int kMaxFontSize = settings::kFontSize.max;
constexpr int kMaxTabSize = settings::kTabSize.max;

/// Reads every key of CViewSettings through the profile functions (defaults for missing keys).
CViewSettings ReadViewSettings();

} // namespace corla
