#include "view/CorlaTextView.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace corla {

namespace {

constexpr int kRunCharacters = 1 << 18;

} // namespace

// What the old device context carried between drawing calls: colours, background mode and
// font. One lives for each row.
struct CCorlaTextView::CPaintState
{
    QPainter* painter = nullptr;
    QColor text;
    QColor background;
    bool opaque = true;
    const CScreenFont* font = nullptr;
    QColor selection;
    int height = 0;
};

void CCorlaTextView::paintEvent(QPaintEvent* event)
{
    QPainter screen(viewport());
    OnDraw(screen, event->region());
}

void CCorlaTextView::RenderRows(QImage& target)
{
    target = QImage(viewport()->size(), QImage::Format_RGB32);
    target.fill(Qt::magenta);
    QPainter painter(&target);
    OnDraw(painter, QRegion(target.rect()));
}

void CCorlaTextView::EnsureRowImage(int width, int height)
{
    if (m_rowImage.width() != width || m_rowImage.height() != height) {
        m_rowImage = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    }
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
    EnsureRowImage(width, h);
    QPainter dc(&m_rowImage);
    int line = m_topLine;
    for (int y = 0; y < height; y += h, ++line) {
        const QRect row(0, y, width, h);
        if (!region.intersects(row)) {
            continue;
        }
        PaintRow(dc, y, line < count ? line : -1, gutter);
        screen.drawImage(row.topLeft(), m_rowImage);
    }
}

void CCorlaTextView::PaintRow(QPainter& dc, int y, int line, int gutterWidth)
{
    const int h = LineHeight();
    const int width = m_rowImage.width();
    PaintGutter(dc, QRect(0, 0, gutterWidth, h), line);
    PaintLine(dc, QRect(gutterWidth, 0, width - gutterWidth, h), line);
    if (line >= 0 && line == m_caret.line) {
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
    caret &= QRect(gutter, 0, m_rowImage.width() - gutter, m_rowImage.height());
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

void CCorlaTextView::PaintGutter(QPainter& dc, const QRect& rect, int line)
{
    dc.setClipping(false);
    const int w = rect.width();
    const int h = rect.height();
    if (!m_settings.showGutter) {
        dc.fillRect(rect, UiColor(1));
        return;
    }
    dc.fillRect(QRect(w - 7, 0, 9, h), UiColor(1));
    dc.fillRect(QRect(0, 0, w - 8, h), UiColor(10));
    dc.setPen(QPen(UiColor(9), 1));
    dc.drawLine(w - 21, 0, w - 21, h - 1);
    dc.drawLine(w - 8, 0, w - 8, h - 1);
    if (line >= 0) {
        const std::string number = std::to_string(line + 1);
        const CScreenFont& font = GetFont(false, false);
        const int cw = font.CharWidth();
        const int textWidth = static_cast<int>(number.size()) * cw;
        const int x = (w - 20 - textWidth) / 2;
        m_glyphs.clear();
        m_glyphPositions.clear();
        for (size_t i = 0; i < number.size(); ++i) {
            m_glyphs.push_back(font.Glyph(static_cast<unsigned char>(number[i])));
            m_glyphPositions.emplace_back(x + static_cast<int>(i) * cw, font.Ascent());
        }
        QGlyphRun run;
        run.setRawFont(font.RawFont());
        run.setRawData(m_glyphs.data(), m_glyphPositions.data(), static_cast<int>(m_glyphs.size()));
        dc.setClipRect(QRect(0, 0, std::max(0, w - 20), h));
        dc.setPen(QColor(0, 0, 0));
        dc.drawGlyphRun(QPointF(0, 0), run);
        dc.setClipping(false);
    }
    if (m_buffer != nullptr && line >= 0 && m_buffer->GetLineMark(line) != 0) {
        dc.fillRect(QRect(w - 20, 0, 13, h), UiColor(8));
    }
}

void CCorlaTextView::PaintLine(QPainter& dc, const QRect& rect, int line)
{
    dc.setClipRect(rect);
    if (line < 0) {
        dc.fillRect(rect, UiColor(1));
        return;
    }
    const int cw = CharWidth();
    const int h = rect.height();
    const int gutter = rect.left();
    const int right = rect.right() + 1;
    const bool caretLine = line == m_caret.line && IsEditable();
    const QColor rowBackground = caretLine ? UiColor(6) : UiColor(1);
    const QColor selection = m_focused ? UiColor(3) : UiColor(4);
    // A selection hidden while the view has no focus hides its line-end cells too.
    const bool selectionShown = m_focused || m_settings.showInactiveSelection;

    const int length = LineLength(line);
    if (length == 0) {
        int x = gutter;
        if (m_settings.drawWhitespaces && m_firstColumn == 0 && selectionShown
            && IsInsideSelection({0, line})) {
            dc.fillRect(QRect(x, 0, cw, h), selection);
            x += cw;
        }
        dc.fillRect(QRect(x, 0, right - x, h), rowBackground);
        return;
    }

    // The state of the line above first: computing it may read other lines, and a line read
    // in another code page stays valid only until the next read.
    const unsigned startState = GetLineEndState(line - 1);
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
    const unsigned endState = ParseLineColours(startState, line, m_runs.data(), capacity, runCount);
    runCount = std::clamp(runCount, 0, capacity);
    if (m_stateCache.Count() <= line) {
        m_stateCache.Resize(std::max(LineCount(), line + 1));
    }
    m_stateCache[line] = static_cast<int>(endState);
    if (m_stateValidEnd == line) {
        ++m_stateValidEnd;
    }

    CPaintState state;
    state.painter = &dc;
    state.selection = selection;
    state.height = h;
    state.font = &GetFont(false, false);
    state.background = rowBackground;
    auto selectClass = [&](int colourClass) {
        const CClassColours& colours = ClassColours(colourClass);
        state.text = colours.text;
        if (!caretLine) {
            state.background = colours.background;
        }
    };

    int x = gutter - cw * m_firstColumn;
    int column = 0;
    selectClass(1);
    if (runCount == 0) {
        DrawSegment(state, x, column, rect, text, 0, textLength, line);
    } else {
        const int firstStart = std::clamp(m_runs[0].position, 0, textLength);
        DrawSegment(state, x, column, rect, text, 0, firstStart, line);
        int drawn = firstStart;
        for (int i = 0; i < runCount; ++i) {
            const int start =
                std::clamp(m_runs[static_cast<size_t>(i)].position, drawn, textLength);
            const int end = i + 1 < runCount
                ? std::clamp(m_runs[static_cast<size_t>(i + 1)].position, start, textLength)
                : textLength;
            selectClass(m_runs[static_cast<size_t>(i)].colour);
            DrawSegment(state, x, column, rect, text, start, end - start, line);
            drawn = end;
        }
    }

    int rest = std::max(gutter, x);
    if (m_settings.drawWhitespaces && LineDisplayWidth(line) >= m_firstColumn && selectionShown
        && IsInsideSelection({textLength, line})) {
        dc.fillRect(QRect(rest, 0, cw, h), selection);
        rest += cw;
    }
    if (rest < right) {
        dc.fillRect(QRect(rest, 0, right - rest, h), rowBackground);
    }

    if (m_settings.bracketHighlighting && m_brackets[0].line >= 0 && m_brackets[1].line >= 0) {
        CTextPos selStart;
        CTextPos selEnd;
        GetOrderedSelection(selStart, selEnd);
        for (int which = 0; which < 2; ++which) {
            const CTextPos bracket = m_brackets[which];
            if (bracket.line != line || bracket.index >= textLength) {
                continue;
            }
            int bracketColumn = IndexToColumn(line, bracket.index);
            int bx = gutter + cw * (bracketColumn - m_firstColumn);
            const bool selected = selectionShown
                && (IsInsideSelection(bracket) || (HasSelection() && bracket == selStart));
            dc.fillRect(QRect(bx, 0, cw, h), selected ? selection : rowBackground);
            CPaintState bold = state;
            bold.font = &GetFont(false, true);
            bold.text = UiColor(7);
            bold.opaque = false;
            DrawSegment(bold, bx, bracketColumn, rect, text, bracket.index, 1, line);
        }
    }
}

void CCorlaTextView::DrawSegment(CPaintState& dc, int& x, int& column, const QRect& rect,
    std::string_view text, int start, int length, int line)
{
    if (length <= 0) {
        return;
    }
    if (!m_focused && !m_settings.showInactiveSelection) {
        DrawPlain(dc, x, column, rect, text, start, length);
        return;
    }
    CTextPos selStart;
    CTextPos selEnd;
    GetOrderedSelection(selStart, selEnd);
    int before = 0; // characters before the selection's start
    if (line < selStart.line) {
        before = length;
    } else if (line == selStart.line) {
        before = std::clamp(selStart.index - start, 0, length);
    }
    int upTo = 0; // characters before the selection's end
    if (line < selEnd.line) {
        upTo = length;
    } else if (line == selEnd.line) {
        upTo = std::clamp(selEnd.index - start, 0, length);
    }
    upTo = std::max(upTo, before);

    DrawPlain(dc, x, column, rect, text, start, before);
    if (before < upTo) {
        const QColor text0 = dc.text;
        const QColor background0 = dc.background;
        dc.background = dc.selection;
        dc.text = m_settings.invertColorsOnSelection
            ? QColor(255 - text0.red(), 255 - text0.green(), 255 - text0.blue())
            : UiColor(0);
        DrawPlain(dc, x, column, rect, text, start + before, upTo - before);
        dc.text = text0;
        dc.background = background0;
    }
    DrawPlain(dc, x, column, rect, text, start + upTo, length - upTo);
}

// Expands the characters from the column they stand in (tabs reach the same stops whatever
// the segment), then draws only the cells that can show: from the text area's left edge to
// one past its right edge.
void CCorlaTextView::DrawPlain(CPaintState& dc, int& x, int& column, const QRect& rect,
    std::string_view text, int start, int length)
{
    if (length <= 0) {
        return;
    }
    const int cw = CharWidth();
    const int right = rect.right() + 1;
    if (x >= right) {
        return; // the row is full; nothing after this can show
    }
    // Cells from x that can show; the expansion stops there, which keeps a long line's
    // paint proportional to the window's width.
    const long long room = (static_cast<long long>(right) - x) / cw + 1;
    const int tab = m_settings.tabSize;
    const int end = std::min(start + length, static_cast<int>(text.size()));
    // Cells left of the text area (scrolled off) are counted, not expanded: between tabs the
    // characters are stepped over at once.
    const long long hidden = x < rect.left() ? (rect.left() - x) / cw : 0;
    long long cells = 0;
    int i = start;
    while (i < end && cells < hidden) {
        const char* from = text.data() + i;
        const void* nextTab = std::memchr(from, '\t', static_cast<size_t>(end - i));
        const int plain = nextTab != nullptr
            ? static_cast<int>(static_cast<const char*>(nextTab) - from)
            : end - i;
        if (plain > 0) {
            const int step = static_cast<int>(std::min<long long>(plain, hidden - cells));
            i += step;
            cells += step;
            continue;
        }
        const int spaces = tab - static_cast<int>((column + cells) % tab);
        if (cells + spaces > hidden) {
            break; // a tab reaching into the text area is expanded below
        }
        cells += spaces;
        ++i;
    }
    // m_expanded holds the cells from `skipped` on.
    const int skipped = static_cast<int>(cells);
    m_expanded.clear();
    for (; i < end && skipped + static_cast<long long>(m_expanded.size()) < room; ++i) {
        const char ch = text[static_cast<size_t>(i)];
        if (ch == '\t') {
            const int spaces = tab - (column + skipped + static_cast<int>(m_expanded.size())) % tab;
            m_expanded.append(static_cast<size_t>(spaces), ' ');
        } else {
            m_expanded.push_back(static_cast<unsigned char>(ch) < 0x1F ? '\x1F' : ch);
        }
    }
    const int count = skipped + static_cast<int>(m_expanded.size());
    const int shown = static_cast<int>(std::min<long long>(count, room));
    if (shown > skipped) {
        QPainter& painter = *dc.painter;
        if (dc.opaque) {
            painter.fillRect(
                QRect(x + skipped * cw, 0, (shown - skipped) * cw, dc.height), dc.background);
        }
        m_glyphs.clear();
        m_glyphPositions.clear();
        const CScreenFont& font = *dc.font;
        for (int cell = skipped; cell < shown; ++cell) {
            const unsigned char ch =
                static_cast<unsigned char>(m_expanded[static_cast<size_t>(cell - skipped)]);
            if (ch == ' ') {
                continue;
            }
            m_glyphs.push_back(font.Glyph(ch));
            m_glyphPositions.emplace_back(x + cell * cw, font.Ascent());
        }
        if (!m_glyphs.empty()) {
            QGlyphRun run;
            run.setRawFont(font.RawFont());
            run.setRawData(
                m_glyphs.data(), m_glyphPositions.data(), static_cast<int>(m_glyphs.size()));
            painter.setPen(dc.text);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }
    if (i < end) {
        x = right; // characters were left unexpanded: they all lie past the right edge
    } else {
        x += count * cw;
        column += count;
    }
}

unsigned CCorlaTextView::ParseLineColours(
    unsigned startState, int line, CLineRun* runs, int capacity, int& runCount)
{
    return m_parser.ParseLineColours(startState, line, runs, capacity, runCount);
}

std::string_view CCorlaTextView::ParserLineText(int line)
{
    return LineText(line);
}

bool CCorlaTextView::IsColouringPaused() const
{
    return !m_settings.syntaxHighlightOnOpening && m_buffer != nullptr
        && CCorlaTextBuffer::IsFileWorkRunning();
}

const CSyntaxScheme* CCorlaTextView::ParserScheme()
{
    if (m_syntaxCommand == 20461) {
        ChooseSchemeByExtension();
    }
    return m_scheme.IsLoaded() ? &m_scheme : nullptr;
}

void CCorlaTextView::ShowGreeting()
{
    if (m_greetingOpen) {
        return;
    }
    m_greetingOpen = true;
    // The parser asks from inside painting; the box opens once the paint is over.
    QTimer::singleShot(0, this, [this] {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(),
            QStringLiteral("I love you too, my user!"));
        m_greetingOpen = false;
    });
}

void CCorlaTextView::LoadSyntaxScheme(const std::string& path)
{
    if (!path.empty() && path[0] == '*') {
        m_scheme.Clear();
        ChooseSchemeByExtension();
        return;
    }
    LoadSyntaxSchemeFile(path, m_scheme);
    auto toColor = [](SchemeColourValue v) {
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>((v >> 16) & 0xFF));
    };
    const int first = m_scheme.IsLoaded() ? 0 : SC_NORMAL_TEXT;
    const int last = m_scheme.IsLoaded() ? kSchemeColourCount - 1 : SC_NORMAL_TEXT;
    for (int i = first; i <= last; ++i) {
        const CSchemeColours& colours = m_scheme.colours[static_cast<size_t>(i)];
        m_colours[static_cast<size_t>(i)] = {toColor(colours.text), toColor(colours.background)};
    }
    // States of the old scheme mean nothing under the new one. Only the valid range is
    // dropped, not the entries: a parse under way may still read the entry above its line.
    m_stateValidEnd = 0;
}

void CCorlaTextView::ChooseSchemeByExtension()
{
    if (m_syntaxCommand != 20461) {
        return;
    }
    const std::string path = DocumentPathName();
    if (path.empty()) {
        return; // a new document: tried again at the next line parsed
    }
    const CSchemeCatalog& catalog = CSchemeCatalog::Program();
    const int index = catalog.FindForDocument(path);
    if (index >= 0) {
        m_syntaxCommand = 20462 + index;
        LoadSyntaxScheme(catalog.SchemePath(index));
        viewport()->update();
    } else {
        m_syntaxCommand = 20460;
        LoadSyntaxScheme(std::string());
    }
}

void CCorlaTextView::SelectSyntaxScheme(int id)
{
    if (id < 20460 || id > 20480 || (id == m_syntaxCommand && id != 20461)) {
        return;
    }
    m_syntaxCommand = id;
    if (id == 20460) {
        LoadSyntaxScheme(std::string());
    } else if (id == 20461) {
        LoadSyntaxScheme("*");
    } else {
        LoadSyntaxScheme(CSchemeCatalog::Program().SchemePath(id - 20462));
    }
    viewport()->update();
}

unsigned CCorlaTextView::GetLineEndState(int line)
{
    if (line < 0) {
        return 0;
    }
    if (m_stateCache.Count() <= line) {
        m_stateCache.Resize(std::max(LineCount(), line + 1));
    }
    if (line < m_stateValidEnd && m_stateCache[line] != CLineCache::kInvalid) {
        return static_cast<unsigned>(m_stateCache[line]);
    }
    // Entries before m_stateValidEnd are set unless a single one was marked unset; find the
    // nearest set one and parse forward from it. The walk is bounded by the line number.
    int from = std::min(line, m_stateValidEnd) - 1;
    while (from >= 0 && m_stateCache[from] == CLineCache::kInvalid) {
        --from;
    }
    int dummy = 0;
    for (int i = from + 1; i <= line; ++i) {
        const unsigned previous = i == 0 ? 0u : static_cast<unsigned>(m_stateCache[i - 1]);
        m_stateCache[i] = static_cast<int>(ParseLineColours(previous, i, nullptr, 0, dummy));
    }
    m_stateValidEnd = std::max(m_stateValidEnd, line + 1);
    return static_cast<unsigned>(m_stateCache[line]);
}

} // namespace corla
