#include "view/CorlaTextView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corla {

namespace {

constexpr int kRunCharacters = 1 << 18;

} // namespace

void CCorlaTextView::paintEvent(QPaintEvent* event)
{
    QPainter screen(viewport());
    OnDraw(screen, event->region());
}

void CCorlaTextView::RenderRows(QImage& target, qreal devicePixelRatio)
{
    target = QImage(viewport()->size() * devicePixelRatio, QImage::Format_RGB32);
    target.setDevicePixelRatio(devicePixelRatio);
    target.fill(Qt::magenta);
    QPainter painter(&target);
    OnDraw(painter, QRegion(target.rect()));
}

void CCorlaTextView::EnsureRowImage(int width, int height, qreal devicePixelRatio)
{
    // At the screen's own pixels: a row drawn at the logical size and copied to a screen of
    // ratio 2 would be a blurred enlargement.
    const QSize pixels(static_cast<int>(std::ceil(std::max(1, width) * devicePixelRatio)),
        static_cast<int>(std::ceil(std::max(1, height) * devicePixelRatio)));
    if (m_rowImage.size() != pixels || m_rowImage.devicePixelRatio() != devicePixelRatio) {
        m_rowImage = QImage(pixels, QImage::Format_RGB32);
        m_rowImage.setDevicePixelRatio(devicePixelRatio);
    }
    m_rowSize = QSize(std::max(1, width), std::max(1, height));
}

CRowStyle CCorlaTextView::RowStyle()
{
    CRowStyle style;
    style.charWidth = CharWidth();
    style.tabSize = m_settings.tabSize;
    style.firstColumn = m_firstColumn;
    style.font = &GetFont(false, false);
    style.boldFont = &GetFont(false, true);
    style.classColours = &m_colours;
    for (int i = 0; i < kUiColourCount; ++i) {
        style.ui[static_cast<size_t>(i)] = UiColor(static_cast<UiColour>(i));
    }
    style.showGutter = m_settings.showGutter;
    style.drawWhitespaces = m_settings.drawWhitespaces;
    style.invertColorsOnSelection = m_settings.invertColorsOnSelection;
    style.bracketHighlighting = m_settings.bracketHighlighting;
    style.focused = m_focused;
    style.showInactiveSelection = m_settings.showInactiveSelection;
    return style;
}

// Every row is composed whole in the one-row image and copied at once, so the screen never
// shows a half-drawn row. Rows outside the region Qt asks for would be clipped away anyway
// and are not composed.
void CCorlaTextView::OnDraw(QPainter& screen, const QRegion& region)
{
    const int h = LineHeight();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int count = LineCount();
    const int gutter = GutterWidth();
    const CRowStyle style = RowStyle();
    EnsureRowImage(width, h, screen.device()->devicePixelRatioF());
    QPainter dc(&m_rowImage);
    int line = m_topLine;
    for (int y = 0; y < height; y += h, ++line) {
        const QRect row(0, y, width, h);
        if (!region.intersects(row)) {
            continue;
        }
        PaintRow(dc, style, y, line < count ? line : -1, gutter);
        screen.drawImage(row.topLeft(), m_rowImage);
    }
}

void CCorlaTextView::PaintRow(
    QPainter& dc, const CRowStyle& style, int y, int line, int gutterWidth)
{
    const int h = LineHeight();
    const int width = m_rowSize.width();
    const bool marked = m_buffer != nullptr && line >= 0 && m_buffer->GetLineMark(line) != 0;
    m_painter.PaintGutter(dc, QRect(0, 0, gutterWidth, h), style, line, marked);
    PaintLine(dc, style, QRect(gutterWidth, 0, width - gutterWidth, h), line);
    if (line >= 0 && line == m_sel.Caret().line) {
        DrawCaret(dc, y);
    }
}

void CCorlaTextView::DrawCaret(QPainter& dc, int y)
{
    m_caretPainted = QRect();
    if (!m_caretShown || !m_caretBlinkOn) {
        return;
    }
    const int gutter = GutterWidth();
    QRect caret = CaretRect();
    caret.moveTop(0);
    caret &= QRect(gutter, 0, m_rowSize.width() - gutter, m_rowSize.height());
    if (caret.isEmpty()) {
        return;
    }
    // Inverted like the system caret, so it shows on every background.
    dc.setClipping(false);
    dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    dc.fillRect(caret, QColor(255, 255, 255));
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_caretPainted = caret.translated(0, y);
}

// Gathers what the row painter needs for one line: its text, its colour runs (keeping the
// parser state cache up to date on the way), the selection and the bracket pair.
void CCorlaTextView::PaintLine(QPainter& dc, const CRowStyle& style, const QRect& rect, int line)
{
    CRowContent row;
    row.line = line;
    if (line < 0) {
        m_painter.PaintLine(dc, rect, style, row);
        return;
    }
    row.caretLine = line == m_sel.Caret().line && IsEditable();
    m_sel.GetOrdered(row.selStart, row.selEnd);
    if (LineLength(line) == 0) {
        m_painter.PaintLine(dc, rect, style, row);
        return;
    }

    // The state of the line above first: computing it may read other lines, and a line read
    // in another code page stays valid only until the next read. None while the worker is on
    // its way from far above: the row shows without colours until it comes (and is painted
    // again then), rather than this thread parsing the way. A huge text keeps no states
    // unless a scheme colours it.
    const bool keepStates = !HugeText() || LineStatesMatter();
    const std::optional<unsigned> startState =
        keepStates ? m_states.PaintState(line - 1) : std::optional<unsigned>(0u);
    m_lineCopy.assign(LineText(line));
    const std::string_view text = m_lineCopy;
    const int textLength = static_cast<int>(text.size());

    // Three runs per character, but for the first kRunCharacters characters only: a line of
    // many megabytes would otherwise ask for gigabytes of runs. The parser still reads the
    // whole line; past the room it records no more runs, so the rest of such a line keeps
    // the colour of its last recorded run.
    const int capacity = 3 * std::min(textLength, kRunCharacters);
    if (static_cast<int>(m_runs.size()) < capacity) {
        m_runs.resize(static_cast<size_t>(capacity));
    }
    int runCount = 0;
    if (startState) {
        const unsigned endState =
            ParseLineColours(*startState, line, m_runs.data(), capacity, runCount);
        runCount = std::clamp(runCount, 0, capacity);
        if (keepStates) {
            m_states.Store(line, endState);
        }
    }

    row.text = text;
    row.runs = std::span<const CLineRun>(m_runs.data(), static_cast<size_t>(runCount));
    row.misspelt = m_spelling.RowMarks(line, text, style.tabSize, style.firstColumn,
        style.firstColumn + rect.width() / std::max(1, style.charWidth) + 1);
    if (m_settings.drawWhitespaces) {
        row.displayWidth = LineDisplayWidth(line);
    }
    if (m_settings.bracketHighlighting) {
        for (int which = 0; which < 2; ++which) {
            const CTextPos bracket = m_sel.Bracket(which);
            row.brackets[static_cast<size_t>(which)] = bracket;
            if (bracket.line == line && bracket.index < textLength) {
                row.bracketColumns[static_cast<size_t>(which)] = IndexToColumn(line, bracket.index);
            }
        }
    }
    m_painter.PaintLine(dc, rect, style, row);
}

} // namespace corla
