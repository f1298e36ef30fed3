#pragma once

// Turns one line's display text, its colour runs and the selection into the pixels of one row.
// It knows no widget: everything it needs comes in CRowStyle (shared by the rows of one paint)
// and CRowContent (one line), so the screen, printing and tests can all draw rows with it.

#include "spell/SpellText.h"
#include "syntax/LineParser.h"
#include "text/TextTypes.h"
#include "view/ScreenFont.h"

#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QRect>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace corla {

/// One colour run of a line as the line colouring operation delivers it: from `position` to
/// the next run's position (the last to the line's end) in colour class `colour` (0 to 12).
using CLineRun = CColourRun;

/// Text colour and background colour of one colour class.
struct CClassColours
{
    QColor text;
    QColor background;
};

constexpr int kClassColourCount = 13;
using CClassColourTable = std::array<CClassColours, kClassColourCount>;

/// The fixed colours of painting, apart from the colour classes. The numbers are the colour
/// indices of the original table (5 is not used).
enum class UiColour
{
    SelectedText = 0, // selected text when its colours are not inverted
    RowBackground = 1,
    DarkGrey = 2,
    Selection = 3, // the selection of the focused view
    InactiveSelection = 4, // the selection of a view without the focus
    CaretLine = 6, // background of the caret's line
    Bracket = 7, // the highlighted bracket pair
    Bookmark = 8, // the gutter's mark of a bookmarked line
    GutterLines = 9, // the gutter's separator lines
    Gutter = 10, // the gutter's background
};
constexpr int kUiColourCount = 11;

/// What the rows of one paint share: cell metrics, fonts, colours and the switches that change
/// how a row looks. The fonts and the class table are borrowed for the paint.
struct CRowStyle
{
    int charWidth = 1;
    int tabSize = 4;
    int firstColumn = 0; // the first column shown, right of the gutter
    const CScreenFont* font = nullptr;
    const CScreenFont* boldFont = nullptr; // the bracket pair
    const CClassColourTable* classColours = nullptr;
    std::array<QColor, kUiColourCount> ui {};
    bool showGutter = true;
    bool drawWhitespaces = true; // the selection covers one cell past a selected line end
    bool invertColorsOnSelection = true;
    bool bracketHighlighting = true;
    bool focused = false;
    bool showInactiveSelection = true;
    /// A row whose glyphs keep inside their cells (CScreenFont::InkStaysInCell) has its
    /// backgrounds filled first and its text drawn by colour, one call for each: the same
    /// pixels as drawing run after run, which is done when this is off.
    bool oneCallPerColour = true;

    QColor Ui(UiColour role) const { return ui[static_cast<size_t>(role)]; }
    /// The selection's colour for the focus state.
    QColor SelectionColour() const
    {
        return Ui(focused ? UiColour::Selection : UiColour::InactiveSelection);
    }
    /// Whether the selection shows at all (it hides without the focus unless told otherwise).
    bool SelectionShown() const { return focused || showInactiveSelection; }
};

/// One line as the painter draws it. The text and the runs are borrowed for the call.
struct CRowContent
{
    int line = -1; // -1 for a row past the end of the text
    std::string_view text;
    std::span<const CLineRun> runs;
    std::span<const CSpellSegment> misspelt; // underlined segments, in order
    CTextPos selStart {}; // the selection in text order; equal ends for none
    CTextPos selEnd {};
    std::array<CTextPos, 2> brackets {CTextPos {-1, -1}, CTextPos {-1, -1}};
    std::array<int, 2> bracketColumns {}; // display columns of the brackets on this line
    bool caretLine = false; // drawn with the caret line's background
    int displayWidth = 0; // the line's width in columns (read only with drawWhitespaces)

    bool HasSelection() const { return !(selStart == selEnd); }
    bool IsInsideSelection(CTextPos pos) const { return selStart < pos && pos < selEnd; }
};

/// Marks a decoration adds to a row after its text and before the bracket pair (the spell
/// checker's underline). `rect` is the text area of the row, clipped; columns to pixels through
/// CRowPainter::CellLeft.
class IRowDecoration
{
public:
    virtual void DecorateRow(
        QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row) = 0;

protected:
    ~IRowDecoration() = default; // never deleted through this interface
};

/// Paints rows. It keeps only scratch room between calls; one painter per thread.
class CRowPainter
{
public:
    /// One gutter cell: background, separators, the line number (`line` from 0; -1 draws no
    /// number) and the bookmark mark. `rect` starts at x 0.
    void PaintGutter(
        QPainter& dc, const QRect& rect, const CRowStyle& style, int line, bool marked);
    /// One text row into `rect` (the text area: left edge is the first shown column).
    void PaintLine(QPainter& dc, const QRect& rect, const CRowStyle& style, const CRowContent& row);

    /// The left pixel of display column `column` in a row drawn into `rect`.
    static int CellLeft(const QRect& rect, const CRowStyle& style, int column)
    {
        return rect.left() + style.charWidth * (column - style.firstColumn);
    }

    /// Decorations run in the order added; the painter does not own them.
    void AddDecoration(IRowDecoration* decoration);
    void RemoveDecoration(IRowDecoration* decoration);

private:
    // Colours, background mode and font between the drawing calls of one row.
    struct CPen
    {
        QColor text;
        QColor background;
        bool opaque = true;
        const CScreenFont* font = nullptr;
    };
    // A background of the row waiting to be filled: pixels [left, right) across.
    struct CFill
    {
        int left = 0;
        int right = 0;
        QColor colour;
    };
    // The glyphs of one text colour waiting to be drawn.
    struct CTextBatch
    {
        QColor colour;
        const CScreenFont* font = nullptr;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    void DrawSegment(QPainter& dc, const CRowStyle& style, const CRowContent& row, CPen& pen,
        int& x, int& column, const QRect& rect, int start, int length);
    void DrawPlain(QPainter& dc, const CRowStyle& style, const CPen& pen, int& x, int& column,
        const QRect& rect, std::string_view text, int start, int length);
    void Fill(QPainter& dc, int left, int right, int height, const QColor& colour);
    CTextBatch& Batch(const QColor& colour, const CScreenFont* font);
    void Flush(QPainter& dc, int height);
    void DrawGlyphs(QPainter& dc, const CScreenFont& font, const QColor& colour,
        const std::vector<quint32>& glyphs, const std::vector<QPointF>& positions);

    std::vector<IRowDecoration*> m_decorations;
    std::string m_expanded;
    std::vector<quint32> m_glyphs;
    std::vector<QPointF> m_glyphPositions;
    QGlyphRun m_run;
    // While a row is gathered for one pass (CRowStyle::inkStaysInCells): its fills in order,
    // and its text by colour (the first m_batchCount of m_batches; the rest keep their room).
    bool m_gathering = false;
    bool m_inkOut = false; // a gathered glyph reaches out of its cell
    std::vector<CFill> m_fills;
    std::vector<CTextBatch> m_batches;
    size_t m_batchCount = 0;
};

} // namespace corla
